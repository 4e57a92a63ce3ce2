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

void StampReference(const TickFields& t)
{
    AppState& a = App();
    a.LastDay = qint16(t.day);
    a.LastHour = qint16(t.hour);
    a.LastMinute = qint16(t.minute);
}

// Late in a minute, with a lead, the tick belongs to the coming minute. The
// day is only compared for equality, so it is not wrapped at month end.
TickFields LookAhead(TickFields t)
{
    if (App().LeadSeconds <= 0 || t.second <= 30)
        return t;
    if (++t.minute == 60) {
        t.minute = 0;
        if (++t.hour > 23) {
            t.hour = 0;
            ++t.day;
        }
    }
    return t;
}

bool IsDue(const TickFields& t)
{
    const AppState& a = App();
    if (a.TimeMode == 0) {
        if (t.day != a.LastDay)
            return true;
        const qint16 now = qint16(t.hour * 60 + t.minute);
        const qint16 last = qint16(a.LastHour * 60 + a.LastMinute);
        return qint16(now - last) >= a.ChangeTime1;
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

void ChangeNow(const TickFields& t)
{
    AppState& a = App();
    StampReference(t);
    a.AnnounceActive = false;
    CallHook(Hooks().showAnnouncement, 1);
    MakeChange();
    a.AnnounceCount = 0;
    EnableMainWindow(true);
}

void BackToWaiting()
{
    App().AnnounceActive = false;
    EnableMainWindow(true);
    CallHook(Hooks().hideAnnouncement);
    ScheduleNextTick(timChange);
}

// With automatic changes off (tray mode only) the reference time follows
// every check, so switching them on counts the interval from there.
void SkipWhileOff(const TickFields& t)
{
    StampReference(t);
    App().AnnounceActive = false;
    EnableMainWindow(true);
    ScheduleNextTick(timChange);
}

void RunTick()
{
    AppState& a = App();
    a.AnnounceActive = true;
    ScheduleNextTick(timChange);
    a.TickTime = TickTimeText(ClockNow());
    const TickFields t = ParseTickTime(a.TickTime);
    if (!a.AutoChange && a.IconMode == 1) {
        SkipWhileOff(t);
        return;
    }
    if (!IsDue(LookAhead(t))) {
        BackToWaiting();
        return;
    }
    if (a.AnnounceCount < a.LeadSeconds && t.second != 0)
        CountdownStep();
    else
        ChangeNow(t);
}

} // namespace

void ScheduleNextTick(IntervalTimer& timer)
{
    timer.setEnabled(false);
    const bool countingDown = App().AnnounceActive;
    if (countingDown) {
        timer.setInterval(CountdownMs);
    } else {
        // A check LeadSeconds before the full minute. A negative wait (the
        // call came within the lead) keeps the interval the timer has, and a
        // value the timer cannot take is refused by it the same way.
        const QDateTime now = ClockNow();
        if (now.isValid()) {
            const qint32 v = MinuteMs - 1000 * now.time().second() - 1000 * qint32(App().LeadSeconds);
            if (v >= 0)
                timer.setInterval(v);
        }
        if (timer.interval() == 0)
            timer.setInterval(MinuteMs);
    }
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
