#pragma once
// Two users of the same machine, for the tests that play an attacker: as
// root, the attacker's steps run as nobody through setpriv (util-linux), and
// the program's own steps as daemon (ActingAsVictim), since the sticky bit
// of a shared folder does not hold root back. Without root there is no
// second user to be, and those tests skip.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

inline const passwd* OtherUser()
{
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

inline const passwd* VictimUser()
{
    return ::geteuid() == 0 ? ::getpwnam("daemon") : nullptr;
}

// The program's user for the scope: effective ids of daemon, root again after.
class ActingAsVictim {
public:
    ActingAsVictim()
    {
        const passwd* victim = VictimUser();
        ok_ = victim && ::setegid(victim->pw_gid) == 0 && ::seteuid(victim->pw_uid) == 0;
    }
    ~ActingAsVictim()
    {
        if (::seteuid(0) != 0 || ::setegid(0) != 0)
            std::abort();
    }
    ActingAsVictim(const ActingAsVictim&) = delete;
    ActingAsVictim& operator=(const ActingAsVictim&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Runs a command as the other user; true when it exited with 0.
inline bool AsOtherUser(const QStringList& command)
{
    const passwd* other = OtherUser();
    if (!other)
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=%1").arg(other->pw_uid),
                        QStringLiteral("--regid=%1").arg(other->pw_gid), QStringLiteral("--clear-groups"),
                        QStringLiteral("--")} + command);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A folder like /tmp inside base: world-writable with the sticky bit, so
// each user may remove or replace only their own entries. base is opened
// for others to reach it.
inline QString SharedStickyFolder(const QString& base)
{
    const QString shared = base + QStringLiteral("/shared");
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(base).constData(), 0755);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    return shared;
}

// The file belongs to the other user from now on.
inline bool GiveToOtherUser(const QString& path)
{
    const passwd* other = OtherUser();
    return other && ::chown(QFile::encodeName(path).constData(), other->pw_uid, other->pw_gid) == 0;
}

// The file belongs to the program's user of ActingAsVictim from now on.
inline bool GiveToVictim(const QString& path)
{
    const passwd* victim = VictimUser();
    return victim && ::chown(QFile::encodeName(path).constData(), victim->pw_uid, victim->pw_gid) == 0;
}
