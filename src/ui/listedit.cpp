/*
 * Edits the wallpaper or sound list in memory, keeping the visible list box row for row in step
 * with the slot array behind it. Edited() picks the array and its counters by ListMode; adding,
 * moving and clearing change box and slots together and mark the list dirty, and storing it is
 * left to the callers' side. The remaining functions decide which of the window's three lists
 * keeps a selection and which buttons follow from it. Row numbers double as slot numbers, so the
 * box must have been filled by ShowMediaList for the current mode.
 */
#include "listedit.h"

#include "appstate.h"
#include "browser.h"
#include "editortexts.h"
#include "engine.h"
#include "frmmenu.h"
#include "messages.h"
#include "toolkit.h"

#include <QAction>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

namespace {

// Tested before an entry is added: with 99 entries one more is accepted, with 100 it is refused.
constexpr qint16 ListCapacity = 100;

// References into the application state, so writing here changes the real list. Fetch it again
// after ListMode changes, as it stays bound to the list chosen earlier.
struct EditedList {
    SlotArray& entries;
    qint16& count;
    qint16& index;
    bool& dirty;
};

EditedList Edited()
{
    AppState& a = App();
    if (a.ListMode != 0)
        return {a.WavFiles, a.WavCount, a.WavIndex, a.WavListDirty};
    return {a.BmpFiles, a.BmpCount, a.BmpIndex, a.BmpListDirty};
}

// Only switches commands on; UpdateListButtons is what switches them off again.
void EnableSelectionCommands(bool preview, bool move)
{
    frmMenu* w = MainWindow();
    if (preview) {
        w->cmdShow->setEnabled(true);
        w->mnuRef->setEnabled(true);
    }
    if (move) {
        w->cmdUpDown[0]->setEnabled(true);
        w->cmdUpDown[1]->setEnabled(true);
    }
}

} // namespace

int SelectedRow(const QListWidget* list)
{
    // The selection is asked, not the current row, since a row can be current without being
    // selected.
    const QList<QListWidgetItem*> sel = list->selectedItems();
    return sel.isEmpty() ? -1 : list->row(sel.first());
}

void ClearSelection(QListWidget* list)
{
    // Clearing the current row as well lets a later click on the same row
    // count as a new selection.
    list->setCurrentRow(-1);
    list->clearSelection();
}

void ShowMediaList()
{
    frmMenu* w = MainWindow();
    if (!w)
        return;
    const AppState& a = App();
    const bool sound = a.ListMode != 0;
    const SlotArray& entries = sound ? a.WavFiles : a.BmpFiles;
    const qint16 count = sound ? a.WavCount : a.BmpCount;
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << FileNameOf(entries.at(i));
    w->lstBitmap->clear();
    w->lstBitmap->addItems(names);
}

bool AddFileToList(const QString& name)
{
    frmMenu* w = MainWindow();
    QListWidget* list = w->lstBitmap;
    // Entries are compared by file name alone: with /a/x.bmp listed, /b/x.bmp counts as present.
    // This comes before the capacity test, so a name already in a full list still succeeds.
    bool present = false;
    for (int i = 0; i < list->count() && !present; ++i)
        present = TrimBlanks(list->item(i)->text()) == name;
    const QString dir = BrowserPath();
    if (present)
        return true;
    EditedList l = Edited();
    if (l.count >= ListCapacity) {
        ShowOk(edtext::ListFull, MsgIcon::Exclamation);
        return false;
    }
    // The root directory already ends in a slash, so "/" and "x.bmp" give "/x.bmp" without
    // doubling it.
    const QString entry = dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
    // A slot keeps 256 characters; a longer path would be stored cut and
    // name no file at all.
    if (entry.size() > SlotArray::SlotWidth) {
        ShowOk(FileNameOf(entry) + edtext::PathTooLong, MsgIcon::Exclamation);
        return false;
    }
    // A name the file system cannot give back (bytes that are not text, or
    // blanks the list trims away) would be stored as a file that is not there.
    if (!QFileInfo::exists(entry)) {
        ShowOk(FileNameOf(entry) + msg::CannotOpen, MsgIcon::Exclamation);
        return false;
    }
    // The slot must exist before it is written: a count of 4 becomes 5 and the path goes to slot
    // 4.
    ++l.count;
    l.entries.resize(l.count);
    l.entries.set(l.count - 1, entry);
    const QString shown = FileNameOf(l.entries.at(l.count - 1));
    // A blank name gets no row, so its slot is taken back to keep rows and slots matched.
    if (TrimBlanks(shown).isEmpty()) {
        --l.count;
        l.entries.resize(l.count);
    } else {
        list->addItem(shown);
    }
    l.dirty = true;
    return true;
}

void AddAllFiles()
{
    BusyPointerScope busy;
    QListWidget* files = MainWindow()->lstFileSel;
    // Stopping at the first refusal gives one message for a full list, not one for each remaining
    // file.
    for (int i = 0; i < files->count(); ++i)
        if (!AddFileToList(TrimBlanks(files->item(i)->text())))
            break;
}

void AddSelectedFile()
{
    QListWidget* files = MainWindow()->lstFileSel;
    const int row = SelectedRow(files);
    if (row >= 0)
        AddFileToList(TrimBlanks(files->item(row)->text()));
}

void RemoveSelectedEntry()
{
    QListWidget* list = MainWindow()->lstBitmap;
    const int row = SelectedRow(list);
    if (row >= 0)
        RemoveListEntry(TrimBlanks(list->item(row)->text()), App().ListMode);
}

void MoveListEntry(qint16 direction)
{
    QListWidget* list = MainWindow()->lstBitmap;
    const int a = SelectedRow(list);
    if (a < 0)
        return;
    // Entries don't wrap round. This also keeps b in range: in a list of three, moving row 2 down
    // would reach row 3.
    if ((direction == 0 && a == 0) || (direction != 0 && a == list->count() - 1))
        return;
    const int b = direction == 0 ? a - 1 : a + 1;
    const QString fromB = TrimBlanks(list->item(b)->text());
    list->item(b)->setText(list->item(a)->text());
    list->item(a)->setText(fromB);
    // The selection follows the moved entry, so repeating the command carries the same entry
    // further.
    list->setCurrentRow(b);
    EditedList l = Edited();
    const QString slotA = l.entries.at(a);
    l.entries.set(a, l.entries.at(b));
    l.entries.set(b, slotA);
    l.dirty = true;
}

void ClearMediaList(bool ask)
{
    QListWidget* list = MainWindow()->lstBitmap;
    if (list->count() == 0)
        return;
    if (ask && !AskYesNo(edtext::AskDeleteAll))
        return;
    list->clear();
    EditedList l = Edited();
    l.dirty = true;
    // Count and index are reset with the slots, so neither refers to an entry that is gone.
    l.count = 0;
    l.index = -1;
    l.entries.clear();
}

bool SelectListEntry(const QString& name)
{
    frmMenu* w = MainWindow();
    if (!w)
        return false;
    QListWidget* list = w->lstBitmap;
    // No name means no selection anywhere. UpdateListButtons(0) does not call back into this
    // function, so the two cannot loop.
    if (name.isEmpty()) {
        ClearSelection(list);
        UpdateListButtons(0);
        return false;
    }
    bool found = false;
    // Every match is selected in turn, so the last one stays selected.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == name) {
            list->setCurrentRow(i);
            found = true;
        }
    return found;
}

// which names the list that keeps its selection: 1 media, 2 directories, 3 files, 0 none. The
// other lists are cleared first, then the buttons are set.
void UpdateListButtons(int which)
{
    frmMenu* w = MainWindow();
    if (!w)
        return;
    if (which == 0 || which == 2 || which == 3)
        ClearSelection(w->lstBitmap);
    if (which == 0 || which == 1 || which == 3)
        ClearSelection(w->lstDirSel);
    if (which == 0 || which == 1 || which == 2)
        ClearSelection(w->lstFileSel);
    switch (which) {
    case 0:
    case 2:
        w->cmdShow->setEnabled(false);
        w->mnuRef->setEnabled(false);
        w->cmdUpDown[0]->setEnabled(false);
        w->cmdUpDown[1]->setEnabled(false);
        break;
    // A file can still be previewed, but only media list entries can be moved.
    case 3:
        w->cmdUpDown[0]->setEnabled(false);
        w->cmdUpDown[1]->setEnabled(false);
        break;
    case 1: {
        // With the focus in the media list its selection is left alone; otherwise the wallpaper or
        // sound in use is selected.
        if (w->focusWidget() == w->lstBitmap)
            break;
        const AppState& a = App();
        SelectListEntry(FileNameOf(a.ListMode == 1 ? a.CurrentSound : a.CurrentWallpaper));
        break;
    }
    default:
        break;
    }
}

void MediaListClicked()
{
    EnableSelectionCommands(true, true);
}

void FileListClicked()
{
    EnableSelectionCommands(true, false);
}
