#include "timer.h"

#include <climits>

namespace korvel {

Timer::Timer(QObject* parent, unsigned intervalMs, bool enabled)
    : QObject(parent), enabled_(enabled), interval_(intervalMs)
{
    // Coarse timers may fire 5 % late: a 600 s poll half a minute late.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Timer::timeout);
    apply();
}

void Timer::setEnabled(bool on)
{
    if (on == enabled_) return;
    enabled_ = on;
    apply();
}

void Timer::setInterval(unsigned ms)
{
    if (ms == interval_) return;
    interval_ = ms;
    apply();
}

void Timer::apply()
{
    // QTimer with 0 would fire on every loop turn; here 0 means "no ticks".
    if (enabled_ && interval_ > 0)
        timer_.start(static_cast<int>(interval_ > unsigned(INT_MAX) ? unsigned(INT_MAX) : interval_));
    else
        timer_.stop();
}

}  // namespace korvel
