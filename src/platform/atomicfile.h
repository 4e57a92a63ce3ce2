#pragma once
// Replacing a file whole: a new file beside it, every write, the flush to
// disk and the close checked, then one rename. Any failure removes the new
// file and leaves the old one as it was; once the rename is done the file is
// replaced, whether or not its folder could be synced.

#include <QByteArray>
#include <QString>

// A link is replaced at its target, so a store kept elsewhere stays linked.
bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes);
