// A second start of the real lumavex binary while one runs, on a private X
// server with openbox and trayer and a private session bus: after its
// refusal is answered, the running instance's window comes forward, normal
// and visible, whether it waited behind the tray icon or minimised; a
// refused /s brings nothing forward. Either way the schedule goes on.

#include "desktop.h"
#include "privatebus.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {

// The mapped windows of a process.
QStringList Shown(qint64 pid)
{
    return Windows({"--onlyvisible", "--pid", QString::number(pid)});
}

// The process's main window, mapped or not: the one titled "Lumavex!".
QString MainWindowOf(qint64 pid)
{
    const QStringList named = Windows({"--name", "^Lumavex!$"});
    for (const QString& w : Windows({"--pid", QString::number(pid)}))
        if (named.contains(w))
            return w;
    return {};
}

// The main window is mapped, in the normal state.
bool NormalMainWindow(qint64 pid)
{
    const QString main = MainWindowOf(pid);
    return !main.isEmpty() && Shown(pid).contains(main) && WmState(main).contains("Normal");
}

} // namespace

class TestSecondStart : public QObject {
    Q_OBJECT
    Desktop desktop;
    ChildHome home;
    PrivateBus bus;
    QProcess app;

    // fast: the clock and the timers run ten times as fast.
    void start(QProcess& p, const QStringList& args = {}, bool fast = false)
    {
        QProcessEnvironment e = home.environment();
        e.insert("QT_QPA_PLATFORM", "xcb");
        // No StatusNotifierItem host on this bus: the icon goes into trayer.
        e.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        if (fast)
            e = WithFakeTime(e, "+0 x10");
        QVERIFY(StartLumavex(p, e, args, home.filePath("work")));
    }
    // Two changes, each seen as the desktop's colour changing.
    static bool scheduleRuns()
    {
        for (int change = 0; change < 2; ++change) {
            const QString before = RootColour();
            if (!QTest::qWaitFor([&] { return RootColour() != before; }, 30000))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(desktop.start(), "cannot start Xvfb, openbox and trayer");
        QVERIFY(bus.start());
        QDir().mkpath(home.filePath("work"));
    }
    void cleanup()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    }
    void bringsTheRunningWindowForward_data();
    void bringsTheRunningWindowForward();
};

void TestSecondStart::bringsTheRunningWindowForward_data()
{
    QTest::addColumn<int>("iconMode");
    QTest::addColumn<QString>("launch");
    QTest::newRow("behind the tray icon") << 1 << "";
    QTest::newRow("minimised on the taskbar") << 0 << "";
    // A script's /s: refused, and the window stays where it is.
    QTest::newRow("/s, behind the tray icon") << 1 << "/s";
    QTest::newRow("/s, minimised on the taskbar") << 0 << "/s";
}

void TestSecondStart::bringsTheRunningWindowForward()
{
    QFETCH(int, iconMode);
    QFETCH(QString, launch);
    const QString work = home.filePath("work");
    // Screen-filling pictures that take turns every minute.
    const QString a = makeBitmap(work + "/first.bmp", Qt::red, {1100, 800});
    const QString b = makeBitmap(work + "/second.bmp", Qt::blue, {1100, 800});
    QVERIFY(home.writeStore(
                      "[LX_ENV]\nLumavex=Win32\nIconMode=" + QByteArray::number(iconMode) +
                          "\nMsgMode=0\nStartMode=0\nTimeMode=0\nChangeTime1=1\nTmpDir=" +
                          work.toUtf8() + "\n[LX_BMP]\nBMPFileName1=" + a.toUtf8() +
                          "\nBMPFileName2=" + b.toUtf8() + "\nBMPFileDir=" + work.toUtf8() +
                          "\n"));
    start(app, {}, true);
    // Lists are stored: the window waits, behind the docked icon or minimised.
    if (iconMode == 1)
        QTRY_VERIFY_WITH_TIMEOUT(
            Out("xwininfo", {"-root", "-tree"}).contains("\"lumavex\": (\"lumavex\""), 15000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(WmState(MainWindowOf(app.processId())).contains("Iconic"),
                                 15000);
    QTest::qWait(500);
    QVERIFY(!NormalMainWindow(app.processId()));

    QProcess second;
    start(second, launch.isEmpty() ? QStringList() : QStringList{launch});
    QStringList box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = Shown(second.processId())).isEmpty(), 15000);
    QVERIFY(!NormalMainWindow(app.processId())); // not before the refusal is answered
    // Pressed where the focus is, again if the key was lost as the box mapped.
    QVERIFY(AnswerUntilGone(box.constLast(), "Return", "^Lumavex!$"));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    if (launch.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(NormalMainWindow(app.processId()), 10000);
    } else {
        QTest::qWait(2000);
        QVERIFY(!NormalMainWindow(app.processId()));
    }
    // Brought forward on request is no restore of the user's.
    QVERIFY2(scheduleRuns(), "the scheduled changes stopped");
    QVERIFY(app.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSecondStart)
#include "test_secondstart.moc"
