// The scheduler on its real timers and the real clock, sped up 60 times by
// faketime: about twelve minutes from 09:59:10 in some twelve seconds.
// Interval mode every 5 minutes with a 3-second lead: the changes come at
// 10:04:00 and 10:09:00 after three countdown ticks 950 ms apart.
//
// The test runs itself again under faketime; that child arms the scheduler,
// logs every tick with the deadline the scheduler then set, and prints the
// log, which the parent checks. The child counts the calls of the real
// ChangeWallpaper (an empty wallpaper list, so the desktop is left alone).
//
// At 60 times the pace a real millisecond of load is 60 ms here, so the
// checks judge what the scheduler asked for (intervals and deadlines) and the
// order of events, and allow any tick to come late but none to come early.

#include "announce.h"
#include "appstate.h"
#include "change.h"
#include "clock.h"
#include "scheduler.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

constexpr auto ChildVar = "LX_SCHEDULE_UNDER_FAKETIME";
const QString Start = QStringLiteral("2026-03-01 09:59:10");
const QString Format = QStringLiteral("HH:mm:ss.zzz");

// --- the child, under faketime -------------------------------------------

struct Watch {
    QStringList log;
    int changes = 0;
    int changesSeen = 0;
    qint16 countSeen = 0;
    QTimer* change = nullptr;
    QTimer* blink = nullptr;
    QDateTime tickRead; // the tick's one reading of the clock

    QString now() const { return QDateTime::currentDateTime().toString(Format); }

    QDateTime readClock()
    {
        const QDateTime t = QDateTime::currentDateTime();
        if (!tickRead.isValid())
            tickRead = t;
        return t;
    }

    // Connected after the scheduler's own slot, so it sees what the tick did.
    void afterChangeTick()
    {
        QString kind = QStringLiteral("-");
        if (changes != changesSeen)
            kind = QStringLiteral("X %1:%2").arg(App().LastHour).arg(App().LastMinute, 2, 10,
                                                                   QLatin1Char('0'));
        else if (App().AnnounceCount != countSeen)
            kind = QStringLiteral("C%1").arg(App().AnnounceCount);
        changesSeen = changes;
        countSeen = App().AnnounceCount;
        log << QStringLiteral("T %1 %2").arg(tickRead.toString(Format), kind);
        tickRead = QDateTime();
        logDeadlines();
        if (!blink) {
            blink = newTimer();
            if (blink)
                QObject::connect(blink, &QTimer::timeout, [this] {
                    // Reads no clock: stamped when its picture is drawn.
                    log << "B " + now();
                });
        }
    }

    // When each armed timer is due, from its own remaining time.
    void logDeadlines()
    {
        const QDateTime t = QDateTime::currentDateTime();
        if (change && change->isActive())
            log << QStringLiteral("N %1 %2").arg(t.addMSecs(change->remainingTime()).toString(Format))
                       .arg(change->interval());
        if (blink && blink->isActive())
            log << QStringLiteral("n %1 %2").arg(t.addMSecs(blink->remainingTime()).toString(Format))
                       .arg(blink->interval());
    }

    QTimer* newTimer() const
    {
        for (QTimer* t : qApp->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (t != change && t != blink)
                return t;
        return nullptr;
    }
};

// The offscreen platform cannot raise windows and says so at every show.
QtMessageHandler PreviousHandler = nullptr;
void DropRaiseWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!text.contains(QLatin1String("does not support raise()")))
        PreviousHandler(type, context, text);
}

int RunChild(int argc, char** argv)
{
    PreviousHandler = qInstallMessageHandler(DropRaiseWarning);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ResetAppState();
    AppState& a = App();
    a.TimeMode = 0;
    a.ChangeTime1 = 5;
    a.MsgMode = 1;
    a.MsgString = 1;
    a.MsgTime = 3;
    a.LeadSeconds = 3;
    a.AutoChange = true;
    a.BmpCount = 0;
    a.BmpIndex = -1;
    InstallSchedulerHooks();
    InstallAnnouncementHooks();
    // Shown once before the run: the first paint loads the fonts, which takes
    // long enough to matter when time runs 60 times faster.
    ShowAnnouncement(1);
    QCoreApplication::processEvents();
    HideAnnouncement();

    Watch w;
    SetClock([&w] { return w.readClock(); });
    SetChangeAction([&w] {
        ++w.changes;
        ChangeWallpaper();
    });
    const QDateTime start = QDateTime::currentDateTime();
    StampReferenceTime(start);

    // Arm 0.2 s into a second. Each tick comes a little late (a fraction of a
    // millisecond, but 60 times that here, more with sanitizers) and each
    // re-arm counts from the tick, so the checks drift later into their
    // second over the run.
    while (QDateTime::currentDateTime().time().msec() / 100 != 2)
        QThread::usleep(50);
    const QList<QTimer*> before = app.findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    ScheduleNextTick(timChange);
    for (QTimer* t : app.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (!before.contains(t))
            w.change = t;
    if (!w.change)
        return 2;
    QObject::connect(w.change, &QTimer::timeout, [&w] { w.afterChangeTick(); });
    // The clock the arming read, which its interval is worked out from.
    w.log << "A " + w.tickRead.toString(Format);
    w.log << QStringLiteral("R %1").arg(start.toString(QStringLiteral("HH:mm:00.000")));
    w.logDeadlines();
    w.tickRead = QDateTime();

    // Some twelve minutes from the reference (a slow start, with sanitizers,
    // can take a simulated minute).
    const QDateTime end = QDateTime(start.date(), QTime(start.time().hour(), start.time().minute()))
                              .addSecs(12 * 60);
    QTimer::singleShot(int(QDateTime::currentDateTime().msecsTo(end)), &app, &QApplication::quit);
    app.exec();
    UnloadAnnouncementWindow();
    for (const QString& line : std::as_const(w.log))
        printf("%s\n", qPrintable(line));
    return 0;
}

// --- the parent ----------------------------------------------------------

struct Entry {
    QChar what; // A armed, T change-timer tick, B blink tick, N/n their next deadlines
    QTime at;
    QString kind; // of a tick; the interval asked for, of a deadline
};

QList<Entry> Parse(const QString& out)
{
    QList<Entry> list;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        if (f.size() >= 2)
            list.append({f[0][0], QTime::fromString(f[1], Format), f.mid(2).join(u' ')});
    }
    return list;
}

// Deadlines are read from the timers in whole milliseconds of the sped-up
// clock; a tick within this of its deadline is on time.
constexpr int Slack = 30;

// The interval the timer must get after a tick (or the first arming) whose
// clock read t: 950 ms while counting down and after the change (an empty
// list does not re-arm); otherwise the wait to three countdown ticks before
// the full minute plus 100 ms, so that the change lands just after it: 60000
// ms when that is 0 or a check came up to half a second late (the next check
// is a minute on), and the last interval (950 ms) when it is more negative.
int ExpectedInterval(const QString& afterTick, const QTime& t, bool arming)
{
    if (afterTick != u'-')
        return 950;
    int v = 60000 - (1000 * t.second() + t.msec()) - 3 * 950 + 100;
    if (!arming && v < 0 && v > -500)
        v += 60000;
    return v > 0 ? v : v == 0 ? 60000 : 950;
}

QString Minute(const QTime& t)
{
    return QStringLiteral("%1:%2").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace

class TestScheduleRealtime : public QObject {
    Q_OBJECT
private slots:
    void changesComeAtTheMinutes();
};

void TestScheduleRealtime::changesComeAtTheMinutes()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildVar), QStringLiteral("1"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // faketime must speed up the monotonic clock too, or the timers would
    // run at the real pace.
    env.remove(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"));
    // faketime comes in by LD_PRELOAD, ahead of a sanitizer runtime.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + u':') +
                   QStringLiteral("verify_asan_link_order=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("faketime"),
                {QStringLiteral("-f"), "@" + Start + " x60", QCoreApplication::applicationFilePath()});
    QVERIFY2(child.waitForStarted(), "faketime is needed");
    QVERIFY(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    QCOMPARE(child.exitCode(), 0);
    const QByteArray all = out.toLocal8Bit();
    QList<Entry> log = Parse(out);
    QVERIFY2(log.size() > 3 && log[0].what == u'A' && log[1].what == u'R', all);
    // The reference is the minute the child took as its start.
    const QTime reference = log[1].at;

    QStringList events;            // what the ticks did, in order
    QSet<QString> waitedMinutes;   // minutes with a check asked for at second 57
    QTime changeDue, blinkDue;     // the deadlines now pending
    QString afterTick = QStringLiteral("-"); // what the last tick did
    QTime lastRead = log[0].at;    // the clock the last tick (or the arming) read
    bool ticked = false;
    for (const Entry& e : std::as_const(log)) {
        const QByteArray where = e.at.toString(Format).toLatin1() + "\n" + all;
        switch (e.what.unicode()) {
        case u'N':
            QVERIFY2(e.kind.toInt() == ExpectedInterval(afterTick, lastRead, !ticked), where);
            if (afterTick == u'-' && e.at.second() == 57)
                waitedMinutes.insert(Minute(e.at));
            changeDue = e.at;
            break;
        case u'n':
            QVERIFY2(e.kind == QLatin1String("500"), where);
            blinkDue = e.at;
            break;
        case u'T':
            QVERIFY2(changeDue.isValid() && changeDue.msecsTo(e.at) >= -Slack, "early tick at " + where);
            changeDue = QTime();
            afterTick = e.kind;
            lastRead = e.at;
            ticked = true;
            if (e.kind != u'-')
                events << e.kind;
            if (e.kind.startsWith(u'X')) {
                // Never before the minute it stands for.
                const QTime minute = QTime::fromString(e.kind.mid(2), QStringLiteral("H:mm"));
                QVERIFY2(minute.isValid() && minute.msecsTo(e.at) >= -Slack, where);
            }
            break;
        case u'B':
            QVERIFY2(blinkDue.isValid() && blinkDue.msecsTo(e.at) >= -Slack, "early blink at " + where);
            blinkDue = QTime();
            break;
        }
    }
    // Two changes at their minutes, each after a countdown of up to three
    // ticks; a late tick that lands at second 0 changes at once.
    const QString first = Minute(reference.addSecs(5 * 60)), second = Minute(reference.addSecs(10 * 60));
    const QString got = events.join(u' ');
    static const QRegularExpression shape(QStringLiteral("^C1( C2( C3)?)? X (\\S+) C1( C2( C3)?)? X (\\S+)$"));
    const QRegularExpressionMatch m = shape.match(got);
    QVERIFY2(m.hasMatch() && m.captured(3) == first && m.captured(6) == second, qPrintable(got + u'\n' + out));
    // Waiting, it asks for a check in each minute's last seconds.
    for (int k = 0; k < 12; ++k)
        QVERIFY2(waitedMinutes.contains(Minute(reference.addSecs(k * 60))), qPrintable(QString::number(k) + u'\n' + out));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(ChildVar))
        return RunChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestScheduleRealtime t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_schedule_realtime.moc"
