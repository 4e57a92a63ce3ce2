#pragma once
// Folders the program keeps files of its own in: only a real directory of
// this user that nobody else can write to will do, never a link another
// user planted in a shared folder.

#include <QString>

// A directory (not a link to one) owned by this user, writable by nobody else.
bool PrivateDirectory(const QString& path);
// $XDG_CACHE_HOME/lumavex (~/.cache/lumavex), made (0700) when missing and
// made unwritable to others when it is ours; empty when what stands there is not a
// private directory of this user.
QString OwnCacheDirectory();
// Where OwnCacheDirectory() lives, whether or not it can be had now.
QString OwnCacheDirectoryPath();
bool IsOwnCacheDirectory(const QString& path);
// For a launch that cannot have OwnCacheDirectory(): a new folder (0700) of
// this process under $XDG_RUNTIME_DIR when that is the user's private
// folder, the same one at every call; empty when none can be made.
QString RuntimeWorkDirectory();
// Removes that folder with what is left in it, if one was made.
void RemoveRuntimeWorkDirectory();
// The user's pictures folder (as xdg-user-dir PICTURES names it) where it
// exists, else the home directory.
QString PicturesDirectory();
