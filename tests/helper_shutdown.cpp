// Loads the stored settings, changes the lists as told, then shuts down while
// answering its message boxes; prints each box it saw.
//   helper_shutdown <normal|once|signal|lost> <dirty: b, w, bw or -> <answers: y/n per box> [break|archive-then-plain]
// "break" makes the store unwritable before the shutdown; "archive-then-plain"
// changes to the first two stored entries in turn instead of making
// temporary files, and prints whether lx_tesk.tmp is there before the end.
// "signal" ends as a termination signal does; "lost" calls exit(1) after
// the changes, as the toolkit and Xlib do when the X connection breaks.
#include "appstate.h"
#include "change.h"
#include "msgbox.h"
#include "settings.h"
#include "startup.h"
#include "store.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? argv[1] : "normal";
    const QByteArray dirty = argc > 2 ? argv[2] : "-";
    const QByteArray answers = argc > 3 ? argv[3] : "";
    AppState& a = App();
    LoadAllSettings();
    a.LaunchMode = mode == "once" ? ChangeOnce : Normal;
    if (dirty.contains('b')) {
        a.BmpFiles.set(a.BmpCount, QStringLiteral("/new/added.bmp"));
        a.BmpIndex = a.BmpCount++;
        a.BmpListDirty = true;
    }
    if (dirty.contains('w')) {
        a.WavFiles.set(a.WavCount++, QStringLiteral("/new/added.wav"));
        a.WavListDirty = true;
    }
    const QByteArray extra = argc > 4 ? argv[4] : "";
    if (extra == "archive-then-plain") {
        a.BmpIndex = 0;
        ChangeWallpaper();
        ChangeWallpaper();
        std::printf("shown %s, lx_tesk.tmp %s\n", qPrintable(FileNameOf(a.CurrentWallpaper)),
                    QFile::exists(a.TmpDir + "/lx_tesk.tmp") ? "there" : "gone");
        std::fflush(stdout);
        if (mode == "lost")
            std::exit(1);
    }
    // A temporary file of each kind, as extractions leave them.
    for (QString* temp : {&a.TempBitmap, &a.TempSound}) {
        if (extra == "archive-then-plain")
            break;
        *temp = a.TmpDir + (temp == &a.TempBitmap ? "/lx_tesk.tmp" : "/lx_wav.tmp");
        QFile f(*temp);
        f.open(QIODevice::WriteOnly);
    }
    if (extra == "break") {
        // Inside the test's own settings folder, so that it goes with the test's files.
        const QString blocked = qEnvironmentVariable("XDG_CONFIG_HOME") + "/lx-blocked";
        QDir().mkpath(blocked);
        QFile(blocked + "/Lumavex").open(QIODevice::WriteOnly);
        qputenv("XDG_CONFIG_HOME", blocked.toUtf8());
        ReloadSettingsStore();
    }
    QList<QMessageBox::StandardButton> buttons;
    for (char c : answers)
        buttons << (c == 'y' ? QMessageBox::Yes : QMessageBox::No);
    auto* boxes = new BoxAnswerer(buttons);
    boxes->onSeen = [](const SeenBox& b) {
        std::printf("%s|%d|%s\n",
                    qPrintable(QString(b.text).replace(u'\n', QStringLiteral("<br>"))), int(b.icon),
                    qPrintable(b.buttons.join(',')));
        std::fflush(stdout);
    };
    ShutDown(mode == "once" ? UnstoredLists::Store : mode == "signal" ? UnstoredLists::Drop : UnstoredLists::Ask);
}
