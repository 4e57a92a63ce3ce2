#include "instance.h"

#include "owndir.h"

#include <QFile>
#include <QLockFile>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The runtime directory; without one the user's own cache directory,
// never a guessable name in the shared /tmp.
QString LockDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (PrivateDirectory(runtime))
        return runtime;
    const QString session = QStringLiteral("/run/user/") + QString::number(geteuid());
    if (PrivateDirectory(session))
        return session;
    return OwnCacheDirectory();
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

// Anything but a plain file at the lock's name is no lock, and reading a
// FIFO there would block the start: it goes.
void RemoveNonFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        S_ISDIR(st.st_mode) ? rmdir(name.constData()) : unlink(name.constData());
}

} // namespace

bool AnotherInstanceHoldsLock()
{
    // Lives until the process ends; the lock is released with it.
    static QLockFile* lock = nullptr;
    if (lock)
        return false;
    const QString dir = LockDirectory();
    if (dir.isEmpty())
        return false; // nowhere safe to keep a lock: do not refuse to start
    // Named after the user id: the environment's user name may be missing or
    // differ between two starts of the same user.
    const QString path = dir + QStringLiteral("/lumavex-") + QString::number(geteuid()) + QStringLiteral(".lock");
    RemoveNonFile(path);
    auto* candidate = new QLockFile(path);
    // A lock whose process is gone is stale at once, whatever its age.
    candidate->setStaleLockTime(0);
    if (!candidate->tryLock(0) && !(candidate->error() == QLockFile::LockFailedError
                                      && RemoveOwnerlessLock(*candidate, path) && candidate->tryLock(0))) {
        const bool held = candidate->error() == QLockFile::LockFailedError;
        delete candidate; // cannot create the lock at all: do not refuse to start
        return held;
    }
    lock = candidate;
    return false;
}
