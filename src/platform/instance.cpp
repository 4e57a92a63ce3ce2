#include "instance.h"

#include "userdirs.h"

#include <QLockFile>
#include <unistd.h>

namespace {

// The runtime directory; without one the user's own cache directory,
// never a guessable name in the shared /tmp. Only a directory of this user
// that nobody else can write may hold the lock: in a shared one another
// user could take or plant it.
QString LockDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (PrivateDirectory(runtime))
        return runtime;
    const QString session = QStringLiteral("/run/user/") + QString::number(geteuid());
    if (PrivateDirectory(session))
        return session;
    return PrivateCacheDirectory();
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
