#pragma once
// What the interactive benchmarks share: an application that names the
// slowest event it delivered, a monitor of the longest time the main
// thread kept its event loop waiting, and waiting for a condition.

#include "engine/QVScanNode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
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

// A deterministic spread of file sizes (4 KiB blocks, up to ~4 MiB): the
// next size from `state`, which it advances.
uint64_t nextFileSize(uint64_t &state);

// The shape of a generated scan tree: a root of `topFolders` folders of
// `subFolders` folders of `filesPerFolder` files each.
struct TreeShape {
    int topFolders = 0;
    int subFolders = 0;
    int filesPerFolder = 0;
};

// A root at `path` of that shape ("topN" folders of "subN" folders), each
// file named by `fileName(its index in its folder, its index in the
// tree)` and sized by nextFileSize(`state`); folders weigh what they hold.
// Not sorted, so a caller can add more first.
QVScanNodePtr buildFolderTree(const std::string &path, const TreeShape &shape, uint64_t &state,
                              const std::function<std::string(int, uint64_t)> &fileName);

} // namespace qvbench
