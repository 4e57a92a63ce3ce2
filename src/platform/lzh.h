#pragma once
// LZH archive access: open, find the first member matching a pattern, close,
// and extract one member into a directory. No command text is built and
// nothing runs a shell.

#include <QByteArray>
#include <QString>
#include <memory>

struct LzhMember {
    // The member's stored name bytes as the archive holds them (Shift-JIS in
    // practice), directory parts joined with "\": the directory field with
    // its 0xFF and "/" separators turned into "\", then "\", then the file
    // name; a level-0 name as stored, "/" turned into "\". A 0x5C trail byte
    // stays as it is. Cut at the first zero byte. Names that a codepage
    // header marks as another codepage, or that exist only as UTF-16, are
    // re-encoded as CP932.
    QByteArray rawName;
};

class LzhArchive {
public:
    LzhArchive();
    ~LzhArchive();
    LzhArchive(const LzhArchive&) = delete;
    LzhArchive& operator=(const LzhArchive&) = delete;

    // Reads the archive's first header: false when it is not an LZH archive.
    bool open(const QString& path);
    // Finds the first regular-file member (directories and links are skipped)
    // whose file name, FileNameOf of rawName decoded from CP932, matches the
    // wildcard pattern ("*.bmp"; "*.*" is every name) case-insensitively.
    // Always starts from the first member. False when none or when the
    // archive cannot be read up to a match.
    bool findFirst(const QString& pattern, LzhMember& member);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Extracts the first regular-file member whose file name (as findFirst
// decodes it) equals fileName case-insensitively into dir/fileName; the
// member's directories are never used. fileName must be a plain name. The
// data is written to a new file in dir and renamed into place, so a file or
// link already there is replaced, never written through. A CRC error, a
// truncated member or a full disk is a failure and leaves nothing behind
// (an old dir/fileName stays as it was). A member larger than maxBytes is
// refused from its header before anything is written; no more than its
// header's size, nor than maxBytes, is ever written.
bool LzhExtractMember(const QString& archivePath, const QString& fileName, const QString& dir,
                      qint64 maxBytes);
