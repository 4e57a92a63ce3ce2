// A second start of the real lumavex binary while one runs, on a private X
// server with openbox and trayer and a private session bus: after its
// refusal is answered, the running instance's window comes forward, normal
// and visible, whether it waited behind the tray icon or minimised.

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

    void start(QProcess& p)
    {
        QProcessEnvironment e = home.environment();
        e.insert("QT_QPA_PLATFORM", "xcb");
        // No StatusNotifierItem host on this bus: the icon goes into trayer.
        e.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        QVERIFY(StartLumavex(p, e, {}, home.filePath("work")));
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
    QTest::newRow("behind the tray icon") << 1;
    QTest::newRow("minimised on the taskbar") << 0;
}

void TestSecondStart::bringsTheRunningWindowForward()
{
    QFETCH(int, iconMode);
    const QString work = home.filePath("work");
    const QString a = makeBitmap(work + "/first.bmp", Qt::red);
    QVERIFY(home.writeStore(
                      "[LX_ENV]\nLumavex=Win32\nIconMode=" + QByteArray::number(iconMode) +
                          "\nMsgMode=0\nStartMode=0\nTimeMode=0\nChangeTime1=60\nTmpDir=" +
                          work.toUtf8() + "\n[LX_BMP]\nBMPFileName1=" + a.toUtf8() +
                          "\nBMPFileDir=" + work.toUtf8() + "\n"));
    start(app);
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
    start(second);
    QStringList box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = Shown(second.processId())).isEmpty(), 15000);
    QVERIFY(!NormalMainWindow(app.processId())); // not before the refusal is answered
    // Pressed where the focus is, again if the key was lost as the box mapped.
    QVERIFY(AnswerUntilGone(box.constLast(), "Return", "^Lumavex!$"));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(NormalMainWindow(app.processId()), 10000);
    QVERIFY(app.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSecondStart)
#include "test_secondstart.moc"
