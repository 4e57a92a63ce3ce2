// Desktop services that are stopped or never answer: each wallpaper setting
// fails, and in time. Real services where they run here (dconf-service and
// xfconfd on a private session bus, stopped with SIGSTOP; the real swaymsg
// against a socket that never answers; the real pcmanfm-qt client). Plasma
// cannot run here and a hanging swaymsg cannot be made: a D-Bus name owned by
// a stand-in that never replies, and a script that sleeps, stand in for them.

#include "testfiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString Helper = QStringLiteral(LX_BIN_DIR "/tests/helper_setwall");

// The bound of a call is about five seconds; a setting that takes eight
// waited for the service.
constexpr qint64 HangGuardMs = 8000;

// Takes every call on every path of its name and never replies.
class SilentService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        ++calls;
        return message.type() == QDBusMessage::MethodCallMessage;
    }
    int calls = 0;
};

struct Outcome {
    QString output; // "1 <backend>" or "0 <backend>"
    qint64 ms = 0;
};

Outcome RunHelper(const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess helper;
    helper.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    helper.start(Helper, arguments);
    // The event loop runs meanwhile: stand-ins on this process's bus
    // connection take their calls from it.
    QSignalSpy finished(&helper, &QProcess::finished);
    if (!finished.wait(90000)) {
        helper.kill();
        helper.waitForFinished();
    }
    QString output = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    if (helper.exitStatus() != QProcess::NormalExit)
        output += QStringLiteral(" (crashed)");
    return { output, clock.elapsed() };
}

// Empty when setting a picture and removing it both fail before the hang guard.
QString FailsInTime(const QString& picture, const QProcessEnvironment& env, const QString& backend)
{
    for (const QStringList& arguments : { QStringList { QStringLiteral("set"), picture }, QStringList { QStringLiteral("clear") } }) {
        const Outcome got = RunHelper(arguments, env);
        if (got.output != QStringLiteral("0 ") + backend || got.ms >= HangGuardMs)
            return QStringLiteral("%1: \"%2\" after %3 ms").arg(arguments.constFirst(), got.output).arg(got.ms);
    }
    return {};
}

// Gone, or ended and waiting for its parent.
bool Ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// The test's paths fit in an address.
sockaddr_un Address(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), qMin(size_t(name.size()), sizeof(address.sun_path) - 1));
    return address;
}

// A socket that listens at path and never accepts; -1 when it cannot be made.
int Listening(const QString& path, int backlog)
{
    const sockaddr_un address = Address(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 && listen(fd, backlog) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Stops a process until the guard goes.
auto Stopped(qint64 pid)
{
    ::kill(pid_t(pid), SIGSTOP);
    return qScopeGuard([pid] { ::kill(pid_t(pid), SIGCONT); });
}

} // namespace

class TestStalled : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void gnomeWithDconfStopped();
    void xfceWithXfconfdStopped();
    void plasmaNeverAnswering();
    void lxqtDesktopNeverAnswering();
    void swaySocketNeverAnswering();
    void swaymsgHanging();
    void changeOnceEndsInTime_data();
    void changeOnceEndsInTime();
    void compositorTakingNoConnections();

private:
    QProcessEnvironment env(const QString& desktop) const;
    qint64 servicePid(const QString& name) const;
    QDBusConnection ownName(const QString& name, SilentService& service) const;

    QTemporaryDir tmp_;
    QProcess bus_;
    QString busAddress_;
    QString picture_;
};

void TestStalled::initTestCase()
{
    QVERIFY(QFileInfo(Helper).isExecutable());
    QDir(tmp_.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(tmp_.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    picture_ = makeBitmap(tmp_.filePath(QStringLiteral("picture.bmp")), Qt::darkCyan);
    // The services the bus starts keep their files under these folders.
    bus_.setProcessEnvironment(env({}));
    bus_.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    QVERIFY(bus_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(bus_.canReadLine(), 10000);
    busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
    QVERIFY(!busAddress_.isEmpty());
}

void TestStalled::cleanupTestCase()
{
    bus_.kill();
    bus_.waitForFinished();
}

QProcessEnvironment TestStalled::env(const QString& desktop) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp_.filePath(QStringLiteral("config")));
    e.insert(QStringLiteral("XDG_CACHE_HOME"), tmp_.filePath(QStringLiteral("cache")));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp_.filePath(QStringLiteral("run")));
    e.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    e.remove(QStringLiteral("SWAYSOCK"));
    if (!busAddress_.isEmpty())
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    return e;
}

qint64 TestStalled::servicePid(const QString& name) const
{
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, QStringLiteral("probe"));
    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
    return pid.isValid() ? qint64(pid.value()) : 0;
}

QDBusConnection TestStalled::ownName(const QString& name, SilentService& service) const
{
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, name);
    bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath);
    bus.registerService(name);
    return bus;
}

void TestStalled::gnomeWithDconfStopped()
{
    if (!QFileInfo::exists(QStringLiteral("/usr/libexec/dconf-service")))
        QSKIP("dconf-service is not installed");
    QProcessEnvironment gnome = env(QStringLiteral("GNOME"));
    gnome.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
    // The first setting starts the service.
    QCOMPARE(RunHelper({ QStringLiteral("set"), picture_ }, gnome).output, QStringLiteral("1 gnome"));
    const qint64 pid = servicePid(QStringLiteral("ca.desrt.dconf"));
    QVERIFY(pid > 0);
    {
        const auto stopped = Stopped(pid);
        QCOMPARE(FailsInTime(picture_, gnome, QStringLiteral("gnome")), QString());
    }
    QCOMPARE(RunHelper({ QStringLiteral("set"), picture_ }, gnome).output, QStringLiteral("1 gnome"));
}

void TestStalled::xfceWithXfconfdStopped()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xfconf-query")).isEmpty())
        QSKIP("xfconf is not installed");
    const QProcessEnvironment xfce = env(QStringLiteral("XFCE"));
    QProcess query;
    query.setProcessEnvironment(xfce);
    query.start(QStringLiteral("xfconf-query"), { QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
        QStringLiteral("/backdrop/screen0/monitorVirtual-1/workspace0/last-image"), QStringLiteral("-n"), QStringLiteral("-t"),
        QStringLiteral("string"), QStringLiteral("-s"), QStringLiteral("/old.png") });
    QVERIFY(query.waitForFinished() && query.exitCode() == 0);
    QCOMPARE(RunHelper({ QStringLiteral("set"), picture_ }, xfce).output, QStringLiteral("1 xfce"));
    const qint64 pid = servicePid(QStringLiteral("org.xfce.Xfconf"));
    QVERIFY(pid > 0);
    {
        const auto stopped = Stopped(pid);
        QCOMPARE(FailsInTime(picture_, xfce, QStringLiteral("xfce")), QString());
    }
    QCOMPARE(RunHelper({ QStringLiteral("set"), picture_ }, xfce).output, QStringLiteral("1 xfce"));
}

void TestStalled::plasmaNeverAnswering()
{
    SilentService plasma;
    QDBusConnection bus = ownName(QStringLiteral("org.kde.plasmashell"), plasma);
    auto gone = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("org.kde.plasmashell")); });
    QCOMPARE(FailsInTime(picture_, env(QStringLiteral("KDE")), QStringLiteral("kde")), QString());
    QCOMPARE(plasma.calls, 2); // the script was sent, and not answered
}

void TestStalled::lxqtDesktopNeverAnswering()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pcmanfm-qt")).isEmpty())
        QSKIP("pcmanfm-qt is not installed");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("pcmanfm-qt needs an X server in $DISPLAY");
    // The running desktop, as the real pcmanfm-qt client finds it.
    SilentService desktop;
    QDBusConnection bus = ownName(QStringLiteral("org.pcmanfm.PCManFM"), desktop);
    auto gone = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("org.pcmanfm.PCManFM")); });
    QCOMPARE(FailsInTime(picture_, env(QStringLiteral("LXQt")), QStringLiteral("lxqt")), QString());
    QVERIFY(desktop.calls >= 2);
}

void TestStalled::swaySocketNeverAnswering()
{
    if (QStandardPaths::findExecutable(QStringLiteral("swaymsg")).isEmpty())
        QSKIP("swaymsg is not installed");
    // Listens, so connections get through, and never reads or answers.
    const QString path = tmp_.filePath(QStringLiteral("run/sway-ipc.silent.sock"));
    const int silent = Listening(path, 8);
    QVERIFY(silent >= 0);
    auto closed = qScopeGuard([silent] { close(silent); });
    QProcessEnvironment sway = env({});
    sway.insert(QStringLiteral("SWAYSOCK"), path);
    QCOMPARE(FailsInTime(picture_, sway, QStringLiteral("sway")), QString());
}

void TestStalled::swaymsgHanging()
{
    const QString bin = tmp_.filePath(QStringLiteral("bin"));
    const QString pids = tmp_.filePath(QStringLiteral("swaymsg.pids"));
    QDir().mkpath(bin);
    QVERIFY(writeFile(bin + QStringLiteral("/swaymsg"), "#!/bin/sh\necho $$ >> '" + pids.toUtf8() + "'\nexec sleep 600\n"));
    QFile::setPermissions(bin + QStringLiteral("/swaymsg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment sway = env({});
    sway.insert(QStringLiteral("SWAYSOCK"), tmp_.filePath(QStringLiteral("run/sway-ipc.none.sock")));
    sway.insert(QStringLiteral("PATH"), bin + u':' + sway.value(QStringLiteral("PATH")));
    QCOMPARE(FailsInTime(picture_, sway, QStringLiteral("sway")), QString());
    // Each hanging tool was ended, not left behind.
    const QList<QByteArray> started = fileBytes(pids).trimmed().split('\n');
    QCOMPARE(started.size(), 2);
    for (const QByteArray& pid : started)
        QTRY_VERIFY_WITH_TIMEOUT(Ended(pid.toLongLong()), 5000);
}

void TestStalled::changeOnceEndsInTime_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("backend"); // GSETTINGS_BACKEND
    QTest::addColumn<QString>("service"); // stopped during the change
    QTest::newRow("GNOME, dconf-service stopped") << "GNOME" << "dconf" << "ca.desrt.dconf";
    QTest::newRow("Xfce, xfconfd stopped") << "XFCE" << "" << "org.xfce.Xfconf";
}

// The whole change of a "/s" launch: the picture, which fails, and the
// removal that follows the failure, which does not wait for the same
// stopped service again.
void TestStalled::changeOnceEndsInTime()
{
    QFETCH(QString, desktop);
    QFETCH(QString, backend);
    QFETCH(QString, service);
    if (service == u"ca.desrt.dconf" && !QFileInfo::exists(QStringLiteral("/usr/libexec/dconf-service")))
        QSKIP("dconf-service is not installed");
    if (service == u"org.xfce.Xfconf" && QStandardPaths::findExecutable(QStringLiteral("xfconf-query")).isEmpty())
        QSKIP("xfconf is not installed");
    QProcessEnvironment e = env(desktop);
    if (!backend.isEmpty())
        e.insert(QStringLiteral("GSETTINGS_BACKEND"), backend);
    // Started by a setting that works.
    RunHelper({ QStringLiteral("clear") }, e);
    const qint64 pid = servicePid(service);
    QVERIFY(pid > 0);
    const QString config = tmp_.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/Lumavex"));
    QVERIFY(writeFile(config + QStringLiteral("/Lumavex/Lumavex.ini"),
        "[LX_ENV]\nLumavex=Win32\nMsgMode=0\nTmpDir=" + tmp_.path().toUtf8() + "\n[LX_BMP]\nBMPFileName1="
            + picture_.toUtf8() + "\n"));
    // No display: the question is written out and answered No.
    e.remove(QStringLiteral("DISPLAY"));
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const auto stopped = Stopped(pid);
    QProcess launch;
    launch.setProcessEnvironment(e);
    QElapsedTimer clock;
    clock.start();
    launch.start(QStringLiteral(LX_LUMAVEX), { QStringLiteral("/s") });
    QVERIFY(launch.waitForFinished(90000));
    const qint64 ms = clock.elapsed();
    QCOMPARE(launch.exitCode(), 0);
    const QString err = QString::fromUtf8(launch.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("picture.bmp を開けません。")), qPrintable(err));
    QVERIFY2(ms < HangGuardMs, qPrintable(QString::number(ms)));
}

// A compositor whose queue of connections is full: the check for a display
// does not wait for it for good, and the normal start ends as without one.
void TestStalled::compositorTakingNoConnections()
{
    const QString path = tmp_.filePath(QStringLiteral("run/wayland-full"));
    const int full = Listening(path, 0);
    QVERIFY(full >= 0);
    QList<int> fds { full };
    auto closed = qScopeGuard([&fds] {
        for (const int fd : std::as_const(fds))
            close(fd);
    });
    // Connections that wait until the queue takes no more.
    bool in = true;
    while (in) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        QVERIFY(fd >= 0);
        fds << fd;
        const sockaddr_un address = Address(path);
        in = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    QProcessEnvironment e = env({});
    e.remove(QStringLiteral("DISPLAY"));
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    e.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-full"));
    QProcess launch;
    launch.setProcessEnvironment(e);
    QElapsedTimer clock;
    clock.start();
    launch.start(QStringLiteral(LX_LUMAVEX), QStringList {});
    const bool ended = launch.waitForFinished(30000);
    if (!ended) {
        launch.kill();
        launch.waitForFinished();
    }
    QVERIFY2(ended && clock.elapsed() < HangGuardMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(launch.exitCode(), 1);
    QVERIFY(QString::fromUtf8(launch.readAllStandardError()).contains(QStringLiteral("Lumavex!: ディスプレイに接続できません。")));
}

QTEST_GUILESS_MAIN(TestStalled)
#include "test_stalled.moc"
