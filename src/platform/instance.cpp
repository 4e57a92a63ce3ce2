#include "instance.h"

#include "owndir.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The private ones of the runtime directory and the session's directory
// under /run/user; never a guessable name in the shared /tmp.
QStringList RuntimeDirectories()
{
    QStringList dirs;
    for (const QString& dir : { qEnvironmentVariable("XDG_RUNTIME_DIR"),
             QStringLiteral("/run/user/") + QString::number(geteuid()) }) {
        if (PrivateDirectory(dir) && !dirs.contains(dir))
            dirs << dir;
    }
    return dirs;
}

// QLockFile removes the file of an owner that is gone only when it can read
// the owner from it; an empty or garbled file it would keep for good. A
// running instance keeps its lock file open with a lock on it: a garbled
// file that nobody holds so has no owner, and is removed.
bool RemoveOwnerlessLock(QLockFile& lock, const QString& path)
{
    qint64 pid = 0;
    QString host, app;
    // A starting instance writes its content just after it creates the file.
    for (int look = 0; look < 10; ++look) {
        if (lock.getLockInfo(&pid, &host, &app))
            return false;
        QThread::msleep(30);
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; // gone meanwhile: try again
    struct stat opened {}, named {};
    bool removed = false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)
        && lstat(name.constData(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev
        && !lock.getLockInfo(&pid, &host, &app))
        removed = unlink(name.constData()) == 0;
    close(fd);
    return removed;
}

// What stands at the lock's name and is no lock of ours is moved out of the
// way under a name of its own: nothing there is lost.
bool SetAside(const QByteArray& name)
{
    const QByteArray aside = name + ".aside-" + QByteArray::number(getpid()) + '-'
        + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    return renameat2(AT_FDCWD, name.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE) == 0;
}

// Anything but a plain file we can open at the lock's name is no lock:
// reading a FIFO there would block the start, a directory or a file we may
// not open would refuse every start. Links, FIFOs and empty directories
// go; a directory with contents and a file we may not open are set aside.
// False when such a thing stays.
bool ClearNonLock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (lstat(name.constData(), &st) != 0)
        return true;
    if (S_ISREG(st.st_mode))
        return faccessat(AT_FDCWD, name.constData(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES
            || SetAside(name);
    if (!S_ISDIR(st.st_mode))
        return unlink(name.constData()) == 0 || errno == ENOENT;
    return rmdir(name.constData()) == 0 || SetAside(name);
}

InstanceLock TakeLockIn(const QString& dir, QLockFile*& taken)
{
    // Named after the user id: the environment's user name may be missing or
    // differ between two starts of the same user.
    const QString path = dir + QStringLiteral("/lumavex-") + QString::number(geteuid()) + QStringLiteral(".lock");
    if (!ClearNonLock(path))
        return InstanceLock::Unavailable;
    auto* candidate = new QLockFile(path);
    // A lock whose process is gone is stale at once, whatever its age.
    candidate->setStaleLockTime(0);
    if (candidate->tryLock(0)
        || (candidate->error() == QLockFile::LockFailedError && RemoveOwnerlessLock(*candidate, path)
            && candidate->tryLock(0))) {
        taken = candidate;
        return InstanceLock::Taken;
    }
    const bool held = candidate->error() == QLockFile::LockFailedError;
    delete candidate;
    return held ? InstanceLock::HeldByAnother : InstanceLock::Unavailable;
}

} // namespace

InstanceLock TakeInstanceLock()
{
    // Lives until the process ends; the lock is released with it.
    static QLockFile* lock = nullptr;
    if (lock)
        return InstanceLock::Taken;
    // A directory that cannot hold the lock gives way to the next one; the
    // user's own cache directory comes last, made only when needed.
    for (const QString& dir : RuntimeDirectories()) {
        const InstanceLock got = TakeLockIn(dir, lock);
        if (got != InstanceLock::Unavailable)
            return got;
    }
    const QString cache = OwnCacheDirectory();
    return cache.isEmpty() ? InstanceLock::Unavailable : TakeLockIn(cache, lock);
}
