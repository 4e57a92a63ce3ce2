#pragma once
// The user's own folders: the program's folder under the cache directory and
// the pictures folder.

#include <QString>

// A directory of this user that nobody else can write.
bool PrivateDirectory(const QString& path);
// $XDG_CACHE_HOME/lumavex (~/.cache/lumavex when unset or relative); the path only.
QString OwnCacheDirectory();
// The same folder, made (mode 0700) when missing; empty when it cannot be
// made or is not this user's private directory.
QString PrivateCacheDirectory();
// The user's pictures folder (as xdg-user-dir PICTURES names it) where it
// exists, else the home directory.
QString PicturesDirectory();
