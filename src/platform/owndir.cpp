#include "owndir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PrivateDirectory(const QString& path)
{
    struct stat st {};
    // Cleaned: a trailing "/" would make lstat() follow a link.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)
        || ::lstat(QFile::encodeName(QDir::cleanPath(path)).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

namespace {

QString CacheHome()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    return QDir::isAbsolutePath(cache) ? cache : QDir::homePath() + QStringLiteral("/.cache");
}

QString& RuntimeWorkPath()
{
    static QString path;
    return path;
}

} // namespace

QString OwnCacheDirectoryPath()
{
    return QDir::cleanPath(CacheHome() + QStringLiteral("/lumavex"));
}

bool IsOwnCacheDirectory(const QString& path)
{
    return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == OwnCacheDirectoryPath();
}

QString RuntimeWorkDirectory()
{
    QString& made = RuntimeWorkPath();
    const QString run = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (made.isEmpty() && PrivateDirectory(run)) {
        QByteArray name = QFile::encodeName(QDir::cleanPath(run) + QStringLiteral("/lumavex-XXXXXX"));
        if (::mkdtemp(name.data()))
            made = QFile::decodeName(name);
    }
    return made;
}

void RemoveRuntimeWorkDirectory()
{
    QString& made = RuntimeWorkPath();
    if (!made.isEmpty() && PrivateDirectory(made))
        QDir(made).removeRecursively();
    made.clear();
}

QString OwnCacheDirectory()
{
    const QString cache = CacheHome();
    const QString own = OwnCacheDirectoryPath();
    const QByteArray name = QFile::encodeName(own);
    QDir().mkpath(cache);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // An older folder of ours may be writable by others; it is closed
    // through what was opened, never through a link.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    const bool mine = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && ((st.st_mode & 022) == 0 || ::fchmod(fd, st.st_mode & 0755) == 0);
    ::close(fd);
    return mine && PrivateDirectory(own) ? own : QString();
}

QString PicturesDirectory()
{
    // Qt reads the same user-dirs.dirs as xdg-user-dir, without starting a program.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return QDir::cleanPath(pictures);
    return QDir::homePath();
}
