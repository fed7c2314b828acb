#pragma once
// A clock that moves only when told to: timers fire, in time order, while
// advance() passes their due times. Lets tests and benchmarks hold the
// chart at any moment of a hover or an animation.

#include "browser/sunburst/QVSunburstClock.h"

#include <map>

class QVSunburstManualClock : public QVSunburstClock {
public:
    double now() const override { return now_; }
    TimerID start(double interval, bool repeating, std::function<void()> callback) override;
    void stop(TimerID timer) override;

    // Moves time forward by `seconds`, firing every timer that falls due.
    void advance(double seconds);
    bool isRunning(TimerID timer) const { return timers_.count(timer) != 0; }
    size_t runningTimerCount() const { return timers_.size(); }

private:
    struct Timer {
        double due;
        double interval;
        bool repeating;
        std::function<void()> callback;
    };
    double now_ = 0;
    TimerID nextID_ = 1;
    std::map<TimerID, Timer> timers_;
};
