/*
 * Takes an unusable entry out of one of two lists, chosen by number: 0 is the Bmp list, any other
 * the Wav list. ReportEntryFailure shows the problem and, after a yes, has the entry removed and
 * the buttons updated.
 */
#include "appstate.h"
#include "engine.h"
#include "hooks.h"
#include "messages.h"
#include "toolkit.h"

void RemoveListEntry(const QString& entry, qint16 list)
{
    AppState& a = App();
    const bool bmp = list == 0;
    SlotArray& entries = bmp ? a.BmpFiles : a.WavFiles;
    qint16& count = bmp ? a.BmpCount : a.WavCount;
    qint16& index = bmp ? a.BmpIndex : a.WavIndex;
    bool& dirty = bmp ? a.BmpListDirty : a.WavListDirty;
    const bool shown = (a.ListMode == 0) == bmp;

    const qint16 n = count;
    // A list of one is emptied without comparing names.
    if (n <= 1) {
        if (n == 1)
            dirty = true;
        if (shown)
            CallHook(Hooks().listClear);
        count = 0;
        entries.clear();
        index = -1;
        return;
    }
    const SlotArray copy = entries;
    const QString gone = FileNameOf(entry);
    index = -1;
    qint16 j = 0;
    for (qint16 i = 0; i < n; ++i) {
        const QString name = FileNameOf(copy.at(i));
        if (name != gone && !name.isEmpty()) {
            entries.set(j++, copy.at(i));
        } else {
            // Rows already removed have shifted the rest up, so the row is j, not i.
            if (shown)
                CallHook(Hooks().listRemoveRow, int(j));
            // The entry after the gap moves here: dropping B from A, B, C leaves index 1, now C.
            index = j;
        }
    }
    count = j;
    entries.resize(j);
    dirty = true;
}

void ReportEntryFailure(const QString& text, const QString& entry, qint16 list, bool offerRemoval)
{
    if (!offerRemoval) {
        ShowOk(text, MsgIcon::Exclamation);
        return;
    }
    if (AskYesNo(text + msg::LineBreak + msg::AskRemove)) {
        RemoveListEntry(entry, list);
        CallHook(Hooks().updateListButtons, 0);
    }
}
