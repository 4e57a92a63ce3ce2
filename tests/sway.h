/*
 * Starts a compositor as a child process and returns from start() only once a picture can be taken
 * from it, so a test may then use the sockets, screen() and msg() at once. start() sets runtime_,
 * where the socket names are looked up, and sets socket_ only on success, which makes it the mark
 * of a finished start. screen() and msg() each run a short-lived tool against those sockets and
 * block until it ends or 10 seconds pass. stop() ends the process and clears socket_, which lets
 * start() run again.
 */
#pragma once
// A headless sway of the test's own (no GPU, no input devices), read back
// with grim and driven with swaymsg. Its files lie in the directory given:
// sway-run (its runtime directory), sway-cwd, sway.cfg and sway.log.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

class HeadlessSway {
public:
    // Nothing is created until start(); the files it makes in dir are left there by stop().
    explicit HeadlessSway(const QString& dir) : dir_(dir) {}
    ~HeadlessSway() { stop(); }
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    static bool installed()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("grim")).isEmpty();
    }

    // Starts it once; true when it answers and shows a picture.
    bool start()
    {
        // socket_ is set only at the end of a successful start, so after a failed one the whole
        // setup is tried again.
        if (!socket_.isEmpty())
            return true;
        // sway refuses to run as root: as root, it runs as nobody, which must
        // then be able to read the pictures and write its runtime directory.
        const bool root = geteuid() == 0;
        // Needed only as root; for another user the pointer may be null and is not used.
        const passwd* nobody = getpwnam("nobody");
        if (root && !nobody)
            return false;
        // Others need execute on the directory to pass through it to sway-run and read to get at
        // sway.cfg.
        QFile::setPermissions(dir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther);
        runtime_ = dir_ + QStringLiteral("/sway-run");
        const QString cwd = dir_ + QStringLiteral("/sway-cwd");
        QDir().mkpath(runtime_);
        QDir().mkpath(cwd);
        // A runtime directory must be open to its owner alone, so as root it has to be handed to
        // nobody below, or sway would be shut out of it.
        QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // In Qt's permission flags each hex digit is one class of user and 7 is read, write and
        // execute. This directory is not handed over, so nobody writes here by the rights of
        // others.
        QFile::setPermissions(cwd, QFileDevice::Permissions(0x7777));
        if (root &&
            chown(QFile::encodeName(runtime_).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
            return false;
        const QString config = dir_ + QStringLiteral("/sway.cfg");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("output * bg #112233 solid_color\n") <= 0)
            return false;
        // Closing flushes Qt's buffer; sway could otherwise read an empty configuration.
        file.close();

        // Built from nothing rather than from the system's environment, so that a DISPLAY or
        // WAYLAND_DISPLAY of the surrounding session does not reach sway.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), cwd);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        sway_.setProcessEnvironment(env);
        sway_.setWorkingDirectory(cwd);
        sway_.setStandardOutputFile(log());
        sway_.setStandardErrorFile(log());
        const QStringList command = {QStringLiteral("sway"), QStringLiteral("-c"), config};
        // setpriv changes user and groups and then becomes the command itself, so sway_ is sway's
        // own process and stop() signals the right one.
        if (root)
            sway_.start(QStringLiteral("setpriv"),
                        QStringList{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                    QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                                    QStringLiteral("--clear-groups")} +
                            command);
        else
            sway_.start(command.first(), command.mid(1));
        if (!sway_.waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        // Gives up early if sway exits. A single round may spend up to 10 seconds in grim, so the
        // wait can run past the 20.
        while (clock.elapsed() < 20000 && sway_.state() == QProcess::Running) {
            // Sockets are neither files nor directories to QDir; without the System filter they
            // are not listed.
            const QStringList sockets = QDir(runtime_).entryList(
                {QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            // The IPC socket may exist before there is an output to show, hence the trial picture
            // as well.
            if (!sockets.isEmpty() && !screen().isNull()) {
                socket_ = runtime_ + u'/' + sockets.constFirst();
                return true;
            }
            QTest::qWait(100);
        }
        return false;
    }

    void stop()
    {
        if (sway_.state() != QProcess::NotRunning) {
            // A polite end first; kill only after 5 seconds. The wait after it collects the
            // process in either case.
            sway_.terminate();
            if (!sway_.waitForFinished(5000))
                sway_.kill();
            sway_.waitForFinished();
        }
        socket_.clear();
    }

    // What SWAYSOCK names.
    QString socket() const { return socket_; }
    QString log() const { return dir_ + QStringLiteral("/sway.log"); }
    // The Wayland socket by its full path: a client may keep a runtime
    // directory of its own.
    QString display() const
    {
        const QString name = waylandName();
        return name.isEmpty() ? QString() : runtime_ + u'/' + name;
    }

    // What sway shows, as grim takes it from the compositor.
    QImage screen(const QString& output = {}) const
    {
        const QString name = waylandName();
        if (name.isEmpty())
            return {};
        // Unlike sway, grim keeps the test's own environment and has just the two entries that
        // lead to this compositor replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), name);
        QProcess grim;
        grim.setProcessEnvironment(env);
        QStringList arguments = {QStringLiteral("-t"), QStringLiteral("png")};
        if (!output.isEmpty())
            arguments << QStringLiteral("-o") << output;
        // The dash sends the picture to standard output, so no file is needed.
        grim.start(QStringLiteral("grim"), arguments << QStringLiteral("-"));
        if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
            return {};
        // One fixed format whatever kind of PNG grim writes. Data that cannot be decoded gives a
        // null image, like the failures above.
        return QImage::fromData(grim.readAllStandardOutput(), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }

    // Returns what swaymsg printed, empty if it could not run; the exit code is not passed on, so
    // a caller has to read the reply.
    QString msg(const QStringList& command) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SWAYSOCK"), socket_);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("swaymsg"), command);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

private:
    QString waylandName() const
    {
        // The pattern keeps wayland-1 and drops a name such as wayland-1.lock. With no match,
        // value(0) is an empty string, which callers take as no display yet.
        const QStringList sockets =
            QDir(runtime_)
                .entryList({QStringLiteral("wayland-*")}, QDir::System)
                .filter(QRegularExpression(QStringLiteral("^wayland-\\d+$")));
        return sockets.value(0);
    }

    QString dir_;
    QString runtime_;
    QString socket_;
    QProcess sway_;
};
