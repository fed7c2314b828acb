#include "QVBenchSupport.h"

#include <algorithm>
#include <cstdio>

namespace qvbench {

namespace {

TimedApplication *running = nullptr;

} // namespace

TimedApplication::TimedApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    running = this;
}

TimedApplication::~TimedApplication()
{
    running = nullptr;
}

TimedApplication *TimedApplication::current()
{
    return running;
}

bool TimedApplication::notify(QObject *receiver, QEvent *event)
{
    const int type = event->type();
    // Named before delivery: the event may delete its receiver.
    const char *receiverClass = receiver ? receiver->metaObject()->className() : "?";
    QElapsedTimer clock;
    clock.start();
    const bool result = QApplication::notify(receiver, event);
    const qint64 elapsed = clock.nsecsElapsed();
    if (type == QEvent::Paint && elapsed > slowestPaint_) {
        slowestPaint_ = elapsed;
        slowestPaintReceiver_ = receiverClass;
    }
    if (elapsed > slowest_) {
        slowest_ = elapsed;
        slowestType_ = type;
        slowestReceiver_ = receiverClass;
    }
    return result;
}

std::string TimedApplication::takeSlowest()
{
    char text[300];
    std::snprintf(text, sizeof text, "event type %d to %s, %.1f ms; slowest paint %s, %.1f ms", slowestType_,
                  slowestReceiver_.c_str(), slowest_ / 1e6, slowestPaintReceiver_.c_str(), slowestPaint_ / 1e6);
    slowest_ = 0;
    slowestPaint_ = 0;
    return text;
}

StallMonitor::StallMonitor()
{
    timer_.setInterval(1);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void StallMonitor::start()
{
    clock_.start();
    last_ = 0;
    timer_.start();
}

void StallMonitor::stop()
{
    tick();
    timer_.stop();
}

void StallMonitor::endPhase(const char *name)
{
    tick();
    std::fprintf(stderr, "  %-24s longest stall %.1f ms; slowest %s\n", name, phaseLongest_ / 1e6,
                 TimedApplication::current() ? TimedApplication::current()->takeSlowest().c_str() : "");
    phaseLongest_ = 0;
}

void StallMonitor::tick()
{
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    phaseLongest_ = std::max(phaseLongest_, now - last_);
    last_ = now;
}

void spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

double idleStallMs(qint64 milliseconds)
{
    StallMonitor idle;
    idle.start();
    spinUntil([&] { return idle.elapsedMs() >= milliseconds; });
    idle.stop();
    return idle.longestMs();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

uint64_t nextFileSize(uint64_t &state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return 4096 * (1 + ((state >> 33) % 1024));
}

QVScanNodePtr buildFolderTree(const std::string &path, const TreeShape &shape, uint64_t &state,
                              const std::function<std::string(int, uint64_t)> &fileName)
{
    QVScanNodePtr root = QVScanNode::create(path, true);
    uint64_t fileIndex = 0;
    for (int t = 0; t < shape.topFolders; ++t) {
        QVScanNodePtr top = QVScanNode::createNamed("top" + std::to_string(t), true);
        root->addChild(top);
        for (int s = 0; s < shape.subFolders; ++s) {
            QVScanNodePtr sub = QVScanNode::createNamed("sub" + std::to_string(s), true);
            top->addChild(sub);
            sub->reserveChildren(size_t(shape.filesPerFolder));
            for (int f = 0; f < shape.filesPerFolder; ++f) {
                QVScanNodePtr file = QVScanNode::createNamed(fileName(f, fileIndex++), false);
                file->setSize(nextFileSize(state));
                sub->setSize(sub->size() + file->size());
                sub->addChild(std::move(file));
            }
            top->setSize(top->size() + sub->size());
        }
        root->setSize(root->size() + top->size());
    }
    return root;
}

} // namespace qvbench
