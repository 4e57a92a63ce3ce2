/*
 * Each setter changes its field first and then calls restart(), which stops the QTimer or starts
 * it with a full interval.
 */
#include "intervaltimer.h"

#include <QCoreApplication>

bool IntervalTimer::setInterval(int ms)
{
    if (ms < 0 || ms > 65535)
        return false;
    interval_ = ms;
    restart();
    return true;
}

void IntervalTimer::setEnabled(bool on)
{
    // Enabling an enabled timer must not restart its count.
    if (on == enabled_)
        return;
    enabled_ = on;
    restart();
}

void IntervalTimer::reset()
{
    interval_ = 0;
    enabled_ = true;
    restart();
}

void IntervalTimer::restart()
{
    if (!running()) {
        if (timer_)
            timer_->stop();
        return;
    }
    // Counted before the application check, so the generation advances even when no QTimer can be
    // made.
    ++generation_;
    if (!timer_) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // A coarse timer may fire seconds off over a minute; the lead seconds need better.
        timer_ = new QTimer(app);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, tick_);
    }
    timer_->start(interval_);
}
