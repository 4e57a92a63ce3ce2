#include "instance.h"

#include <QDir>
#include <QLockFile>
#include <unistd.h>

bool AnotherInstanceHoldsLock()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::tempPath();
    const QString user = qEnvironmentVariable("USER", QString::number(getuid()));
    // Lives until the process ends; the lock is released with it.
    static QLockFile* lock = nullptr;
    if (lock)
        return false;
    auto* candidate = new QLockFile(dir + QStringLiteral("/lumavex-") + user + QStringLiteral(".lock"));
    // A lock whose process is gone is stale at once, whatever its age.
    candidate->setStaleLockTime(0);
    if (!candidate->tryLock(0)) {
        if (candidate->error() == QLockFile::LockFailedError) {
            delete candidate;
            return true;
        }
        delete candidate; // cannot create the lock at all: do not refuse to start
        return false;
    }
    lock = candidate;
    return false;
}
