#include "inputfile.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileId {
    bool placed = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

// The names we extract to; another user may plant anything at them.
QHash<QString, FileId>& OwnNames()
{
    static QHash<QString, FileId> names;
    return names;
}

QString Key(const QString& path)
{
    return QDir::cleanPath(path);
}

bool Matches(const struct stat& st, const FileId* own)
{
    return S_ISREG(st.st_mode) && (!own || (st.st_dev == own->dev && st.st_ino == own->ino));
}

} // namespace

int OpenInputFile(const QString& path)
{
    const auto found = OwnNames().constFind(Key(path));
    const FileId* own = found == OwnNames().constEnd() ? nullptr : &found.value();
    if (path.isEmpty() || (own && !own->placed))
        return -1;
    const QByteArray name = QFile::encodeName(path);
    // The type first: opening a FIFO waits for a writer, and a device may
    // act on the open.
    struct stat st {};
    if ((own ? ::lstat(name.constData(), &st) : ::stat(name.constData(), &st)) != 0 || !Matches(st, own))
        return -1;
    const int fd = ::open(name.constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (own ? O_NOFOLLOW : 0));
    if (fd < 0)
        return -1;
    // What was opened counts: the name may have been swapped since the look.
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !Matches(st, own) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void ClaimOwnName(const QString& path)
{
    OwnNames().insert(Key(path), FileId{});
}

bool PlaceOwnFile(const QString& from, const QString& to)
{
    ClaimOwnName(to);
    const QByteArray source = QFile::encodeName(from);
    struct stat st {};
    // rename() replaces a link at the target itself and never writes
    // through it; in a sticky folder another user's entry stays and the
    // rename fails.
    if (::lstat(source.constData(), &st) != 0 || !S_ISREG(st.st_mode)
        || std::rename(source.constData(), QFile::encodeName(to).constData()) != 0) {
        ::unlink(source.constData());
        return false;
    }
    OwnNames().insert(Key(to), FileId{true, st.st_dev, st.st_ino});
    return true;
}

bool ReadWholeInputFile(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT;
    // Through the checked open: a FIFO swapped in after the look cannot block.
    const int fd = OpenInputFile(path);
    if (fd < 0)
        return false;
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    bytes = f.read(maxBytes + 1);
    return f.error() == QFileDevice::NoError && bytes.size() <= maxBytes;
}
