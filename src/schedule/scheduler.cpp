#include "scheduler.h"

#include "appstate.h"
#include "change.h"
#include "clock.h"
#include "hooks.h"

IntervalTimer timChange{&TimChangeTick};
IntervalTimer tim500{&Tim500Tick};
bool TickBusy = false;

namespace {

constexpr int CountdownMs = 950;
constexpr int BlinkOffMs = 500;
constexpr int MinuteMs = 60000;
// The check is set so that the countdown's last tick comes just after the
// full minute, never before it: a change before the minute would be
// followed by a second one in that minute.
constexpr int PastMinuteMs = 100;
// A check that came this much late is still this minute's check: the next
// one is a minute on, not the short follow-up.
constexpr int LateCheckMs = 500;

std::function<void()>& ChangeAction()
{
    static std::function<void()> action;
    return action;
}

void MakeChange()
{
    if (ChangeAction())
        ChangeAction()();
    else
        ChangeWallpaper();
}

void EnableMainWindow(bool on)
{
    CallHook(Hooks().setMainWindowEnabled, on);
}

// The minute a tick is tested for.
struct DueTime {
    TickFields t;
    qint64 epochMinute = 0;
};

// Late in a minute, with a lead, the tick belongs to the coming minute. The
// day is only compared for equality, so it is not wrapped at month end.
DueTime LookAhead(const TickFields& fields, const QDateTime& at)
{
    DueTime d{fields, EpochMinute(at)};
    if (App().LeadSeconds <= 0 || fields.second <= 30)
        return d;
    ++d.epochMinute;
    TickFields& t = d.t;
    if (++t.minute == 60) {
        t.minute = 0;
        if (++t.hour > 23) {
            t.hour = 0;
            ++t.day;
        }
    }
    return d;
}

// With a lead, a tick late in a minute still comes before the minute its
// change is for: the countdown goes on until that minute has come.
bool BeforeItsMinute(const TickFields& t)
{
    return App().LeadSeconds > 0 && t.second > 30;
}

bool IsDue(const DueTime& d)
{
    const AppState& a = App();
    const TickFields& t = d.t;
    if (a.TimeMode == 0) {
        if (t.day != a.LastDay)
            return true;
        return d.epochMinute - a.LastEpochMinute >= a.ChangeTime1;
    }
    if (a.TimeMode == 1) {
        if (t.minute % 15 != 0)
            return false;
        return a.ChangeTime2[t.minute / 15] == 1;
    }
    return false;
}

void CountdownStep()
{
    AppState& a = App();
    a.AnnounceActive = true;
    EnableMainWindow(false);
    ++a.AnnounceCount;
    CallHook(Hooks().showAnnouncement, 1);
}

void ChangeNow(const QDateTime& at)
{
    AppState& a = App();
    StampReferenceTime(at);
    a.AnnounceActive = false;
    CallHook(Hooks().showAnnouncement, 1);
    MakeChange();
    a.AnnounceCount = 0;
    EnableMainWindow(true);
}

// Arms the next check from a reading of the clock: LeadSeconds countdown
// ticks before the full minute, so that the change lands on it.
void ArmCheck(IntervalTimer& timer, const QDateTime& now)
{
    if (now.isValid()) {
        const qint32 intoMinute = 1000 * now.time().second() + now.time().msec();
        qint32 v = MinuteMs - intoMinute - CountdownMs * qint32(App().LeadSeconds) + PastMinuteMs;
        // A check that came late is still this minute's: the next is a minute on.
        if (TickBusy && v < 0 && v > -LateCheckMs)
            v += MinuteMs;
        // A negative wait (the call came within the lead) keeps the interval
        // the timer has, and a value the timer cannot take is refused by it
        // the same way.
        if (v >= 0)
            timer.setInterval(v);
    }
    if (timer.interval() == 0)
        timer.setInterval(MinuteMs);
}

void ArmWaiting(const QDateTime& now)
{
    timChange.setEnabled(false);
    ArmCheck(timChange, now);
    timChange.setEnabled(true);
    tim500.setInterval(0);
    tim500.setEnabled(false);
}

void BackToWaiting(const QDateTime& now)
{
    App().AnnounceActive = false;
    EnableMainWindow(true);
    CallHook(Hooks().hideAnnouncement);
    ArmWaiting(now);
}

// With automatic changes off (tray mode only) the reference time follows
// every check, so switching them on counts the interval from there.
void SkipWhileOff(const QDateTime& now)
{
    StampReferenceTime(now);
    App().AnnounceActive = false;
    EnableMainWindow(true);
    ArmWaiting(now);
}

void RunTick()
{
    AppState& a = App();
    a.AnnounceActive = true;
    ScheduleNextTick(timChange);
    // One reading of the clock for the whole tick.
    const QDateTime now = ClockNow();
    a.TickTime = TickTimeText(now);
    const TickFields t = ParseTickTime(a.TickTime);
    if (!a.AutoChange && a.IconMode == 1) {
        SkipWhileOff(now);
        return;
    }
    if (!IsDue(LookAhead(t, now))) {
        BackToWaiting(now);
        return;
    }
    if ((a.AnnounceCount < a.LeadSeconds && t.second != 0) || BeforeItsMinute(t))
        CountdownStep();
    else
        ChangeNow(now);
}

} // namespace

void StampReferenceTime(const QDateTime& t)
{
    AppState& a = App();
    a.LastDay = qint16(t.date().day());
    a.LastHour = qint16(t.time().hour());
    a.LastMinute = qint16(t.time().minute());
    a.LastEpochMinute = EpochMinute(t);
}

void ScheduleNextTick(IntervalTimer& timer)
{
    timer.setEnabled(false);
    const bool countingDown = App().AnnounceActive;
    if (countingDown)
        timer.setInterval(CountdownMs);
    else
        ArmCheck(timer, ClockNow());
    timer.setEnabled(true);
    tim500.setInterval(countingDown ? BlinkOffMs : 0);
    tim500.setEnabled(countingDown);
}

void TimChangeTick()
{
    if (TickBusy)
        return;
    TickBusy = true;
    RunTick();
    TickBusy = false;
}

void Tim500Tick()
{
    tim500.setInterval(0);
    tim500.setEnabled(false);
    CallHook(Hooks().showAnnouncement, 0);
}

void InstallSchedulerHooks()
{
    EngineHooks& h = Hooks();
    h.scheduleNextTick = [] { ScheduleNextTick(timChange); };
    h.changeTimerEnabled = [] { return timChange.enabled(); };
}

void SetChangeAction(std::function<void()> action)
{
    ChangeAction() = std::move(action);
}

void ResetScheduler()
{
    timChange.reset();
    tim500.reset();
    TickBusy = false;
    SetClock({});
    SetChangeAction({});
}
