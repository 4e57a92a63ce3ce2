/*
 * Shows the one file named in CommandFile as the wallpaper, leaving the wallpaper list alone. An
 * archive is first unpacked to TempBitmap and that copy is set instead. A failure is told in a
 * dialog, then both outcomes go through the same ending: announcement hidden, temporary bitmap
 * deleted, pointer back to normal.
 */
#include "appstate.h"
#include "archive.h"
#include "change.h"
#include "engine.h"
#include "hooks.h"
#include "messages.h"
#include "toolkit.h"
#include "wallpaper.h"

bool SetCommandLineWallpaper()
{
    AppState& a = App();
    if (IsArchiveName(a.CommandFile) && !WorkingDirectoryReady())
        return false;
    SetBusyPointer(true);
    a.NoWallpaper = false;
    if (a.MsgMode == 1)
        CallHook(Hooks().showAnnouncement, 1);

    QString file = a.CommandFile;
    QString member;
    bool haveFile = true;
    if (IsArchiveName(a.CommandFile)) {
        haveFile = ExtractFromArchive(a.CommandFile, QStringLiteral("*.bmp"), member) &&
                   !member.isEmpty();
        file = a.TempBitmap;
    }
    // An unreadable archive and one without a bitmap both count as Refused, so they share the
    // report below.
    const DesktopResult result = haveFile
        ? SetChosenWallpaper(file)
        : DesktopResult::Refused;
    const bool set = result == DesktopResult::Done;
    if (set) {
        if (a.RefMode == 1)
            RedrawDesktop();
    } else {
        SetBusyPointer(false);
        const QString name = member.isEmpty()
                                 ? FileNameOf(a.CommandFile)
                                 : FileNameOf(member) + u'(' + FileNameOf(a.CommandFile) + u')';
        // The file is fine when the desktop only did not answer.
        ShowOk(result == DesktopResult::NoAnswer ? msg::NoAnswer : name + msg::CannotOpen, MsgIcon::Exclamation);
        SetBusyPointer(true);
    }
    if (a.MsgMode == 1)
        CallHook(Hooks().hideAnnouncement);
    // Zero seconds still leaves the rounding to a whole second: called at .700 it waits 300 ms, at
    // .300 not at all.
    DeleteTempFile(a.TempBitmap, 0);
    SetBusyPointer(false);
    return set;
}
