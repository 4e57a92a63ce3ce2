#pragma once
// LZH archive entries: recognising them, extracting their first matching
// member to the working directory under a fixed temporary name, deleting the
// temporary files, and decoding Shift-JIS member names.

#include <QByteArray>
#include <QString>

inline const QString TempBitmapName = QStringLiteral("lx_tesk.tmp");
inline const QString TempSoundName = QStringLiteral("lx_wav.tmp");

bool IsArchiveName(const QString& path);
// false: the archive could not be read. true with an empty name: no member
// matches. true with a name: extraction dir + member file name; the file
// itself now lies under TempBitmap ("*.bmp") or TempSound (anything else).
bool ExtractFromArchive(const QString& archive, const QString& pattern, QString& name);
void DeleteTempFile(const QString& path, int waitSeconds);
// Deletes TempBitmap, TempSound and every temporary file this process has
// extracted, whatever shows now, at once: no wait, no window touched, so
// that it can go first on every way out. Should the process end by another
// way (exit() from a lost X connection), it runs then.
void DeleteTempFiles();
bool IsLeadByte(unsigned char b);
// Appends the characters of the bytes up to the first zero byte.
void BytesToText(const QByteArray& bytes, QString& text);
// TmpDir trimmed, with "/" added unless it ends in one; "/" when empty.
QString ExtractionDir();
// Before an extraction: true when the working directory stands. Our own
// folder under the cache is made again when it is gone; any other folder
// that is missing is named in a message of its own (false), since the
// entry is not at fault.
bool WorkingDirectoryReady();
