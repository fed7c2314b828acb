/*
 * Keeps timers in a map keyed by increasing ID, and time moves only in advance(). start stores a
 * due time measured from the current time, and stop erases the entry. advance repeatedly picks the
 * earliest timer due by the target, moves time to it, reschedules or removes it, and only then
 * runs its callback.
 */
#include "browser/sunburst/QVSunburstManualClock.h"

#include <algorithm>

QVSunburstClock::TimerID QVSunburstManualClock::start(double interval, bool repeating, std::function<void()> callback)
{
    const TimerID id = nextID_++;
    // The stored repeat interval is at least 1e-6, so a zero-interval repeating timer still moves
    // forward and cannot pin advance() at one moment; the first due time uses the raw interval.
    timers_[id] = Timer{now_ + interval, std::max(interval, 1e-6), repeating, std::move(callback)};
    return id;
}

void QVSunburstManualClock::stop(TimerID timer)
{
    timers_.erase(timer);
}

void QVSunburstManualClock::advance(double seconds)
{
    const double target = now_ + seconds;
    for (;;) {
        // The earliest timer due by the target; ties go to the older timer.
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due))
                next = it;
        if (next == timers_.end())
            break;
        // The max keeps time from running backwards when a due time lies before now_.
        now_ = std::max(now_, next->second.due);
        // The callback is copied first because erasing the entry destroys the stored function. The
        // search restarts after each call, so the callback may start or stop timers without
        // disturbing the loop.
        std::function<void()> callback = next->second.callback;
        if (next->second.repeating)
            next->second.due += next->second.interval;
        else
            timers_.erase(next);
        callback();
    }
    now_ = target;
}
