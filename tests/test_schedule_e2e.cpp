// The real binary in tray mode on a private X server, its clock and timers
// sped up ten times by libfaketime, with the announcement as a new user has
// it (a clock with a 3-second lead): every change sets a new root pixmap,
// and xprop -spy reports each one as it happens. Exactly one change per due
// minute, none a second after another.

#include "desktop.h"
#include "e2e.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

namespace {

constexpr int Speed = 10;

// A change seen at t (the child's clock as measured here) stands for the
// one due at due: never early beyond the measure's roughness (the child's
// clock starts a little after this test's), but late by up to 15 s of the
// child's clock (1.5 s real) on a loaded machine.
bool AtItsTime(double t, double due)
{
    return t >= due - 1 && t <= due + 15;
}

struct Run {
    QString start;   // the child's clock at its start, UTC
    int lead = 3;    // MsgTime
    int every = 1;   // ChangeTime1
    int seconds = 0; // how long, on the child's clock
};

} // namespace

class TestScheduleE2e : public QObject {
    Q_OBJECT
    Desktop desktop;

    // The moments (on the child's clock, in seconds from its start) at which
    // the root pixmap was replaced.
    QList<double> changes(const Run& run)
    {
        ChildHome home;
        const QString work = home.filePath("pictures");
        QDir().mkpath(work);
        const QString a = makeBitmap(work + "/a.bmp", Qt::red, {320, 200});
        const QString b = makeBitmap(work + "/b.bmp", Qt::blue, {320, 200});
        const bool stored = home.writeStore(
            "[LX_ENV]\nLumavex=Win32\nIconMode=1\nStartMode=0\nTimeMode=0\nChangeTime1=" +
            QByteArray::number(run.every) + "\nMsgMode=1\nMsgString=1\nMsgTime=" +
            QByteArray::number(run.lead) + "\nTenmetuMode=1\nTmpDir=" + work.toUtf8() +
            "\n[LX_BMP]\nBMPFileName1=" + a.toUtf8() + "\nBMPFileName2=" + b.toUtf8() + "\n");
        if (!stored)
            return {-1};

        QProcess spy;
        spy.setProcessChannelMode(QProcess::MergedChannels);
        spy.start("xprop", {"-spy", "-root", "_XROOTPMAP_ID"});
        if (!spy.waitForStarted() || !spy.waitForReadyRead(5000))
            return {-2};
        spy.readAll(); // the value before the run

        QProcessEnvironment e =
            WithFakeTime(home.environment(), "@" + run.start + " x" + QString::number(Speed));
        e.insert("TZ", "UTC");
        e.insert("QT_QPA_PLATFORM", "xcb");
        e.remove("DBUS_SESSION_BUS_ADDRESS"); // the XEmbed tray
        QProcess app;
        QElapsedTimer clock;
        clock.start();
        if (!StartLumavex(app, e))
            return {-3};
        QList<double> at;
        while (clock.elapsed() < qint64(run.seconds) * 1000 / Speed) {
            if (spy.waitForReadyRead(50)) {
                const double when = double(clock.elapsed()) * Speed / 1000.0;
                for (const QByteArray& line : spy.readAll().split('\n'))
                    if (line.contains("_XROOTPMAP_ID"))
                        at << when;
            }
            if (app.state() != QProcess::Running)
                return {-4};
        }
        app.terminate();
        app.waitForFinished(10000);
        spy.kill();
        spy.waitForFinished();
        return at;
    }

private slots:
    void initTestCase() { QVERIFY(desktop.start()); }

    // Ten minutes every minute from 10:00:20: ten changes, a minute apart.
    void everyMinuteWithTheAnnouncement()
    {
        const QList<double> at = changes({"2026-03-01 10:00:20", 3, 1, 620});
        QByteArray seen;
        for (double t : at)
            seen += QByteArray::number(t, 'f', 1) + ' ';
        QVERIFY2(at.size() == 10, seen);
        // Each at its own minute: 40 s into the run and then 60 s apart.
        for (int i = 0; i < at.size(); ++i)
            QVERIFY2(AtItsTime(at[i], 40 + 60 * i), seen);
    }

    // Across midnight with a 5-second lead, every 5 minutes: the new day makes
    // the change due once.
    void midnightWithLeadFive()
    {
        const QList<double> at = changes({"2026-03-01 23:58:10", 5, 5, 170});
        QByteArray seen;
        for (double t : at)
            seen += QByteArray::number(t, 'f', 1) + ' ';
        QVERIFY2(at.size() == 1 && AtItsTime(at[0], 110), seen);
    }
};

QTEST_GUILESS_MAIN(TestScheduleE2e)
#include "test_schedule_e2e.moc"
