#pragma once
// LZH archive access: open, find the first member matching a pattern, close,
// and extract one member into a directory. No command text is built and
// nothing runs a shell.

#include <QByteArray>
#include <QString>
#include <memory>

struct LzhMember {
    // The member's stored name bytes as the archive holds them (Shift-JIS in
    // practice), directory parts joined with "\".
    QByteArray rawName;
};

class LzhArchive {
public:
    LzhArchive();
    ~LzhArchive();
    LzhArchive(const LzhArchive&) = delete;
    LzhArchive& operator=(const LzhArchive&) = delete;

    bool open(const QString& path);
    // Finds the first regular-file member whose decoded file name matches
    // the wildcard pattern ("*.bmp") case-insensitively. False when none or
    // when the archive cannot be read.
    bool findFirst(const QString& pattern, LzhMember& member);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Extracts the first member whose file name (last part, decoded from CP932)
// equals fileName into dir/fileName. The data is written to a new file in dir
// and renamed into place, so a file or link already there is replaced, never
// written through. A CRC error or a truncated member is a failure and leaves
// nothing behind.
bool LzhExtractMember(const QString& archivePath, const QString& fileName, const QString& dir);
