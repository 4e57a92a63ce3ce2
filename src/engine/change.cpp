#include "change.h"

#include "appstate.h"
#include "archive.h"
#include "engine.h"
#include "hooks.h"
#include "messages.h"
#include "toolkit.h"
#include "wallpaper.h"

#include <cstdio>
#include <utility>

namespace {

// By the setting, not by whether the window is up: with announcements on
// it is hidden (and repainted) whether or not it showed this time.
void hideAnnouncementWhenOn()
{
    if (App().MsgMode == 1)
        CallHook(Hooks().hideAnnouncement);
}

void finishChange()
{
    AppState& a = App();
    if (a.RefMode == 1)
        RedrawDesktop();
    CallHook(Hooks().selectListEntry, FileNameOf(a.CurrentWallpaper));
    hideAnnouncementWhenOn();
    if (a.LaunchMode == ChangeOnce)
        PlayChangeSound();
    if (CallHook(Hooks().changeTimerEnabled))
        CallHook(Hooks().scheduleNextTick);
    SetBusyPointer(false);
    CallHook(Hooks().updateListButtons, 1);
    if (a.NameMode == 1 && CallHook(Hooks().mainWindowMinimized)) {
        const QString name = FileNameOf(a.CurrentWallpaper);
        CallHook(Hooks().setMainWindowCaption,
                 name.isEmpty() || a.NoWallpaper ? QStringLiteral("Lumavex!") : name);
    }
    CallHook(Hooks().wallpaperChanged);
}

void offerRemoval(const QString& entry, const QString& shownName)
{
    AppState& a = App();
    if (AskYesNo(shownName + msg::CannotOpen + msg::LineBreak + msg::AskRemove)) {
        RemoveListEntry(entry, 0);
        a.CurrentWallpaper.clear();
    } else {
        // The entry stays current although the desktop shows nothing, so finishChange() still
        // selects its row.
        a.CurrentWallpaper = entry;
    }
}

// The entry is not at fault and the desktop may still show it: nothing is
// removed or cleared, since a removal now would only race the late change.
void reportNoAnswer(const QString& entry)
{
    SetBusyPointer(false);
    ShowOk(msg::NoAnswer + msg::LineBreak + msg::ListKept, MsgIcon::Exclamation);
    SetBusyPointer(true);
    App().CurrentWallpaper = entry;
}

// After an entry that cannot be shown the desktop shows no wallpaper.
void clearAfterFailure()
{
    SetBusyPointer(true);
    // Unlike WallpaperUpdateFlag(), this ignores TempBitmap, which may still name the file that
    // failed.
    SetDesktopWallpaper(NoWallpaperName, App().SystemMode != 0 ? WallpaperStore : WallpaperAnnounce);
}

int g_changing = 0;

// Counts the change from its start to every way out.
struct ChangeScope {
    ChangeScope() { ++g_changing; }
    ~ChangeScope() { --g_changing; }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
};

} // namespace

bool ChangeInProgress()
{
    return g_changing > 0;
}

bool ChangeWallpaper()
{
    const ChangeScope scope;
    AppState& a = App();
    SetBusyPointer(true);
    if (a.BmpCount <= 0) {
        a.CurrentWallpaper.clear();
        CallHook(Hooks().selectListEntry, QString());
        PlayChangeSound();
        CallHook(Hooks().hideAnnouncement);
        SetBusyPointer(false);
        CallHook(Hooks().wallpaperChanged);
        return true;
    }
    a.NoWallpaper = false;
    if (a.BmpIndex < 0)
        a.BmpIndex = 0;
    if (a.LaunchMode != ChangeOnce)
        PlayChangeSound();
    if (a.MsgMode == 1 && !(a.LeadSeconds != 0 && a.AnnounceCount != 0))
        CallHook(Hooks().showAnnouncement, 1);

    const qint16 k = NextListIndex(a.BmpIndex, a.BmpCount, a.RanMode == 1);
    const QString entry = a.BmpFiles.at(k);
    QString file = entry;
    QString member;
    bool fromArchive = false;
    if (IsArchiveName(entry)) {
        // A missing working directory has been told: the entry and the
        // wallpaper shown both stay.
        if (!WorkingDirectoryReady()) {
            finishChange();
            return false;
        }
        if (ExtractFromArchive(entry, QStringLiteral("*.bmp"), member) && !member.isEmpty()) {
            file = a.TempBitmap;
            fromArchive = true;
        }
    } else {
        a.TempBitmap.clear();
    }

    const DesktopResult result = SetChosenWallpaper(file);
    if (result == DesktopResult::Done) {
        a.CurrentWallpaper = entry;
    } else if (result == DesktopResult::NoAnswer) {
        reportNoAnswer(entry);
    } else {
        SetBusyPointer(false);
        const QString shown = fromArchive
                                  ? FileNameOf(member) + u'(' + FileNameOf(entry) + u')'
                                  : FileNameOf(entry);
        offerRemoval(entry, shown);
        clearAfterFailure();
    }
    finishChange();
    return result == DesktopResult::Done;
}

void ClearWallpaper()
{
    const ChangeScope scope;
    AppState& a = App();
    SetBusyPointer(true);
    if (a.MsgMode == 1)
        CallHook(Hooks().showAnnouncement, 1);
    SetDesktopWallpaper(NoWallpaperName, WallpaperUpdateFlag());
    if (a.RefMode == 1)
        RedrawDesktop();
    CallHook(Hooks().selectListEntry, QString());
    a.NoWallpaper = true;
    hideAnnouncementWhenOn();
    SetBusyPointer(false);
    CallHook(Hooks().wallpaperChanged);
}

void RedrawDesktop()
{
    RepaintDesktop();
}

int WallpaperUpdateFlag()
{
    const AppState& a = App();
    // An unpacked picture lies under a temporary name that a later extraction can reuse, so a
    // stored setting could not rely on it.
    return a.SystemMode != 0 && a.TempBitmap.isEmpty() ? WallpaperStore : WallpaperAnnounce;
}

WallpaperPlacement WallpaperPlacementSetting()
{
    return PlacementFromNumber(App().PlaceMode);
}

namespace {

void Say(const char* line)
{
    std::fputs(line, stderr);
}

// The lock screen is the desktop's own business: where it cannot be set,
// or setting it failed, only a line on standard error says so.
void FollowOnLockScreen()
{
    static bool told = false;
    if (!LockScreenAvailable()) {
        if (!std::exchange(told, true))
            Say("lumavex: this desktop has no lock screen whose picture can be set; it is left alone\n");
        return;
    }
    if (SetLockScreenWallpaper(WallpaperPlacementSetting()) != DesktopResult::Done)
        Say("lumavex: the lock screen's picture could not be set\n");
}

} // namespace

DesktopResult SetChosenWallpaper(const QString& file)
{
    const DesktopResult result = SetDesktopWallpaper(file, WallpaperUpdateFlag(), WallpaperPlacementSetting());
    if (result == DesktopResult::Done && App().LockMode == 1)
        FollowOnLockScreen();
    return result;
}
