#pragma once
// Opening the files the program reads (pictures, archives, sounds) so that no
// input can hang it or redirect it, and the names of files it makes itself.

#include <QByteArray>
#include <QString>

// A read-only descriptor (close-on-exec, blocking reads) of the regular file
// at path, or -1: missing, a FIFO, a device, a socket, a directory. Never
// blocks in the open. A name of ours (see PlaceOwnFile) opens only as the
// file we put there, never through a link.
int OpenInputFile(const QString& path);

// The whole file through OpenInputFile; false when a file stands there but
// cannot be read whole (no access, a read error, over maxBytes, a directory,
// a FIFO, a dangling link) or cannot be reached (a file in place of its
// folder). No file at all gives no bytes and true.
bool ReadWholeInputFile(const QString& path, qint64 maxBytes, QByteArray& bytes);

// path is a name of ours from now on, with no file of ours there yet:
// nothing opens at it until PlaceOwnFile puts one there.
void ClaimOwnName(const QString& path);
// Moves from, a regular file we just made in a folder only we write, to the
// name to (claiming it), replacing what stands there without following a
// link. False when it cannot be put in place; from is removed then and
// nothing opens at to.
bool PlaceOwnFile(const QString& from, const QString& to);
