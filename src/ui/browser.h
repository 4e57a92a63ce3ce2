#pragma once
// The file browser of the main window. Three lists the user never sees do
// the enumeration: the drives (mounted volumes), the current directory with
// its subdirectories, and that directory's files matching a pattern. The
// visible lists are copies of them, rebuilt whenever they change.

#include <QString>
#include <QStringList>

// The drive list: every mounted volume's root path, "/" first.
QStringList BrowserDrives();
// The current drive's entry text.
QString BrowserDrive();
// Makes a drive current; its root becomes the directory. False when the
// volume is not mounted or not ready any more.
bool SetBrowserDrive(const QString& entry);
// The volume root holding a path.
QString VolumeOf(const QString& path);

// The directory list: its path and the full paths of its subdirectories.
QString BrowserPath();
QStringList BrowserSubdirs();
// False when the path is not a directory that can be listed.
bool SetBrowserPath(const QString& path);

// The file list: names of the directory's files matching the pattern.
QStringList BrowserFiles();
QString BrowserPattern();
void SetBrowserPattern(const QString& pattern);

// The visible parts.
void FillDirList();
void FillFileList();
void FillPatternBox();
bool ApplyPatternChoice();
void ShowBrowserPath();
void ScrollBrowserPath(int value);
// Double-click or Enter in the directory list.
void OpenDirSelection();

// The directory part of a path: "/a/b" gives "/a", "/a" gives "/", "a" gives "".
QString DirectoryOf(const QString& path);

// Back to the process's working directory, as at start (for tests).
void ResetBrowser();
