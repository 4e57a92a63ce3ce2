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
// The user's pictures folder (as xdg-user-dir PICTURES names it) where it
// exists, else the home directory.
QString PicturesDirectory();
