#pragma once
// The real clock: a monotonic timer and Qt timers on the main thread.

#include "browser/sunburst/QVSunburstClock.h"

#include <QElapsedTimer>
#include <QObject>

#include <unordered_map>

class QTimer;

class QVSunburstSystemClock : public QVSunburstClock {
public:
    QVSunburstSystemClock();
    ~QVSunburstSystemClock() override;

    double now() const override;
    TimerID start(double interval, bool repeating, std::function<void()> callback) override;
    void stop(TimerID timer) override;

private:
    QElapsedTimer elapsed_;
    QObject owner_;
    TimerID nextID_ = 1;
    std::unordered_map<TimerID, QTimer *> timers_;
};
