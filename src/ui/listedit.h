#pragma once
// Editing the list that ListMode selects, and which of the window's three
// lists keeps a selection. ShowMediaList, SelectListEntry and
// UpdateListButtons are declared with the window (frmmenu.h).

#include <QString>
#include <QtGlobal>

class QListWidget;

// name: a file of the browser's directory. True when the name is in the list
// now (added, or there already); false when it was refused with a message.
bool AddFileToList(const QString& name);
// Adds every file of the file list, stopping at the first refusal.
void AddAllFiles();
// 0 up, 1 down.
void MoveListEntry(qint16 direction);
void ClearMediaList(bool ask);
// Double-click or Enter in the media list: the selected entry leaves the list.
void RemoveSelectedEntry();
// Double-click or Enter in the file list.
void AddSelectedFile();

// A selection made by the user or the program (the list box "click").
void MediaListClicked();
void FileListClicked();

// The selected row, -1 for none.
int SelectedRow(const QListWidget* list);
void ClearSelection(QListWidget* list);
