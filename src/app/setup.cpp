#include "activation.h"
#include "commands.h"
#include "appstate.h"
#include "browser.h"
#include "draw.h"
#include "frmmenu.h"
#include "listmode.h"
#include "owndir.h"
#include "persistentform.h"
#include "scheduler.h"
#include "settings.h"
#include "startup.h"
#include "toolkit.h"
#include "tray.h"
#include "twips.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

namespace {

// From filling the browser to presenting the program; run again from the
// browser's current directory when the stored one cannot be opened.
void FillAndPresent(frmMenu* w)
{
    AppState& a = App();
    ShowBrowserPath();
    FillPatternBox();
    FillFileList();
    FillDirList();

    QLabel* icon = w->imgTitleIcon;
    icon->adjustSize();
    SetTwipsTop(*icon, (TwipsTop(*w->lstBitmap) - TwipsHeight(*icon)) / 2.0);
    ShowListTitle();
    EtchedTopEdge(*w->surface, 2);
    CenterForm(*w, 0);
    ScheduleNextTick(timChange);

    const bool bothEmpty = a.BmpCount == 0 && a.WavCount == 0;
    if (a.IconMode != 0)
        UpdateTrayIcon(TrayAdd);
    if (!LivesInTray() || bothEmpty)
        PresentMainWindow();
}

// A second start asks for the program: the modal window that has the
// user's attention, or the main window, brought forward as the task menu's
// restore does but with the schedule left running. A countdown keeps the
// main window disabled; the request waits for its end.
void AnswerActivation()
{
    if (BringModalForward())
        return;
    if (App().AnnounceActive) {
        QTimer::singleShot(500, AnswerActivation);
        return;
    }
    BringMainWindowForwardOnRequest();
}

} // namespace

void SetUpMainWindow()
{
    AppState& a = App();
    frmMenu* w = MainWindow();
    const BusyPointerScope busy;
    w->setWindowTitle(QStringLiteral("Lumavex!"));
    // Nothing stored: the program's own folder and the user's pictures, not
    // wherever it was started (from the menu or at login, the home folder).
    if (TrimBlanks(a.TmpDir).isEmpty()) {
        const QString own = OwnCacheDirectory();
        a.TmpDir = own.isEmpty() ? TrimBlanks(BrowserPath()) : own;
        SaveEnvSettings();
    }
    if (TrimBlanks(a.BmpFileDir).isEmpty())
        a.BmpFileDir = PicturesDirectory();
    SetShutDownHandler([] { ShutDown(UnstoredLists::Ask); });
    // Ending the event loop by any other way is the window's unload.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { ShutDown(UnstoredLists::Ask); });

    const QString path = TrimBlanks(a.BmpFileDir);
    bool placed = true;
    if (path.startsWith(u'/') && QFileInfo(path).isDir())
        placed = (VolumeOf(path) == BrowserDrive() || SetBrowserDrive(VolumeOf(path))) &&
                 SetBrowserPath(path);
    else
        a.BmpFileDir = TrimBlanks(BrowserPath());
    // A volume gone or a folder removed since: the browser's current
    // directory, without a message.
    if (!placed)
        a.BmpFileDir = TrimBlanks(BrowserPath());
    FillAndPresent(w);
    OfferCommands(RunCommand);
    OfferActivation(AnswerActivation);
}
