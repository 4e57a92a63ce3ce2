#include "instance.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a directory of this user that nobody else can write may hold the
// lock: in a shared one another user could take or plant it.
bool PrivateDirectory(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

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
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString own = cache + QStringLiteral("/lumavex");
    if (QDir().mkpath(own))
        QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return PrivateDirectory(own) ? own : QString();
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
    auto* candidate = new QLockFile(dir + QStringLiteral("/lumavex-") + QString::number(geteuid())
                                    + QStringLiteral(".lock"));
    // A lock whose process is gone is stale at once, whatever its age.
    candidate->setStaleLockTime(0);
    if (!candidate->tryLock(0)) {
        const bool held = candidate->error() == QLockFile::LockFailedError;
        delete candidate; // cannot create the lock at all: do not refuse to start
        return held;
    }
    lock = candidate;
    return false;
}
