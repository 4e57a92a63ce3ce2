#pragma once
// An X server of the test's own (Xvfb), for a layout, a desktop or a
// display that goes away, without touching the shared one in $DISPLAY; and
// a display number that no server can take while a test uses it as "no
// server there".
//
// Numbers come from 1000 up, spread by the process id: Xvfb's own choice
// (-displayfd) is the lowest free number, which another suite starting on
// the same machine is about to take too. The X lock file settles a meeting.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

inline int CandidateDisplay(int attempt)
{
    return 1000 + int((::getpid() * 37 + attempt * 101) % 30000);
}

inline bool DisplayNumberFree(int n)
{
    return !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
           !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n));
}

// Starts Xvfb on a free number of its own; the display name (":N"), or
// empty when no server came up.
inline QByteArray StartXvfb(QProcess& xvfb, const QStringList& options)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int n = CandidateDisplay(attempt);
        if (!DisplayNumberFree(n))
            continue;
        const QByteArray name = ':' + QByteArray::number(n);
        xvfb.start(QStringLiteral("Xvfb"), QStringList{QString::fromLatin1(name)} + options);
        if (!xvfb.waitForStarted())
            return {};
        // Up once its socket is there; gone at once when the number was taken meanwhile.
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && xvfb.state() == QProcess::Running && !QFile::exists(socket))
            xvfb.waitForFinished(50);
        if (xvfb.state() == QProcess::Running && QFile::exists(socket))
            return name;
        xvfb.kill();
        xvfb.waitForFinished();
    }
    return {};
}

class PrivateXvfb {
public:
    explicit PrivateXvfb(const QString& geometry)
    {
        name_ = StartXvfb(xvfb_, {QStringLiteral("-screen"), QStringLiteral("0"), geometry,
                                  QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                  QStringLiteral("-noreset")});
    }
    ~PrivateXvfb() { stop(); }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // Empty when the server did not come up.
    QByteArray name() const { return name_; }
    // Ends the server now, as a display that goes away.
    void stop()
    {
        xvfb_.terminate();
        xvfb_.waitForFinished();
    }

private:
    QProcess xvfb_;
    QByteArray name_;
};

// A display with no server: the lock file of a free number, held (with this
// process's id, as a server writes it) so that no server starts there while
// a test points a program at it.
class NoXServer {
public:
    NoXServer()
    {
        for (int attempt = 0; attempt < 20 && name_.isEmpty(); ++attempt) {
            const int n = CandidateDisplay(attempt + 50);
            lock_ = QStringLiteral("/tmp/.X%1-lock").arg(n);
            if (!DisplayNumberFree(n))
                continue;
            const int fd = ::open(QFile::encodeName(lock_).constData(), O_WRONLY | O_CREAT | O_EXCL, 0444);
            if (fd < 0)
                continue;
            const QByteArray pid = QByteArray::number(qint64(::getpid())).rightJustified(10) + '\n';
            const bool written = ::write(fd, pid.constData(), size_t(pid.size())) == pid.size();
            ::close(fd);
            if (written)
                name_ = ':' + QByteArray::number(n);
            else
                QFile::remove(lock_);
        }
    }
    ~NoXServer()
    {
        if (!name_.isEmpty())
            QFile::remove(lock_);
    }
    NoXServer(const NoXServer&) = delete;
    NoXServer& operator=(const NoXServer&) = delete;

    QByteArray name() const { return name_; }

private:
    QString lock_;
    QByteArray name_;
};
