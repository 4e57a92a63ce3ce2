#pragma once
// A timer with the rules the scheduler was written for: an interval of 0 or
// a disabled timer never fires; setting the interval starts the count afresh;
// enabling starts a full interval. It repeats until disabled. Intervals run
// from 0 to 65535 ms.

#include <QPointer>
#include <QTimer>

class IntervalTimer {
public:
    using Tick = void (*)();
    explicit IntervalTimer(Tick tick) : tick_(tick) {}
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    // False, and the interval kept, for a value outside 0 to 65535.
    bool setInterval(int ms);
    int interval() const { return interval_; }
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // Enabled with a non-zero interval: a tick will come.
    bool running() const { return enabled_ && interval_ > 0; }
    // Bumped each time the count starts afresh; lets a test that drives the
    // ticks itself know from when the next one is due.
    unsigned generation() const { return generation_; }
    // Back to interval 0, enabled, as a newly made timer.
    void reset();

private:
    void restart();

    Tick tick_;
    int interval_ = 0;
    bool enabled_ = true;
    unsigned generation_ = 0;
    QPointer<QTimer> timer_; // made on first start, owned by the application object
};
