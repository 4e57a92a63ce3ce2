#include "announce.h"
#include "appstate.h"
#include "archive.h"
#include "scheduler.h"
#include "apptexts.h"
#include "owndir.h"
#include "settings.h"
#include "sound.h"
#include "startup.h"
#include "toolkit.h"
#include "tray.h"

#include <cstdio>
#include <unistd.h>

namespace {

void storeList(qint16 list, const QString& failure)
{
    // A failed save is only reported; the shutdown goes on.
    if (!SaveMediaList(list))
        ShowOk(failure, MsgIcon::Exclamation);
}

void offerUnsavedLists(UnstoredLists how)
{
    const AppState& a = App();
    if (how == UnstoredLists::Drop)
        return;
    const bool ask = how == UnstoredLists::Ask;
    if (a.BmpListDirty && (!ask || AskYesNo(msg::BmpUnsaved)))
        storeList(0, msg::BmpSaveFailed);
    if (a.WavListDirty && (!ask || AskYesNo(msg::WavUnsaved)))
        storeList(1, msg::WavSaveFailed);
}

QString resumeEntry(const SlotArray& entries, qint16 index, qint16 count)
{
    // An index outside 0 to count - 1 gives an empty text, as index 0 does with count 0.
    return index >= 0 && index < count ? entries.at(index) : QString();
}

} // namespace

void ShutDown(UnstoredLists how, int exitCode)
{
    offerUnsavedLists(how);
    ShutDownNow(exitCode);
}

void ShutDownNow(int exitCode)
{
    AppState& a = App();
    // No change may extract a file again once the temporary files are gone;
    // they go before the tray, which may find the display gone and end us.
    timChange.setEnabled(false);
    DeleteTempFiles();
    UpdateTrayIcon(TrayDelete);
    a.BmpLastFile = resumeEntry(a.BmpFiles, a.BmpIndex, a.BmpCount);
    a.WavLastFile = resumeEntry(a.WavFiles, a.WavIndex, a.WavCount);
    SaveLastPlaces();
    a.BmpFiles.clear();
    a.WavFiles.clear();
    UnloadAnnouncementWindow();
    EndProcess(exitCode);
}

void EndProcess(int code)
{
    // Every save has already committed its file; only the audio device and
    // the standard streams are closed here.
    StopSound();
    RemoveRuntimeWorkDirectory();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}
