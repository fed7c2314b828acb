/*
 * Implements the clock with a QElapsedTimer for now() in seconds and one Qt precise timer per
 * start() call. Each timer is owned by the private QObject and found by ID in a map, so stop can
 * halt and release it.
 */
#include "browser/sunburst/QVSunburstSystemClock.h"

#include <QTimer>

#include <cmath>

QVSunburstSystemClock::QVSunburstSystemClock()
{
    elapsed_.start();
}

QVSunburstSystemClock::~QVSunburstSystemClock() = default; // the timers go with owner_

double QVSunburstSystemClock::now() const
{
    return double(elapsed_.nsecsElapsed()) / 1e9;
}

QVSunburstClock::TimerID QVSunburstSystemClock::start(double interval, bool repeating, std::function<void()> callback)
{
    const TimerID id = nextID_++;
    auto *timer = new QTimer(&owner_);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    // The interval is rounded to whole milliseconds; for example, 0.0166 s becomes 17 ms.
    timer->setInterval(int(std::lround(interval * 1000.0)));
    timers_[id] = timer;
    // Using owner_ as the context ties the connection's lifetime to the clock's.
    QObject::connect(timer, &QTimer::timeout, &owner_, [this, id, repeating, callback = std::move(callback)] {
        if (!repeating)
            stop(id); // before the call, which may start timers of its own
        callback();
    });
    timer->start();
    return id;
}

void QVSunburstSystemClock::stop(TimerID timer)
{
    const auto found = timers_.find(timer);
    if (found == timers_.end())
        return;
    found->second->stop();
    // deleteLater rather than delete, because stop runs from inside this timer's own timeout
    // handler for single-shot timers.
    found->second->deleteLater();
    timers_.erase(found);
}
