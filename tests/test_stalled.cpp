// Desktop services that are stopped or never answer: each wallpaper setting
// fails, and in time. Real services where they run here (dconf-service and
// xfconfd on a private session bus, stopped with SIGSTOP; the real swaymsg
// against a socket that never answers; the real pcmanfm-qt client). Plasma
// cannot run here and a hanging swaymsg cannot be made: a D-Bus name owned by
// a stand-in that never replies, and a script that sleeps, stand in for them.

#include "desktopcall.h"
#include "e2e.h"
#include "lzh_writer.h"
#include "privatebus.h"
#include "testfiles.h"
#include "xvfb.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString Helper = QStringLiteral(LX_BIN_DIR "/tests/helper_setwall");

// The bound of a call is about five seconds; the helper's own start and the
// picture's decoding come on top, slow on a loaded machine. A setting that
// takes twenty waited for the service (its own limit is 25 s).
constexpr qint64 HangGuardMs = 20000;

// The watcher of a notification area with a host, on the bus.
class TrayWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ registered)
public:
    bool registered() const { return true; }
};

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
    QString output; // of the helper: "1 <backend>" or "0 <backend>"
    QString errors;
    int code = -1; // -1: crashed, or killed when it did not end
    qint64 ms = 0;
};

Outcome Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // The event loop runs meanwhile: stand-ins on this process's bus
    // connection take their calls from it.
    QSignalSpy finished(&process, &QProcess::finished);
    if (!finished.wait(90000)) {
        process.kill();
        process.waitForFinished();
    }
    Outcome got { QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
        QString::fromUtf8(process.readAllStandardError()), -1, clock.elapsed() };
    if (process.exitStatus() == QProcess::NormalExit)
        got.code = process.exitCode();
    else
        got.output += QStringLiteral(" (crashed)");
    return got;
}

Outcome RunHelper(const QStringList& arguments, const QProcessEnvironment& env)
{
    return Run(Helper, arguments, env);
}

// A launch of the program without any display.
Outcome RunHeadless(const QStringList& arguments, QProcessEnvironment env)
{
    return Run(QStringLiteral(LX_LUMAVEX), arguments, WithoutDisplay(env));
}

// Empty when setting a picture and removing it both fail for want of an
// answer, before the hang guard.
QString FailsInTime(const QString& picture, const QProcessEnvironment& env, const QString& backend)
{
    for (const QStringList& arguments : { QStringList { QStringLiteral("set"), picture }, QStringList { QStringLiteral("clear") } }) {
        const Outcome got = RunHelper(arguments, env);
        if (got.output != QStringLiteral("0 %1 (no answer)").arg(backend) || got.ms >= HangGuardMs)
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

// A socket address; a name starting with "@" is in the abstract namespace,
// as the X library looks for a local server there first.
struct Address {
    sockaddr_un un {};
    socklen_t size = 0;

    explicit Address(const QString& name)
    {
        QByteArray bytes = QFile::encodeName(name);
        if (bytes.startsWith('@'))
            bytes[0] = '\0';
        un.sun_family = AF_UNIX;
        const size_t used = qMin(size_t(bytes.size()), sizeof(un.sun_path) - 1);
        std::memcpy(un.sun_path, bytes.constData(), used);
        size = socklen_t(offsetof(sockaddr_un, sun_path) + used);
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&un); }
};

// A socket that listens at name and never accepts; -1 when it cannot be made.
int Listening(const QString& name, int backlog)
{
    const Address address(name);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, address.get(), address.size) == 0 && listen(fd, backlog) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// An X server that takes connections and never answers, at a display number
// of its own (the first one free from here); its socket goes into fds.
// Empty when none could be made.
QString SilentXServer(QList<int>& fds)
{
    int number = 7300 + int(getpid() % 500);
    int fd = -1;
    while (fd < 0 && number < 8000)
        fd = Listening(QStringLiteral("@/tmp/.X11-unix/X%1").arg(++number), 8);
    if (fd < 0)
        return {};
    fds << fd;
    return QStringLiteral(":%1").arg(number);
}

// Closes the sockets of a test when it ends.
auto Closed(QList<int>& fds)
{
    return qScopeGuard([&fds] {
        for (const int fd : std::as_const(fds))
            close(fd);
    });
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

    void stoppedServiceFailsInTime_data();
    void stoppedServiceFailsInTime();
    void plasmaNeverAnswering();
    void lxqtDesktopNeverAnswering();
    void swaySocketNeverAnswering();
    void swaymsgHanging_data();
    void swaymsgHanging();
    void swaymsgAnsweringLateKeepsEntryAndCopy();
    void endedToolIsCalledAgain();
    void toolEndTellsResult_data();
    void toolEndTellsResult();
    void changeOnceEndsInTime_data();
    void changeOnceEndsInTime();
    void stalledDisplayEndsTheStart_data();
    void stalledDisplayEndsTheStart();
    void silentXServerEndsEveryLaunch_data();
    void silentXServerEndsEveryLaunch();
    void stoppedSessionBusIsNoBus_data();
    void stoppedSessionBusIsNoBus();
    void tooFewDescriptorsFailOnlyTheChange();
    void oneRoundSharesOneBound();
    void trayWatcherNeverAnswering();

private:
    QProcessEnvironment env(const QString& desktop) const;
    QProcessEnvironment startedService();
    bool writeStore(const QString& entry = {}) const;
    QProcessEnvironment swayWithStandIn(const QByteArray& script) const;
    qint64 servicePid(const QString& name) const;
    QDBusConnection ownName(const QString& name, SilentService& service) const;

    QTemporaryDir tmp_;
    PrivateBus bus_;
    QString picture_;
};

void TestStalled::initTestCase()
{
    QVERIFY(QFileInfo(Helper).isExecutable());
    QDir(tmp_.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(tmp_.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    picture_ = makeBitmap(tmp_.filePath(QStringLiteral("picture.bmp")), Qt::darkCyan);
    // The services the bus starts keep their files under these folders.
    QVERIFY(bus_.start(env({})));
}

void TestStalled::cleanupTestCase()
{
    bus_.stop();
}

// The store of a "/s" launch: one entry in the list, the picture unless told.
bool TestStalled::writeStore(const QString& entry) const
{
    const QString config = tmp_.filePath(QStringLiteral("config"));
    return QDir().mkpath(config + QStringLiteral("/Lumavex"))
        && writeFile(config + QStringLiteral("/Lumavex/Lumavex.ini"),
            "[LX_ENV]\nLumavex=Win32\nMsgMode=0\nTmpDir=" + tmp_.path().toUtf8() + "\n[LX_BMP]\nBMPFileName1="
                + (entry.isEmpty() ? picture_ : entry).toUtf8() + "\n");
}

// sway's environment with a stand-in swaymsg first on the PATH.
QProcessEnvironment TestStalled::swayWithStandIn(const QByteArray& script) const
{
    const QString bin = tmp_.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString tool = bin + QStringLiteral("/swaymsg");
    if (!writeFile(tool, script) || !QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    QProcessEnvironment sway = env({});
    sway.insert(QStringLiteral("SWAYSOCK"), tmp_.filePath(QStringLiteral("run/sway-ipc.none.sock")));
    sway.insert(QStringLiteral("PATH"), bin + u':' + sway.value(QStringLiteral("PATH")));
    return sway;
}

namespace {

// Whether the single-instance lock is free for the next start.
bool LockFree(const QProcessEnvironment& env)
{
    QProcess next;
    next.setProcessEnvironment(env);
    next.start(QStringLiteral(LX_BIN_DIR "/tests/helper_instance"), { QStringLiteral("once") });
    return next.waitForFinished(10000) && next.readAllStandardOutput().trimmed() == "free";
}

} // namespace

QProcessEnvironment TestStalled::env(const QString& desktop) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp_.filePath(QStringLiteral("config")));
    e.insert(QStringLiteral("XDG_CACHE_HOME"), tmp_.filePath(QStringLiteral("cache")));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp_.filePath(QStringLiteral("run")));
    e.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    e.remove(QStringLiteral("SWAYSOCK"));
    if (!bus_.address().isEmpty())
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    return e;
}

qint64 TestStalled::servicePid(const QString& name) const
{
    QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("probe"));
    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
    return pid.isValid() ? qint64(pid.value()) : 0;
}

QDBusConnection TestStalled::ownName(const QString& name, SilentService& service) const
{
    QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), name);
    bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath);
    bus.registerService(name);
    return bus;
}

namespace {

// The real services stopped here: the desktop, GSETTINGS_BACKEND, the
// service's bus name and the backend's name.
void StoppedServiceRows()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("gsettings");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("backend");
    QTest::newRow("GNOME, dconf-service stopped") << "GNOME" << "dconf" << "ca.desrt.dconf" << "gnome";
    QTest::newRow("Xfce, xfconfd stopped") << "XFCE" << "" << "org.xfce.Xfconf" << "xfce";
}

} // namespace

// The desktop's environment, with its service started by the bus and a
// backdrop for Xfce to change; an empty one when the service is not installed.
QProcessEnvironment TestStalled::startedService()
{
    QFETCH(QString, desktop);
    QFETCH(QString, gsettings);
    QFETCH(QString, service);
    QProcessEnvironment e = env(desktop);
    if (!gsettings.isEmpty())
        e.insert(QStringLiteral("GSETTINGS_BACKEND"), gsettings);
    if (service == u"ca.desrt.dconf") {
        if (!QFileInfo::exists(QStringLiteral("/usr/libexec/dconf-service")))
            return {};
        RunHelper({ QStringLiteral("clear") }, e);
    } else {
        QProcess query;
        query.setProcessEnvironment(e);
        query.start(QStringLiteral("xfconf-query"), { QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
            QStringLiteral("/backdrop/screen0/monitorVirtual-1/workspace0/last-image"), QStringLiteral("-n"), QStringLiteral("-t"),
            QStringLiteral("string"), QStringLiteral("-s"), QStringLiteral("/old.png") });
        if (!query.waitForFinished() || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
            return {};
    }
    return e;
}

void TestStalled::stoppedServiceFailsInTime_data()
{
    StoppedServiceRows();
}

void TestStalled::stoppedServiceFailsInTime()
{
    QFETCH(QString, service);
    QFETCH(QString, backend);
    const QProcessEnvironment e = startedService();
    if (e.isEmpty())
        QSKIP("the service is not installed");
    QCOMPARE(RunHelper({ QStringLiteral("set"), picture_ }, e).output, QStringLiteral("1 ") + backend);
    const qint64 pid = servicePid(service);
    QVERIFY(pid > 0);
    {
        const auto stopped = Stopped(pid);
        QCOMPARE(FailsInTime(picture_, e, backend), QString());
    }
    // Running again, it is used again.
    QCOMPARE(RunHelper({ QStringLiteral("set"), picture_ }, e).output, QStringLiteral("1 ") + backend);
}

void TestStalled::plasmaNeverAnswering()
{
    SilentService plasma;
    QDBusConnection bus = ownName(QStringLiteral("org.kde.plasmashell"), plasma);
    auto gone = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("org.kde.plasmashell")); });
    QCOMPARE(FailsInTime(picture_, env(QStringLiteral("KDE")), QStringLiteral("kde")), QString());
    QTRY_COMPARE(plasma.calls, 2); // the script was sent, and not answered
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
    QTRY_VERIFY(desktop.calls >= 2);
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

void TestStalled::swaymsgHanging_data()
{
    QTest::addColumn<QString>("launch"); // the program's argument; none: the helper
    QTest::addColumn<int>("runs"); // how often the stand-in is started
    QTest::newRow("setting and removal, each by itself") << "" << 2;
    // The desktop is not cleared behind a change that may still land.
    QTest::newRow("the whole change of /s") << "/s" << 1;
    QTest::newRow("a file launch") << "picture" << 1;
}

void TestStalled::swaymsgHanging()
{
    QFETCH(QString, launch);
    QFETCH(int, runs);
    const QString pids = tmp_.filePath(QStringLiteral("swaymsg.pids"));
    QFile::remove(pids);
    const QProcessEnvironment sway = swayWithStandIn("#!/bin/sh\necho $$ >> '" + pids.toUtf8() + "'\nexec sleep 600\n");
    QVERIFY(!sway.isEmpty());
    if (!launch.isEmpty()) {
        QVERIFY(writeStore());
        const Outcome got = RunHeadless({ launch == u"picture" ? picture_ : launch }, sway);
        QCOMPARE(got.code, 1); // the wallpaper did not change
        QVERIFY2(got.errors.contains(QStringLiteral("Lumavex!: デスクトップが応答しません。")), qPrintable(got.errors));
        QVERIFY2(!got.errors.contains(QStringLiteral("を開けません")), qPrintable(got.errors));
        QVERIFY2(got.ms < HangGuardMs, qPrintable(QString::number(got.ms)));
    } else {
        QCOMPARE(FailsInTime(picture_, sway, QStringLiteral("sway")), QString());
    }
    // A hanging tool goes with the program, it is not left behind.
    const QList<QByteArray> started = fileBytes(pids).trimmed().split('\n');
    QCOMPARE(started.size(), runs);
    for (const QByteArray& pid : started)
        QTRY_VERIFY_WITH_TIMEOUT(Ended(pid.toLongLong()), 15000);
}

void TestStalled::changeOnceEndsInTime_data()
{
    StoppedServiceRows();
}

// The whole change of a "/s" launch against a stopped service ends in time,
// says that the desktop did not answer and offers no removal.
void TestStalled::changeOnceEndsInTime()
{
    QFETCH(QString, service);
    QProcessEnvironment e = startedService();
    if (e.isEmpty())
        QSKIP("the service is not installed");
    const qint64 pid = servicePid(service);
    QVERIFY(pid > 0);
    QVERIFY(writeStore());
    // No display: the question is written out and answered No.
    const auto stopped = Stopped(pid);
    const Outcome got = RunHeadless({ QStringLiteral("/s") }, e);
    QCOMPARE(got.code, 1);
    QVERIFY2(got.errors.contains(QStringLiteral("Lumavex!: デスクトップが応答しません。")), qPrintable(got.errors));
    QVERIFY2(!got.errors.contains(QStringLiteral("を開けません")), qPrintable(got.errors));
    QVERIFY2(got.ms < HangGuardMs, qPrintable(QString::number(got.ms)));
}

// swaymsg answers after 8 s, past the bound, and sway reads the file named
// to it after that: the entry is not at fault and the copy it was handed
// must still be there. The stand-in's reading half outlives the stand-in,
// which goes with the program.
void TestStalled::swaymsgAnsweringLateKeepsEntryAndCopy()
{
    const QString seen = tmp_.filePath(QStringLiteral("swaymsg.seen"));
    QFile::remove(seen);
    // Its fifth argument is the picture's path ("--", "output", "*", "bg" come first).
    const QProcessEnvironment sway = swayWithStandIn("#!/bin/sh\n( sleep 8; if [ -s \"$5\" ]; then echo kept; else echo gone; fi > '"
        + seen.toUtf8() + "' ) &\nsleep 8\n");
    QVERIFY(!sway.isEmpty());
    // An archive: the extracted picture is deleted at the end, the desktop gets a kept copy.
    const QString archive = tmp_.filePath(QStringLiteral("late.lzh"));
    QVERIFY(lzhw::write(archive, { { "late.bmp", fileBytes(picture_) } }));
    QVERIFY(writeStore(archive));
    const Outcome got = RunHeadless({ QStringLiteral("/s") }, sway);
    QCOMPARE(got.code, 1);
    QVERIFY2(got.errors.contains(QStringLiteral("Lumavex!: デスクトップが応答しません。")), qPrintable(got.errors));
    QVERIFY2(got.errors.contains(QStringLiteral("リストはそのままです。")), qPrintable(got.errors));
    // No removal question, and the entry stays in the stored list.
    QVERIFY2(!got.errors.contains(QStringLiteral("を開けません")), qPrintable(got.errors));
    QVERIFY2(!got.errors.contains(QStringLiteral("削除しますか")), qPrintable(got.errors));
    const QSettings stored(tmp_.filePath(QStringLiteral("config/Lumavex/Lumavex.ini")), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("LX_BMP/BMPFileName1")).toString(), archive);
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(seen).trimmed(), QByteArray("kept"), 20000);
}

// A tool that ended after its call gave up is no longer busy: the next call
// of it runs, even after the event loop took the tool's end.
void TestStalled::endedToolIsCalledAgain()
{
    const QString bin = tmp_.filePath(QStringLiteral("late-bin"));
    const QString pid = tmp_.filePath(QStringLiteral("late.pid"));
    QDir().mkpath(bin);
    const QString tool = bin + QStringLiteral("/late-tool");
    QVERIFY(writeFile(tool, "#!/bin/sh\n[ \"$1\" = 0 ] || echo $$ > '" + pid.toUtf8() + "'\nsleep \"$1\"\n"));
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(RunDesktopTool(tool, { QStringLiteral("8") }), DesktopResult::NoAnswer);
    // While it runs, a call of the same tool would only queue behind it.
    QCOMPARE(RunDesktopTool(tool, { QStringLiteral("0") }), DesktopResult::NoAnswer);
    QTRY_VERIFY_WITH_TIMEOUT(Ended(fileBytes(pid).trimmed().toLongLong()), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(RunDesktopTool(tool, { QStringLiteral("0") }), DesktopResult::Done, 3000);
}

void TestStalled::stalledDisplayEndsTheStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("an X server that never answers") << "x11";
    QTest::newRow("a compositor whose queue of connections is full") << "wayland";
}

// The check for a display does not wait for it for good: the normal start
// ends as without one.
void TestStalled::stalledDisplayEndsTheStart()
{
    QFETCH(QString, kind);
    QProcessEnvironment e = WithoutDisplay(env({}));
    QList<int> fds;
    const auto closed = Closed(fds);
    if (kind == u"x11") {
        const QString display = SilentXServer(fds);
        QVERIFY(!display.isEmpty());
        e.insert(QStringLiteral("DISPLAY"), display);
    } else {
        const QString path = tmp_.filePath(QStringLiteral("run/wayland-full"));
        fds << Listening(path, 0);
        QVERIFY(fds.constFirst() >= 0);
        // Connections that wait until the queue takes no more.
        const Address address(path);
        for (bool in = true; in;) {
            fds << socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            QVERIFY(fds.constLast() >= 0);
            in = ::connect(fds.constLast(), address.get(), address.size) == 0;
        }
        e.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-full"));
    }
    const Outcome got = Run(QStringLiteral(LX_LUMAVEX), {}, e);
    QVERIFY2(got.ms < HangGuardMs, qPrintable(QString::number(got.ms)));
    QCOMPARE(got.code, 1);
    QVERIFY(got.errors.contains(QStringLiteral("Lumavex!: ディスプレイに接続できません。")));
}

void TestStalled::silentXServerEndsEveryLaunch_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("termAfterMs"); // when SIGTERM comes; 0: never
    const QStringList once { QStringLiteral("/s") };
    QTest::newRow("/s") << once << 0;
    QTest::newRow("a file") << QStringList { picture_ } << 0;
    QTest::newRow("/s, SIGTERM during the display check") << once << 1000;
    QTest::newRow("a file, SIGTERM during the display check") << QStringList { picture_ } << 1000;
    // The check has given up by then.
    QTest::newRow("/s, SIGTERM after the display check") << once << 6000;
}

// An X server that never answers is no display for the one-shot launches
// too: nothing of ours waits for it, a termination ends it, and the lock
// is not kept.
void TestStalled::silentXServerEndsEveryLaunch()
{
    QFETCH(QStringList, args);
    QFETCH(int, termAfterMs);
    QVERIFY(writeStore());
    QList<int> fds;
    const auto closed = Closed(fds);
    const QString display = SilentXServer(fds);
    QVERIFY(!display.isEmpty());
    QProcessEnvironment e = WithoutDisplay(env({}));
    e.insert(QStringLiteral("DISPLAY"), display);
    QProcess launch;
    QVERIFY(StartLumavex(launch, e, args));
    const auto ended = qScopeGuard([&launch] {
        launch.kill();
        launch.waitForFinished();
    });
    if (termAfterMs > 0) {
        // It may have ended by itself before.
        if (!launch.waitForFinished(termAfterMs)) {
            ::kill(pid_t(launch.processId()), SIGTERM);
            QVERIFY2(launch.waitForFinished(1000), "SIGTERM did not end it");
        }
    } else {
        QVERIFY2(launch.waitForFinished(10000), "still running after 10 s");
        QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
    }
    QVERIFY(LockFree(e));
}

void TestStalled::stoppedSessionBusIsNoBus_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("normal start: the main window comes up") << QStringList {};
    QTest::newRow("/s ends") << QStringList { QStringLiteral("/s") };
}

// A session bus that takes connections and never answers (a dbus-daemon
// stopped with SIGSTOP): the program runs without any bus.
void TestStalled::stoppedSessionBusIsNoBus()
{
    QFETCH(QStringList, args);
    PrivateXvfb xvfb(QStringLiteral("800x600x24"));
    QVERIFY(!xvfb.name().isEmpty());
    PrivateBus stoppedBus;
    QVERIFY(stoppedBus.start(env({})));
    QVERIFY(writeStore());
    QProcessEnvironment e = WithoutDisplay(env({}));
    e.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.name()));
    e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), stoppedBus.address());
    const auto stopped = Stopped(stoppedBus.pid());
    QProcess app;
    QVERIFY(StartLumavex(app, e, args));
    const auto ended = qScopeGuard([&app] {
        app.kill();
        app.waitForFinished();
    });
    if (args.isEmpty()) {
        QVERIFY2(WaitFor([&] { return !WindowsOf(app, xvfb.name()).isEmpty(); }, 10000), "no window after 10 s");
    } else {
        QVERIFY2(app.waitForFinished(10000), "still running after 10 s");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    }
}

// With hardly a descriptor free the change at start fails with its
// message, and the program still paints it and answers a termination.
void TestStalled::tooFewDescriptorsFailOnlyTheChange()
{
    // The sanitizers' own checks need descriptors (a pipe to test memory):
    // with none free they report errors of their own.
    if (fileBytes(QStringLiteral("/proc/self/maps")).contains("libasan"))
        QSKIP("a sanitizer build cannot run without a free descriptor");
    PrivateXvfb xvfb(QStringLiteral("800x600x24"));
    QVERIFY(!xvfb.name().isEmpty());
    QVERIFY(writeStore());
    QProcessEnvironment e = WithoutDisplay(env({}));
    e.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.name()));
    QProcess app;
    app.setChildProcessModifier([] {
        // Descriptors the test was handed (by CTest, say) would leak into
        // the program and change how far it gets.
        for (int fd = 3; fd < 1024; ++fd) {
            const int flags = fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC))
                close(fd);
        }
        const rlimit few { 12, 12 };
        setrlimit(RLIMIT_NOFILE, &few);
    });
    QVERIFY(StartLumavex(app, e));
    const auto ended = qScopeGuard([&app] {
        app.kill();
        app.waitForFinished();
    });
    // The main window is not shown yet: the box is the one window shown.
    QVERIFY2(WaitFor([&] { return !Visible(QStringLiteral("Lumavex!"), xvfb.name()).isEmpty(); }, 20000),
        app.readAllStandardError().constData());
    QTest::qWait(1000); // its first paint
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY2(app.waitForFinished(5000), "SIGTERM did not end it");
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
}

// In this process: a service that never answers spends the bound of the
// round, so the tool called after it is not waited for; a new round has its
// own bound, and the silent service, still not answering the first call, is
// not called again.
void TestStalled::oneRoundSharesOneBound()
{
    SilentService silent;
    QDBusConnection bus = ownName(QStringLiteral("org.example.Silent"), silent);
    auto gone = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("org.example.Silent")); });
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.example.Silent"), QStringLiteral("/"),
        QStringLiteral("org.example.Silent"), QStringLiteral("Answer"));
    QElapsedTimer clock;
    clock.start();
    {
        const DesktopCallRound round;
        QCOMPARE(ResultOf(CallDesktopService(call)), DesktopResult::NoAnswer);
        QCOMPARE(RunDesktopTool(QStringLiteral("true"), {}), DesktopResult::NoAnswer);
    }
    QVERIFY2(clock.elapsed() < HangGuardMs, qPrintable(QString::number(clock.elapsed())));
    {
        const DesktopCallRound round;
        QCOMPARE(RunDesktopTool(QStringLiteral("true"), {}), DesktopResult::Done);
        QCOMPARE(ResultOf(CallDesktopService(call)), DesktopResult::NoAnswer);
    }
    QVERIFY2(clock.elapsed() < HangGuardMs, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(silent.calls, 1); // the stand-in takes it from this event loop
}

// Whether the icon has a notification area is asked at start: a watcher that
// never answers counts as none, and in time.
void TestStalled::trayWatcherNeverAnswering()
{
    const QString tray = QStringLiteral(LX_BIN_DIR "/tests/helper_trayhost");
    QProcessEnvironment e = env({});
    e.remove(QStringLiteral("DISPLAY"));
    {
        TrayWatcher watcher;
        QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("watcher"));
        auto gone = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("watcher")); });
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        QCOMPARE(Run(tray, {}, e).output, QStringLiteral("1"));
    }
    SilentService silent;
    QDBusConnection bus = ownName(QStringLiteral("org.kde.StatusNotifierWatcher"), silent);
    auto gone = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("org.kde.StatusNotifierWatcher")); });
    const Outcome got = Run(tray, {}, e);
    QCOMPARE(got.output, QStringLiteral("0"));
    QVERIFY2(got.ms < HangGuardMs, qPrintable(QString::number(got.ms)));
    QTRY_COMPARE(silent.calls, 1);
}

void TestStalled::toolEndTellsResult_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<DesktopResult>("result");
    QTest::newRow("exits with 0") << QByteArray("#!/bin/sh\nexit 0\n") << DesktopResult::Done;
    QTest::newRow("exits with 1") << QByteArray("#!/bin/sh\necho refused >&2\nexit 1\n") << DesktopResult::Refused;
    QTest::newRow("cannot start") << QByteArray("#!/nonexistent/interpreter\n") << DesktopResult::Refused;
    QTest::newRow("gave up waiting for its desktop") << QByteArray("#!/bin/sh\necho 'no reply in time' >&2\nexit 1\n")
                                                     << DesktopResult::NoAnswer;
}

// How a tool ended, as its callers tell it apart.
void TestStalled::toolEndTellsResult()
{
    QFETCH(QByteArray, script);
    QFETCH(DesktopResult, result);
    const QString tool = tmp_.filePath(QStringLiteral("%1-tool").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(writeFile(tool, script));
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(RunDesktopTool(tool, {}, "no reply in time"), result);
}

QTEST_GUILESS_MAIN(TestStalled)
#include "test_stalled.moc"
