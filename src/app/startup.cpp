#include "startup.h"

#include "activation.h"
#include "announce.h"
#include "appstate.h"
#include "change.h"
#include "clock.h"
#include "display.h"
#include "endrequest.h"
#include "engine.h"
#include "frmmenu.h"
#include "instance.h"
#include "apptexts.h"
#include "scheduler.h"
#include "sessionbus.h"
#include "settings.h"
#include "store.h"
#include "toolkit.h"
#include "wallpaper.h"

#include <QApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>

QString CommandLineText(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args.join(u' ');
}

void PrintCommandLineHelp(const QString& text)
{
    if (text != QStringLiteral("--help") && text != QStringLiteral("--version"))
        return;
    const QByteArray out =
        (text == QStringLiteral("--help") ? msg::Usage : msg::VersionLine).toUtf8();
    const auto n = size_t(out.size());
    const bool written =
        std::fwrite(out.constData(), 1, n, stdout) == n && std::fflush(stdout) == 0;
    EndProcess(written ? 0 : 1);
}

void ParseCommandLine(const QString& text)
{
    AppState& a = App();
    if (text.isEmpty()) {
        a.LaunchMode = Normal;
    } else if (text == QStringLiteral("/s") || text == QStringLiteral("/S")) {
        a.LaunchMode = ChangeOnce;
    } else {
        a.LaunchMode = SetFile;
        a.CommandFile = TrimBlanks(text);
    }
}

void StampLastChange()
{
    StampReferenceTime(ClockNow());
}

bool AnotherInstanceRunning()
{
    const InstanceLock lock = TakeInstanceLock();
    // Without any lock the start goes on unguarded, and says so.
    if (lock == InstanceLock::Unavailable)
        ShowOk(msg::NoLockFile, MsgIcon::Exclamation);
    return lock == InstanceLock::HeldByAnother;
}

namespace {

void setRunTimeFields()
{
    AppState& a = App();
    a.BmpListDirty = false;
    a.WavListDirty = false;
    a.OptionLeft = -999;
    a.OptionTop = -999;
    a.ListMode = 0;
    a.CurrentWallpaper.clear();
    a.CurrentSound.clear();
    a.NoWallpaper = true;
    a.AutoChange = true;
    a.LeadSeconds = a.MsgMode == 1 && a.MsgString != 0 ? a.MsgTime : 0;
    a.AnnounceActive = false;
    a.AnnounceCount = 0;
}

// A normal start has nothing to show the lists on without a display; the
// stored settings stay as they are.
void EndIfNoDisplay()
{
    if (!DisplayMissing())
        return;
    ShowOk(msg::NoDisplay, MsgIcon::Exclamation);
    EndProcess(1);
}

} // namespace

void StartUp(const QString& commandLine)
{
    AppState& a = App();
    PrintCommandLineHelp(commandLine);
    ParseCommandLine(commandLine);
    // A bus or an X server that takes the connection and never answers is
    // none, before anything waits for it.
    CheckSessionBus();
    // A command needs the bus only, not the display.
    RunCommandWord(commandLine);
    CheckXDisplay();
    if (a.LaunchMode == SetFile) {
        LoadCommandLineSettings();
        EndProcess(SetCommandLineWallpaper() ? 0 : 1);
    }
    EnsureGui();
    // Nothing is loaded yet, so nothing is stored: a session end or a
    // termination signal during a start-up message ends the start at once.
    OnEndRequest([] { EndProcess(0); });
    if (a.LaunchMode == Normal)
        EndIfNoDisplay();
    if (AnotherInstanceRunning()) {
        ShowOk(msg::SecondInstance, MsgIcon::Exclamation);
        // The running one comes forward, wherever its window was sent; a
        // refused /s is a script's, and brings nothing forward.
        if (a.LaunchMode == Normal)
            ActivateRunningInstance();
        EndProcess(0);
    }
    Randomize();
    LoadAllSettings();
    const QString unreadable = UnreadableSettingsFile();
    if (!unreadable.isEmpty())
        ShowOk(msg::StoreUnreadable.arg(unreadable), MsgIcon::Exclamation);
    if (const QString aside = SetAsideSettingsFile(); !aside.isEmpty())
        ShowOk(msg::StoreSetAside.arg(aside), MsgIcon::Information);
    WatchForLostDisplay(); // the lists are loaded: they can be stored now
    CreateMainWindow(a.StartMinimized);
    SetBusyPointer(true);
    ShowMediaList();
    setRunTimeFields();
    LoadAnnouncementWindow();
    // From here on there is something to store: a logout or a termination
    // signal ends the program the orderly way.
    // A session end that lets us ask is the window's close request.
    OnEndRequest([] { ShutDown(UnstoredLists::Drop); }, [] { MainWindowCloseRequest(); });
    StampLastChange();
    if (a.LaunchMode == ChangeOnce) {
        if (a.BmpCount != 0 || a.WavCount != 0) {
            // Scripts learn whether the wallpaper changed.
            const bool changed = ChangeWallpaper();
            ShutDown(UnstoredLists::Store, changed ? 0 : 1);
        }
        ShowOk(msg::RegisterList, MsgIcon::Exclamation);
        a.LaunchMode = Normal;
        EndIfNoDisplay();
    } else if (a.StartMode == 1) {
        ChangeWallpaper();
    } else {
        // A new session may have lost the picture: it comes back unchanged.
        RestoreForgottenWallpaper();
    }
    FollowScreenLayout();
    SetBusyPointer(false);
}
