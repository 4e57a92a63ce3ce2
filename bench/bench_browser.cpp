// Filling the browser for a folder of 10 000 bitmaps: reading the folder,
// both visible lists and the path strip, as a double-click on the folder
// does. Off screen, in the real main window.
//   bench_browser [FILES]

#include "browser.h"
#include "frmmenu.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? atoi(argv[1]) : 10000;
    QTemporaryDir root;
    const QDir big(root.filePath("big")), small(root.filePath("small"));
    QDir().mkpath(big.path());
    QDir().mkpath(small.path());
    for (int i = 0; i < files; ++i)
        QFile(big.filePath(QStringLiteral("壁紙%1.bmp").arg(i, 5, 10, QChar(u'0'))))
            .open(QIODevice::WriteOnly);
    frmMenu* w = CreateMainWindow(false);
    w->show();
    FillPatternBox();
    std::vector<double> ms;
    for (int round = 0; round < 11; ++round) {
        SetBrowserPath(small.path());
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        SetBrowserPath(big.path());
        ms.push_back(t.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("browser fill of %d files: median %.1f ms, worst %.1f ms (goal < 100 ms); "
                "%d files listed\n",
                files, ms[ms.size() / 2], ms.back(), w->lstFileSel->count());
    return 0;
}
