// Time from opening the options dialog to its first paint on the screen:
// the first opening of a run (the dialog is made then) and the median of the
// openings after it. Runs on the X server of $DISPLAY (off screen without
// one). With LX_SHOT=FILE it saves a picture of the screen at the first
// opening.
//   bench_options [OPENINGS]
#include "appstate.h"
#include "frmmenu.h"
#include "frmoption.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Stops the clock at the dialog's first paint after it is shown, then cancels it.
struct PaintWatch : QObject {
    QElapsedTimer* clock = nullptr;
    double ms = -1;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && ms < 0 && clock) {
            ms = double(clock->nsecsElapsed()) / 1e6;
            auto* d = static_cast<frmOption*>(o);
            QTimer::singleShot(0, d, [d] {
                const QByteArray shot = qgetenv("LX_SHOT");
                if (!shot.isEmpty()) {
                    SettleForPicture();
                    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
                    qunsetenv("LX_SHOT");
                }
                d->cmdCansel->click();
            });
        }
        return false;
    }
    static void SettleForPicture()
    {
        // Let the window manager draw the frame before the picture is taken.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

double OpenOnce(PaintWatch& watch)
{
    QElapsedTimer clock;
    watch.clock = &clock;
    watch.ms = -1;
    clock.start();
    ShowOptionsDialog();
    if (frmOption* d = OptionsDialog())
        d->installEventFilter(&watch); // from the first opening on
    return watch.ms;
}

} // namespace

int main(int argc, char** argv)
{
    const int openings = argc > 1 ? std::max(2, atoi(argv[1])) : 21;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    QApplication app(argc, argv);
    AppState& a = App();
    a.OptionLeft = a.OptionTop = -999;
    a.TmpDir = dir.path();
    a.ChangeTime1 = 15;
    a.MsgMode = 1;
    CreateMainWindow(false)->show();

    PaintWatch watch;
    // The first opening makes the dialog; its paint is caught by an
    // application-wide filter since the dialog does not exist yet.
    struct FirstPaint : QObject {
        PaintWatch* w;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (qobject_cast<frmOption*>(o))
                return w->eventFilter(o, e);
            return false;
        }
    } first;
    first.w = &watch;
    app.installEventFilter(&first);
    const double firstMs = OpenOnce(watch);
    app.removeEventFilter(&first);

    std::vector<double> later;
    for (int i = 1; i < openings; ++i)
        later.push_back(OpenOnce(watch));
    std::sort(later.begin(), later.end());
    std::printf("options dialog, call to first paint (%s): first opening %.1f ms, "
                "later openings median %.1f ms, worst %.1f ms over %zu\n",
                qPrintable(QGuiApplication::platformName()), firstMs, later[later.size() / 2],
                later.back(), later.size());
    return 0;
}
