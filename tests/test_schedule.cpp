// The change scheduler, driven tick by tick on a simulated clock. The real
// timers are armed as usual but the test fires them itself at the moments
// their intervals give, so every tick happens at an exact time.
//
// A due change calls a recorder standing in for the wallpaper change (it
// would set the real desktop); it does what the change does around the
// scheduler: "Now Loading" when no countdown ran, hide the announcement,
// re-arm when timChange is enabled. The empty-list case runs the real
// ChangeWallpaper inside the recorder.
//
// Log lines: "hh:mm:ss.zzz kind interval text"; kind - not due, Cn countdown
// tick n, X change, b blink-off; interval is timChange's after the tick;
// text is what the announcement shows (at the change: while it is made).

#include "announce.h"
#include "appstate.h"
#include "change.h"
#include "clock.h"
#include "hooks.h"
#include "scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QTimeZone>
#include <QtTest>

namespace {

// The text must carry milliseconds: anything that doesn't match the format exactly gives an
// invalid QDateTime. The result is in the machine's local zone; clockChanges relabels it before
// use.
QDateTime At(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString Shown()
{
    // The loaded test comes first, so frmLoading() isn't called here while there is no window. A
    // hidden announcement reads as an empty text, which leaves a trailing blank in the log line.
    if (!AnnouncementLoaded() || !frmLoading().isVisible())
        return {};
    return frmLoading().lblText->text();
}

// Replays the timers without an event loop. It remembers when each timer last began counting,
// jumps the clock to the nearer due time and calls that timer's tick. begin() hands out callbacks
// that hold this object's address, so a Sim must stay where it is, and alive, for as long as the
// scheduler may call them.
struct Sim {
    QDateTime now;
    QDateTime changeStart, blinkStart;
    // The last seen generation of each timer; a different value means the timer has started a new
    // count since.
    unsigned changeGen = 0, blinkGen = 0;
    QStringList log;
    int changes = 0;
    QString shownAtChange;
    bool mainEnabled = true;
    bool realChange = false;

    void begin(const QDateTime& armAt)
    {
        // The clock has to stand at armAt before ScheduleNextTick runs, because the first interval
        // is worked out from the time it reads.
        now = armAt;
        SetClock([this] { return now; });
        SetChangeAction([this] { change(); });
        Hooks().setMainWindowEnabled = [this](bool on) { mainEnabled = on; };
        ScheduleNextTick(timChange);
        noteRestarts();
    }

    void change()
    {
        // step() compares this count before and after a tick to tell a change from a mere check.
        ++changes;
        if (realChange) {
            // Read before the call, since ChangeWallpaper may alter what the announcement shows.
            shownAtChange = Shown();
            ChangeWallpaper();
            return;
        }
        const AppState& a = App();
        // "Now Loading" is left out when a countdown brought the change here. With lead 3 and a
        // count of 3 the clock stays up; with lead 3 and a count of 0, as for a tick at second 0,
        // the text is shown.
        if (a.MsgMode == 1 && !(a.LeadSeconds != 0 && a.AnnounceCount != 0))
            CallHook(Hooks().showAnnouncement, 1);
        // Has to be read between show and hide: earlier it would miss "Now Loading", later it
        // would be empty.
        shownAtChange = Shown();
        if (a.MsgMode == 1)
            CallHook(Hooks().hideAnnouncement);
        // The re-arm replaces the 950 ms countdown interval with the wait for the next check,
        // 57150 ms after a change at 10:05:00.100 with lead 3.
        if (CallHook(Hooks().changeTimerEnabled))
            CallHook(Hooks().scheduleNextTick);
    }

    // Must run after whatever may have restarted a timer. The generation is compared and not the
    // interval, because setting the same interval again also begins a new count: 950 followed by
    // 950 would otherwise go unnoticed.
    void noteRestarts()
    {
        if (timChange.generation() != changeGen) {
            changeGen = timChange.generation();
            changeStart = now;
        }
        if (tim500.generation() != blinkGen) {
            blinkGen = tim500.generation();
            blinkStart = now;
        }
    }

    // Holds the first tick back until the given time, as after a suspend.
    void delayFirstTick(const QDateTime& at) { changeStart = at.addMSecs(-timChange.interval()); }

    // Fires the timer that is due next, if before the end; false when none is.
    bool step(const QDateTime& end)
    {
        // A stopped timer gets an invalid time, which the choice below treats as never due.
        const QDateTime dueChange =
            timChange.running() ? changeStart.addMSecs(timChange.interval()) : QDateTime();
        const QDateTime dueBlink =
            tim500.running() ? blinkStart.addMSecs(tim500.interval()) : QDateTime();
        // On a tie the blink goes first, and the change timer's tick follows in the next step at
        // the same moment.
        const bool blink = dueBlink.isValid() && (!dueChange.isValid() || dueBlink <= dueChange);
        const QDateTime due = blink ? dueBlink : dueChange;
        // A tick due exactly at the end still fires. workedTimeline relies on this when it stops
        // at 10:04:57.250 and expects the countdown to have begun.
        if (!due.isValid() || due > end)
            return false;
        // The clock moves before the tick is called, as the tick reads it. The start is moved
        // before the tick too, so that a restart made by the tick is recorded afterwards by
        // noteRestarts().
        now = due;
        // A repeating timer counts its next interval from this tick.
        (blink ? blinkStart : changeStart) = now;
        const QString at = now.toString(QStringLiteral("HH:mm:ss.zzz"));
        if (blink) {
            Tim500Tick();
            log << at + QStringLiteral(" b ") + Shown();
        } else {
            const int changesBefore = changes;
            // Taken before the tick: a countdown step shows up as a changed count, for example 0
            // to 1 for C1.
            const qint16 countBefore = App().AnnounceCount;
            TimChangeTick();
            QString kind = QStringLiteral("-"), text;
            // The change is tested first because it also puts the count back to 0, which would
            // otherwise be logged as "C0".
            if (changes != changesBefore) {
                kind = QStringLiteral("X");
                text = shownAtChange;
            } else if (App().AnnounceCount != countBefore) {
                // The number is the count after the tick, so the first countdown tick is C1.
                kind = QStringLiteral("C%1").arg(App().AnnounceCount);
                text = Shown();
            }
            // The interval is read after the tick, so it tells how the tick or the change re-armed
            // the timer. The text is filled in last, which keeps a percent sign in it from being
            // taken for a placeholder.
            log << QStringLiteral("%1 %2 %3 %4").arg(at, kind).arg(timChange.interval()).arg(text);
        }
        noteRestarts();
        return true;
    }

    void runUntil(const QDateTime& end)
    {
        // The clock stays at the last tick fired and doesn't move on to the end. A later call
        // therefore goes on with the same counts, and a test can alter the settings in between.
        while (step(end)) {
        }
    }
};

// Trailing blanks of lines without a text make the tables hard to read.
QStringList Trimmed(QStringList lines)
{
    for (QString& l : lines)
        l = l.trimmed();
    return lines;
}

void SetReference(const QDateTime& t)
{
    StampReferenceTime(t);
}

QString Reference()
{
    // The day is the day of the month, and the hour isn't padded: midnight on 1 April reads "1
    // 0:00".
    const AppState& a = App();
    return QStringLiteral("%1 %2:%3").arg(a.LastDay).arg(a.LastHour).arg(a.LastMinute, 2, 10,
                                                                          QLatin1Char('0'));
}

// Announcement with a running clock and the given lead (0: "Now Loading").
void Announce(int lead)
{
    // The lead that moves the check forward is LeadSeconds. Without a lead it is 0 although
    // MsgTime is still 3, so the check comes just after the full minute.
    AppState& a = App();
    a.MsgMode = 1;
    a.MsgString = lead > 0 ? 1 : 0;
    a.MsgTime = qint16(lead > 0 ? lead : 3);
    a.LeadSeconds = qint16(lead);
}

} // namespace

// The offscreen platform cannot raise windows and says so at every show.
QtMessageHandler PreviousHandler = nullptr;
// A message handler is a plain function pointer and can't capture anything, so the handler to pass
// other messages on to is kept in a global.
void DropRaiseWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!text.contains(QLatin1String("does not support raise()")))
        PreviousHandler(type, context, text);
}

// Qt Test runs the private slots in this order. A slot ending in _data fills the table for the
// test of the same name, and init() and cleanup() run around each row, so no row starts with
// another's scheduler state.
class TestSchedule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PreviousHandler = qInstallMessageHandler(DropRaiseWarning); }
    void init();
    void cleanup();
    void workedTimeline();
    void edgeCases_data();
    void edgeCases();
    void armingInterval_data();
    void armingInterval();
    void autoChangeBackOn();
    void clockChanges_data();
    void clockChanges();
    void tickRefusedWhileBusy();
    void hooksReachTheScheduler();
    void timerRules();
};

void TestSchedule::init()
{
    // State and scheduler are reset before the hooks are installed and the common settings made:
    // automatic changes on and a list of one wallpaper. Each test then sets just what differs.
    ResetAppState();
    ResetScheduler();
    InstallSchedulerHooks();
    InstallAnnouncementHooks();
    AppState& a = App();
    a.AutoChange = true;
    a.BmpCount = 1;
    a.BmpIndex = 0;
}

void TestSchedule::cleanup()
{
    ResetScheduler();
    // The hook may still hold the address of a Sim that ended with its test function. It is
    // cleared before HideAnnouncement, so that hiding can't write through it.
    Hooks().setMainWindowEnabled = nullptr;
    HideAnnouncement();
}

// Interval mode every 5 minutes, 3 s lead, reference 10:00, armed at
// 10:00:20.4; the blinking clock counts down and the change comes just after
// the full minute, at 10:05:00.1.
void TestSchedule::workedTimeline()
{
    AppState& a = App();
    a.TimeMode = 0;
    a.ChangeTime1 = 5;
    // With this set, the blink shows the time with blanks for colons, "10 04 57". The edge cases
    // leave it unset, and their blink lines keep the colons.
    a.TenmetuMode = 1;
    Announce(3);
    SetReference(At("2026-03-01 10:00:00.000"));

    Sim sim;
    sim.begin(At("2026-03-01 10:00:20.400"));
    // To the full minute it is 60000 - 20400 = 39600 ms; plus the 100 ms after it and minus three
    // countdown ticks of 950 ms, that gives 36850.
    QCOMPARE(timChange.interval(), 36850);
    QVERIFY(timChange.running());
    QVERIFY(!tim500.running());

    // Up to the first countdown tick: the main window is disabled from there on.
    sim.runUntil(At("2026-03-01 10:04:57.250"));
    QVERIFY(!sim.mainEnabled);
    QVERIFY(a.AnnounceActive);
    sim.runUntil(At("2026-03-01 10:05:59.000"));
    // The check at 10:04:57.250 looks ahead to 10:05, five minutes after the reference, and starts
    // the countdown. Three steps of 950 ms lead from there to 10:05:00.100, with a blink 500 ms
    // after each countdown tick. The change then waits 57150 ms, which puts the next check at
    // second 57.250 again.
    QCOMPARE(Trimmed(sim.log), QStringList({
                                   "10:00:57.250 - 60000",
                                   "10:01:57.250 - 60000",
                                   "10:02:57.250 - 60000",
                                   "10:03:57.250 - 60000",
                                   "10:04:57.250 C1 950 10:04:57",
                                   "10:04:57.750 b 10 04 57",
                                   "10:04:58.200 C2 950 10:04:58",
                                   "10:04:58.700 b 10 04 58",
                                   "10:04:59.150 C3 950 10:04:59",
                                   "10:04:59.650 b 10 04 59",
                                   "10:05:00.100 X 57150 10:05:00",
                                   "10:05:57.250 - 60000",
                               }));
    QCOMPARE(sim.changes, 1);
    // The reference is the minute in which the change was made, not 10:04, in which the countdown
    // began.
    QCOMPARE(Reference(), QStringLiteral("1 10:05"));
    QCOMPARE(a.AnnounceCount, 0);
    QVERIFY(!a.AnnounceActive);
    QVERIFY(sim.mainEnabled);
    QVERIFY(!frmLoading().isVisible());
    QVERIFY(!tim500.running());
}

void TestSchedule::edgeCases_data()
{
    // The values of each row below must follow in the order and with the types of these columns,
    // as QFETCH looks them up by name and type.
    QTest::addColumn<int>("timeMode");
    QTest::addColumn<int>("every");     // ChangeTime1
    QTest::addColumn<QString>("marks"); // ChangeTime2, minutes 0 15 30 45
    QTest::addColumn<int>("lead");
    QTest::addColumn<int>("iconMode");
    QTest::addColumn<bool>("autoChange");
    QTest::addColumn<int>("wallpapers");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("armAt");
    QTest::addColumn<QString>("firstTickAt"); // empty: when the interval says
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("referenceAfter");

    const QString d = QStringLiteral("2026-03-01 ");
    QTest::newRow("no lead: check just after the full minute, change at once")
        << 0 << 2 << "0000" << 0 << 0 << true << 1 << d + "10:00:00.000" << d + "10:00:20.400"
        << "" << d + "10:02:30.000"
        << QStringList{"10:01:00.100 - 60000", "10:02:00.100 X 60000 Now Loading"}
        << "1 10:02";
    // The check armed for 10:04:57.250 is held back to 10:05:00.300. The due minute has already
    // begun, so there is nothing to count down to. The re-arm gives 59700 + 100 - 2850 = 56950,
    // back to second 57.250.
    QTest::newRow("due tick at second 0 changes without a countdown")
        << 0 << 5 << "0000" << 3 << 0 << true << 1 << d + "10:00:00.000" << d + "10:04:00.300"
        << d + "10:05:00.300" << d + "10:05:30.000"
        << QStringList{"10:05:00.300 X 56950 Now Loading"} << "1 10:05";
    // At midnight just 30 of the 60 minutes have passed; the different day alone makes the change
    // due.
    QTest::newRow("new day is due whatever the interval")
        << 0 << 60 << "0000" << 0 << 0 << true << 1 << d + "23:30:00.000" << d + "23:58:20.000"
        << "" << "2026-03-02 00:00:30.000"
        << QStringList{"23:59:00.100 - 60000", "00:00:00.100 X 60000 Now Loading"} << "2 0:00";
    // The day goes from 31 to 1, so the new day has to be recognised by a difference and not by a
    // larger number.
    QTest::newRow("look-ahead before midnight reaches the new day (month end)")
        << 0 << 60 << "0000" << 3 << 0 << true << 1 << "2026-03-31 23:30:00.000"
        << "2026-03-31 23:59:20.400" << "" << "2026-04-01 00:00:30.000"
        << QStringList{"23:59:57.250 C1 950 23:59:57", "23:59:57.750 b 23:59:57",
                       "23:59:58.200 C2 950 23:59:58", "23:59:58.700 b 23:59:58",
                       "23:59:59.150 C3 950 23:59:59", "23:59:59.650 b 23:59:59",
                       "00:00:00.100 X 57150 0:00:00"}
        << "1 0:00";
    // Both reasons hold at midnight, the new day and the five minutes since 23:55, yet they make a
    // single change. The check at 00:00:55.350 finds nothing due, as the reference is now 0:00 of
    // the new day.
    QTest::newRow("midnight with lead 5, every 5 minutes: one change")
        << 0 << 5 << "0000" << 5 << 0 << true << 1 << d + "23:55:00.000" << d + "23:59:20.400"
        << "" << "2026-03-02 00:01:00.000"
        << QStringList{"23:59:55.350 C1 950 23:59:55", "23:59:55.850 b 23:59:55",
                       "23:59:56.300 C2 950 23:59:56", "23:59:56.800 b 23:59:56",
                       "23:59:57.250 C3 950 23:59:57", "23:59:57.750 b 23:59:57",
                       "23:59:58.200 C4 950 23:59:58", "23:59:58.700 b 23:59:58",
                       "23:59:59.150 C5 950 23:59:59", "23:59:59.650 b 23:59:59",
                       "00:00:00.100 X 55250 0:00:00", "00:00:55.350 - 60000"}
        << "2 0:00";
    // The reference lies ahead of the clock here, so the elapsed time is negative until 10:30. The
    // change comes at 10:32, two minutes after the reference.
    QTest::newRow("clock set back: nothing due until the interval is reached again")
        << 0 << 2 << "0000" << 0 << 0 << true << 1 << d + "10:30:00.000" << d + "10:27:20.000"
        << "" << d + "10:32:30.000"
        << QStringList{"10:28:00.100 - 60000", "10:29:00.100 - 60000", "10:30:00.100 - 60000",
                       "10:31:00.100 - 60000", "10:32:00.100 X 60000 Now Loading"}
        << "1 10:32";
    // The check at 10:59:57.250 looks ahead to 11:00, where the mark for minute 0 is off. The hour
    // that has passed since the reference doesn't count in this mode.
    QTest::newRow("fixed minutes, all four off: never due")
        << 1 << 5 << "0000" << 3 << 0 << true << 1 << d + "10:00:00.000" << d + "10:58:20.400"
        << "" << d + "11:01:00.000"
        << QStringList{"10:58:57.250 - 60000", "10:59:57.250 - 60000", "11:00:57.250 - 60000"}
        << "1 10:00";
    // The check comes 350 ms after its planned 10:00:57.250. The next interval is shorter by the
    // same amount, 60000 - 350 = 59650, so the delay isn't carried along.
    QTest::newRow("a check that comes late is still this minute's")
        << 0 << 5 << "0000" << 3 << 0 << true << 1 << d + "10:00:00.000" << d + "10:00:20.400"
        << d + "10:00:57.600" << d + "10:02:00.000"
        << QStringList{"10:00:57.600 - 59650", "10:01:57.250 - 60000"} << "1 10:00";
    // The reference takes the minute of the check itself: the last one at 10:02:57.250 leaves
    // 10:02, not the 10:03 it would look ahead to.
    QTest::newRow("automatic changes off in tray mode: reference follows each check")
        << 0 << 1 << "0000" << 3 << 1 << false << 1 << d + "10:00:00.000" << d + "10:00:20.400"
        << "" << d + "10:03:00.000"
        << QStringList{"10:00:57.250 - 60000", "10:01:57.250 - 60000", "10:02:57.250 - 60000"}
        << "1 10:02";
    // With icon mode 0 the switch isn't heeded, so a change comes every minute just as if it were
    // on.
    QTest::newRow("automatic changes off in taskbar mode: no effect")
        << 0 << 1 << "0000" << 0 << 0 << false << 1 << d + "10:00:00.000" << d + "10:00:20.400"
        << "" << d + "10:02:30.000"
        << QStringList{"10:01:00.100 X 60000 Now Loading", "10:02:00.100 X 60000 Now Loading"}
        << "1 10:02";
    // A check that came late (a suspend, a loaded machine) would end its
    // countdown in the minute's last second: it counts on to the minute.
    QTest::newRow("interval mode, late check: the countdown goes on to the minute")
        << 0 << 5 << "0000" << 3 << 0 << true << 1 << d + "10:00:00.000" << d + "10:04:20.050"
        << d + "10:04:57.050" << d + "10:05:58.000"
        << QStringList{"10:04:57.050 C1 950 10:04:57", "10:04:57.550 b 10:04:57",
                       "10:04:58.000 C2 950 10:04:58", "10:04:58.500 b 10:04:58",
                       "10:04:58.950 C3 950 10:04:58", "10:04:59.450 b 10:04:58",
                       "10:04:59.900 C4 950 10:04:59", "10:05:00.400 b 10:04:59",
                       "10:05:00.850 X 56400 10:05:00", "10:05:57.250 - 60000"}
        << "1 10:05";
    // The first countdown is stretched into 10:05, so the change is stamped 10:05 and 10:06 is the
    // next due minute. A stamp of 10:04 would leave 10:05 due as well and bring a second change.
    QTest::newRow("interval 1, late check: one change, the next a minute later")
        << 0 << 1 << "0000" << 3 << 0 << true << 1 << d + "10:03:00.000" << d + "10:04:20.050"
        << d + "10:04:57.050" << d + "10:06:30.000"
        << QStringList{"10:04:57.050 C1 950 10:04:57", "10:04:57.550 b 10:04:57",
                       "10:04:58.000 C2 950 10:04:58", "10:04:58.500 b 10:04:58",
                       "10:04:58.950 C3 950 10:04:58", "10:04:59.450 b 10:04:58",
                       "10:04:59.900 C4 950 10:04:59", "10:05:00.400 b 10:04:59",
                       "10:05:00.850 X 56400 10:05:00", "10:05:57.250 C1 950 10:05:57",
                       "10:05:57.750 b 10:05:57", "10:05:58.200 C2 950 10:05:58",
                       "10:05:58.700 b 10:05:58", "10:05:59.150 C3 950 10:05:59",
                       "10:05:59.650 b 10:05:59", "10:06:00.100 X 57150 10:06:00"}
        << "1 10:06";
    // The second digit marks minute 15. The change falls inside that minute, at 10:15:00.850, and
    // the next check looks ahead to minute 16, which has no mark.
    QTest::newRow("fixed minute 15, late check: the marked minute changes once")
        << 1 << 5 << "0100" << 3 << 0 << true << 1 << d + "10:00:00.000" << d + "10:14:20.050"
        << d + "10:14:57.050" << d + "10:15:58.000"
        << QStringList{"10:14:57.050 C1 950 10:14:57", "10:14:57.550 b 10:14:57",
                       "10:14:58.000 C2 950 10:14:58", "10:14:58.500 b 10:14:58",
                       "10:14:58.950 C3 950 10:14:58", "10:14:59.450 b 10:14:58",
                       "10:14:59.900 C4 950 10:14:59", "10:15:00.400 b 10:14:59",
                       "10:15:00.850 X 56400 10:15:00", "10:15:57.250 - 60000"}
        << "1 10:15";
    // The blink after the change finds the count back at 0 and shows "Now
    // Loading" until the next tick, not due, hides it.
    QTest::newRow("empty wallpaper list: no re-arm, blink fires once, next tick tests again")
        << 0 << 5 << "0000" << 3 << 0 << true << 0 << d + "10:00:00.000" << d + "10:04:20.400"
        << "" << d + "10:05:58.000"
        << QStringList{"10:04:57.250 C1 950 10:04:57", "10:04:57.750 b 10:04:57",
                       "10:04:58.200 C2 950 10:04:58", "10:04:58.700 b 10:04:58",
                       "10:04:59.150 C3 950 10:04:59", "10:04:59.650 b 10:04:59",
                       "10:05:00.100 X 950 10:05:00", "10:05:00.600 b Now Loading",
                       "10:05:01.050 - 56200", "10:05:57.250 - 60000"}
        << "1 10:05";
    // Five steps of 950 ms make 4750, so the check comes at second 55.350, and the interval after
    // the change is 60000 - 4750 = 55250.
    QTest::newRow("lead 5: five countdown ticks, the change just after the minute")
        << 0 << 5 << "0000" << 5 << 0 << true << 1 << d + "10:00:00.000" << d + "10:04:20.400"
        << "" << d + "10:05:10.000"
        << QStringList{"10:04:55.350 C1 950 10:04:55", "10:04:55.850 b 10:04:55",
                       "10:04:56.300 C2 950 10:04:56", "10:04:56.800 b 10:04:56",
                       "10:04:57.250 C3 950 10:04:57", "10:04:57.750 b 10:04:57",
                       "10:04:58.200 C4 950 10:04:58", "10:04:58.700 b 10:04:58",
                       "10:04:59.150 C5 950 10:04:59", "10:04:59.650 b 10:04:59",
                       "10:05:00.100 X 55250 10:05:00"}
        << "1 10:05";
    // Starting at 55.000, five steps end at 59.750, still in the old minute. A sixth tick is
    // counted there and the change follows at 10:05:00.700.
    QTest::newRow("lead 5 from second 55.000: a sixth tick, then the change after the minute")
        << 0 << 5 << "0000" << 5 << 0 << true << 1 << d + "10:00:00.000" << d + "10:04:20.000"
        << d + "10:04:55.000" << d + "10:05:10.000"
        << QStringList{"10:04:55.000 C1 950 10:04:55", "10:04:55.500 b 10:04:55",
                       "10:04:55.950 C2 950 10:04:55", "10:04:56.450 b 10:04:55",
                       "10:04:56.900 C3 950 10:04:56", "10:04:57.400 b 10:04:56",
                       "10:04:57.850 C4 950 10:04:57", "10:04:58.350 b 10:04:57",
                       "10:04:58.800 C5 950 10:04:58", "10:04:59.300 b 10:04:58",
                       "10:04:59.750 C6 950 10:04:59", "10:05:00.250 b 10:04:59",
                       "10:05:00.700 X 54650 10:05:00"}
        << "1 10:05";
}

void TestSchedule::edgeCases()
{
    QFETCH(int, timeMode);
    QFETCH(int, every);
    QFETCH(QString, marks);
    QFETCH(int, lead);
    QFETCH(int, iconMode);
    QFETCH(bool, autoChange);
    QFETCH(int, wallpapers);
    QFETCH(QString, reference);
    QFETCH(QString, armAt);
    QFETCH(QString, firstTickAt);
    QFETCH(QString, end);
    QFETCH(QStringList, log);
    QFETCH(QString, referenceAfter);

    AppState& a = App();
    a.TimeMode = qint16(timeMode);
    a.ChangeTime1 = qint16(every);
    // Each character is one quarter hour's switch, so the string needs at least four digits:
    // "0100" sets index 1, minute 15.
    for (int i = 0; i < 4; ++i)
        a.ChangeTime2[i] = qint16(marks[i].digitValue());
    Announce(lead);
    a.IconMode = qint16(iconMode);
    a.AutoChange = autoChange;
    a.BmpCount = qint16(wallpapers);
    // An empty list has no current entry, hence -1.
    a.BmpIndex = qint16(wallpapers > 0 ? 0 : -1);
    SetReference(At(reference));

    Sim sim;
    // An empty list is the one case where the real change runs. It doesn't re-arm the timer, which
    // is why that row logs 950 after its X; the following tick at 10:05:01.050 then sets 56200.
    sim.realChange = wallpapers == 0;
    sim.begin(At(armAt));
    // Has to follow begin(), which sets the interval that the held-back start is worked out from
    // and would overwrite that start.
    if (!firstTickAt.isEmpty())
        sim.delayFirstTick(At(firstTickAt));
    sim.runUntil(At(end));
    QCOMPARE(Trimmed(sim.log), log);
    QCOMPARE(Reference(), referenceAfter);
    // Whatever happened, the scheduler ends up waiting with the main window usable.
    QVERIFY(!a.AnnounceActive);
    QVERIFY(sim.mainEnabled);
    QVERIFY(timChange.running());
    // The busy flag must be released on every path, or all later ticks would be refused.
    QVERIFY(!TickBusy);
}

void TestSchedule::armingInterval_data()
{
    QTest::addColumn<int>("lead");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("before"); // interval the timer has
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("blink");
    // The check comes lead countdown ticks of 950 ms before the full minute,
    // so that the last one lands 100 ms after it.
    QTest::newRow("no lead at second 20") << 0 << false << 0 << "10:00:20.600" << 39500 << 0;
    // 39400 ms are left to the minute; 39400 + 100 - 2850 = 36650.
    QTest::newRow("lead 3 at second 20") << 3 << false << 0 << "10:00:20.600" << 36650 << 0;
    // 2750 + 100 - 2850 is 0, and an interval of 0 would stop the timer for good, so a whole
    // minute is set.
    QTest::newRow("exactly 0 becomes a minute") << 3 << false << 950 << "10:00:57.250" << 60000 << 0;
    QTest::newRow("no lead at second 0") << 0 << false << 0 << "10:00:00.600" << 59500 << 0;
    // 50 ms to the minute plus 100: a short interval is fine as long as it is above 0.
    QTest::newRow("no lead, last second") << 0 << false << 950 << "10:00:59.950" << 150 << 0;
    // 1400 + 100 - 2850 = -1350: the moment for the check has passed, and the timer keeps the
    // interval it has.
    QTest::newRow("negative keeps 950") << 3 << false << 950 << "10:00:58.600" << 950 << 0;
    // The result is negative here too, but keeping the interval would mean keeping 0, a stopped
    // timer.
    QTest::newRow("negative with no interval yet: a minute")
        << 5 << false << 0 << "10:00:59.600" << 60000 << 0;
    QTest::newRow("negative keeps the interval it had") << 3 << false << 37000 << "10:00:59.600"
                                                        << 37000 << 0;
    // A lead far out of range (an options value taken unchecked) gives more
    // than a timer can hold: refused, so the interval stays.
    QTest::newRow("beyond the timer's range") << -10 << false << 950 << "10:00:00.600" << 950 << 0;
    // While the announcement is active, the time and the lead play no part: the next countdown
    // tick comes after 950 ms and the blink after 500.
    QTest::newRow("countdown: 950 and the blink") << 3 << true << 60000 << "10:00:20.600" << 950
                                                   << 500;
}

void TestSchedule::armingInterval()
{
    QFETCH(int, lead);
    QFETCH(bool, active);
    QFETCH(int, before);
    QFETCH(QString, at);
    QFETCH(int, after);
    QFETCH(int, blink);
    App().LeadSeconds = qint16(lead);
    App().AnnounceActive = active;
    const QDateTime now = At("2026-03-01 " + at);
    SetClock([now] { return now; });
    QVERIFY(timChange.setInterval(before));
    // Both timers start out opposite to what is mostly expected, the change timer disabled and the
    // blink at 500. An enabled timer and a blink of 0 can then come from nothing but the call
    // tested.
    timChange.setEnabled(false);
    tim500.setInterval(500);
    ScheduleNextTick(timChange);
    QCOMPARE(timChange.interval(), after);
    QVERIFY(timChange.enabled());
    QCOMPARE(tim500.interval(), blink);
    QCOMPARE(tim500.enabled(), blink != 0);
}

// Switched back on, the interval counts from the last check while off.
void TestSchedule::autoChangeBackOn()
{
    AppState& a = App();
    a.TimeMode = 0;
    a.ChangeTime1 = 2;
    a.IconMode = 1;
    a.AutoChange = false;
    Announce(3);
    SetReference(At("2026-03-01 09:00:00.000"));
    Sim sim;
    sim.begin(At("2026-03-01 10:00:20.400"));
    // Covers the checks at 10:00:57.250 and 10:01:57.250, made with automatic changes off; the
    // second moves the reference from 9:00 to 10:01.
    sim.runUntil(At("2026-03-01 10:02:00.000"));
    QCOMPARE(Reference(), QStringLiteral("1 10:01"));
    // Nothing is re-armed by this; the count under way goes on, and the check at 10:02:57.250 is
    // the first to see the switch.
    a.AutoChange = true;
    sim.runUntil(At("2026-03-01 10:03:01.000"));
    // Entries 0 and 1 are the checks made while off. The third looks ahead to 10:03, two minutes
    // after 10:01, and starts the countdown.
    QCOMPARE(Trimmed(sim.log).mid(2, 1), QStringList({"10:02:57.250 C1 950 10:02:57"}));
    QCOMPARE(Trimmed(sim.log).last(), QStringLiteral("10:03:00.100 X 57150 10:03:00"));
}

// Every 5 minutes across the clocks going back or forward an hour: the
// interval counts real minutes, so no change is skipped and none doubled.
void TestSchedule::clockChanges_data()
{
    QTest::addColumn<QString>("referenceUtc");
    QTest::addColumn<QString>("endUtc");
    QTest::addColumn<QStringList>("changes"); // local times
    // In UTC the changes fall at 00:55, 01:00, 01:05 and 01:10. By local time 02:00 would seem to
    // lie 55 minutes before 02:55, and the next change would be nearly an hour late.
    QTest::newRow("autumn: 03:00 summer time becomes 02:00")
        << "2024-10-27 00:50:00.000" << "2024-10-27 01:11:30.000"
        << QStringList{"02:55:00.100", "02:00:00.100", "02:05:00.100", "02:10:00.100"};
    // Here local time jumps 65 minutes between the first two changes, though five have really
    // passed.
    QTest::newRow("spring: 02:00 becomes 03:00 summer time")
        << "2024-03-31 00:50:00.000" << "2024-03-31 01:11:30.000"
        << QStringList{"01:55:00.100", "03:00:00.100", "03:05:00.100", "03:10:00.100"};
}

void TestSchedule::clockChanges()
{
    QFETCH(QString, referenceUtc);
    QFETCH(QString, endUtc);
    QFETCH(QStringList, changes);
    const QTimeZone berlin("Europe/Berlin");
    // The zone is invalid when the system has no data for it, and the rows would then mean
    // nothing.
    QVERIFY(berlin.isValid());
    // setTimeZone keeps the digits and declares them UTC; toTimeZone then converts that moment to
    // Berlin time. Giving the rows in UTC avoids the hour that occurs twice in autumn.
    const auto inBerlin = [&berlin](const QString& utc) {
        QDateTime t = At(utc);
        t.setTimeZone(QTimeZone::utc());
        return t.toTimeZone(berlin);
    };
    AppState& a = App();
    a.TimeMode = 0;
    a.ChangeTime1 = 5;
    const QDateTime reference = inBerlin(referenceUtc);
    SetReference(reference);
    Sim sim;
    // 140 s puts the arming in the middle of a minute, two minutes after the reference. The Sim
    // adds milliseconds to a date-time that carries its zone, so its local time jumps by itself at
    // the shift.
    sim.begin(reference.addSecs(140));
    sim.runUntil(inBerlin(endUtc));
    QStringList made;
    for (const QString& line : std::as_const(sim.log))
        if (line.section(u' ', 1, 1) == u'X')
            made << line.section(u' ', 0, 0);
    QCOMPARE(made, changes);
}

void TestSchedule::tickRefusedWhileBusy()
{
    AppState& a = App();
    a.TimeMode = 0;
    a.ChangeTime1 = 1;
    SetReference(At("2026-03-01 10:00:00.000"));
    const QDateTime now = At("2026-03-01 10:05:00.000");
    SetClock([now] { return now; });
    int changes = 0;
    int nested = 0;
    // A change that opens a message box: timer events arrive inside it.
    SetChangeAction([&] {
        ++changes;
        const qint16 day = a.LastDay;
        // No date has day 0, so the inner tick would find a new day and be due if it were let
        // through. It would then call this action again and raise the count of changes.
        a.LastDay = 0;
        TimChangeTick();
        // Counts when the inner tick left the reference alone and the outer one still holds the
        // busy flag.
        nested += a.LastDay == 0 && TickBusy;
        a.LastDay = day;
    });
    timChange.setInterval(60000);
    TimChangeTick();
    QCOMPARE(changes, 1);
    QCOMPARE(nested, 1);
    QVERIFY(!TickBusy);
}

void TestSchedule::hooksReachTheScheduler()
{
    const QDateTime now = At("2026-03-01 10:00:20.000");
    SetClock([now] { return now; });
    timChange.setEnabled(false);
    QVERIFY(!CallHook(Hooks().changeTimerEnabled));
    CallHook(Hooks().scheduleNextTick);
    QVERIFY(CallHook(Hooks().changeTimerEnabled));
    // No lead is set, so it is 60000 - 20000 + 100.
    QCOMPARE(timChange.interval(), 40100);

    App().MsgMode = 1;
    CallHook(Hooks().showAnnouncement, 1);
    QVERIFY(frmLoading().isVisible());
    QCOMPARE(frmLoading().lblText->text(), QStringLiteral("Now Loading"));
    CallHook(Hooks().hideAnnouncement);
    QVERIFY(!frmLoading().isVisible());
}

// Interval 0 or disabled is stopped; a new interval or enabling starts a full count.
void TestSchedule::timerRules()
{
    int fired = 0;
    // Static, so that the lambda can use it without a capture. It is assigned separately because a
    // static is initialised just once, while the address of the local counter is new at each run.
    static int* counter = nullptr;
    counter = &fired;
    IntervalTimer t([] { ++*counter; });
    QVERIFY(t.enabled());
    QCOMPARE(t.interval(), 0);
    QVERIFY(!t.running());
    const unsigned g0 = t.generation();
    QVERIFY(t.setInterval(20));
    QVERIFY(t.running());
    QCOMPARE(t.generation(), g0 + 1);
    // Setting the same interval begins a new count as well; Sim depends on the generation showing
    // this.
    QVERIFY(t.setInterval(20));
    QCOMPARE(t.generation(), g0 + 2);
    t.setEnabled(true); // already enabled: the count goes on
    QCOMPARE(t.generation(), g0 + 2);
    t.setEnabled(false);
    QVERIFY(!t.running());
    t.setEnabled(true);
    // Switching off and on again adds one in all: the generation counts the starts.
    QCOMPARE(t.generation(), g0 + 3);
    // A refused value changes nothing, so the interval of 20 set before still stands below.
    QVERIFY(!t.setInterval(65536));
    QVERIFY(!t.setInterval(-1));
    QCOMPARE(t.interval(), 20);
    QVERIFY(t.setInterval(0));
    QVERIFY(!t.running());
    // Time enough for three periods of 20 ms, had the earlier interval still been running.
    QTest::qWait(60);
    QCOMPARE(fired, 0);
    QVERIFY(t.setInterval(10));
    QTRY_VERIFY(fired >= 2); // it repeats
}

int main(int argc, char** argv)
{
    // Must be set before the QApplication is created, which chooses its platform plugin then. It
    // lets the test run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSchedule t;
    const int rc = QTest::qExec(&t, argc, argv);
    // The window is a widget and has to go while the QApplication still exists, so this comes
    // before the return that destroys app.
    UnloadAnnouncementWindow();
    return rc;
}

#include "test_schedule.moc"
