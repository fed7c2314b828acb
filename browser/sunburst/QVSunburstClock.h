#pragma once
// The chart's time: now, and timers on the main thread. The view runs its
// hover flicker, its delayed preview and its animations through one clock,
// so tests can drive all of them with a clock of their own.

#include <cstdint>
#include <functional>

class QVSunburstClock {
public:
    using TimerID = uint64_t; // 0 is never a timer

    virtual ~QVSunburstClock() = default;
    // Seconds from an arbitrary start, never going back.
    virtual double now() const = 0;
    // Calls `callback` on the main thread after `interval` seconds, again
    // every `interval` when repeating, until stopped.
    virtual TimerID start(double interval, bool repeating, std::function<void()> callback) = 0;
    // Stops a timer; an unknown or finished one is ignored.
    virtual void stop(TimerID timer) = 0;
};
