#pragma once
// What the interactive benchmarks share: an application that names the
// slowest event it delivered, a monitor of the longest time the main
// thread kept its event loop waiting, and waiting for a condition.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace qvbench {

// The application, timing every event it delivers: the slowest of each
// phase is named with the stall figures, to show where a stall comes from.
class TimedApplication : public QApplication {
public:
    TimedApplication(int &argc, char **argv);
    ~TimedApplication() override;
    bool notify(QObject *receiver, QEvent *event) override;
    // The slowest event since the last call, as "type N to Class (x ms)".
    std::string takeSlowest();
    // The one running, or null.
    static TimedApplication *current();

private:
    qint64 slowest_ = 0;
    int slowestType_ = 0;
    std::string slowestReceiver_;
    qint64 slowestPaint_ = 0;
    std::string slowestPaintReceiver_;
};

// The longest gap between two ticks of a 1 ms timer: how long the main
// thread kept the event loop waiting.
class StallMonitor {
public:
    StallMonitor();
    void start();
    void stop();
    double longestMs() const { return longest_ / 1e6; }
    qint64 elapsedMs() const { return clock_.elapsed(); }
    // Reports the longest stall since the last phase on stderr (with the
    // slowest event, under a TimedApplication) and folds it into the total.
    void endPhase(const char *name);

private:
    void tick();
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 phaseLongest_ = 0;
};

// Runs the event loop until `done` answers true, at most a minute.
void spinUntil(const std::function<bool()> &done);

// The longest stall of a monitor run for `milliseconds` with nothing to
// do: the machine's own jitter, against which a stall figure is read.
double idleStallMs(qint64 milliseconds);

double median(std::vector<double> values);

} // namespace qvbench
