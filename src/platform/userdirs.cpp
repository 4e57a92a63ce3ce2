/*
 * Finds the program's cache folder and the user's pictures folder, and tests whether a directory
 * belongs to this user alone for writing.
 */
#include "userdirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

bool PrivateDirectory(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || !QDir::isAbsolutePath(path) ||
        stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Others may read but not write: mode 0755 passes, 0775 does not. stat follows links, so the
    // target is what is judged.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString OwnCacheDirectory()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/lumavex");
}

QString PrivateCacheDirectory()
{
    const QString own = OwnCacheDirectory();
    // mkpath also succeeds for an existing folder, whose mode is then narrowed before the check
    // below.
    if (QDir().mkpath(own))
        QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return PrivateDirectory(own) ? own : QString();
}

QString PicturesDirectory()
{
    // Qt reads the same user-dirs.dirs as xdg-user-dir, without starting a program.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return QDir::cleanPath(pictures);
    return QDir::homePath();
}
