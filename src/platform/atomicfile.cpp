#include "atomicfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const char* p, qsizetype n)
{
    while (n > 0) {
        const ssize_t k = ::write(fd, p, size_t(n));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false; // a full disk shows here, at the latest after a short write
        p += k;
        n -= k;
    }
    return true;
}

// The new file takes the old one's permissions; a first file is the user's alone.
bool TakeMode(int fd, const QByteArray& target)
{
    struct stat st;
    if (::stat(target.constData(), &st) != 0)
        return errno == ENOENT;
    return ::fchmod(fd, st.st_mode & 07777) == 0;
}

// Makes the rename itself durable.
bool SyncDirectory(const QByteArray& dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL: a file system that cannot sync a directory; the rename stands.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    return ::close(fd) == 0 && ok;
}

} // namespace

bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QString real = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    if (real.isEmpty())
        return false;
    const QByteArray target = QFile::encodeName(real);
    const QByteArray dir = QFile::encodeName(QFileInfo(real).absolutePath());
    QByteArray temp = target + ".XXXXXX";
    // Created exclusively (O_EXCL), mode 0600: nothing else is written through.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = TakeMode(fd, target) && WriteAll(fd, bytes.constData(), bytes.size()) &&
              ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The new file stands: the save has succeeded even if the rename may not
    // yet be on disk, and the caller must not undo it.
    if (!SyncDirectory(dir))
        std::fprintf(stderr, "lumavex: %s: folder not synced: %s\n", dir.constData(),
                     std::strerror(errno));
    return true;
}
