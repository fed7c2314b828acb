#include "engine/QVParallelFor.h"

#include "platform/QVDispatch.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Shared with pool tasks that may start after the call has returned; such
// a late task finds no index left and never calls the work.
struct SharedRange {
    explicit SharedRange(size_t count, std::function<void(size_t)> work) : count(count), work(std::move(work)) {}

    const size_t count;
    const std::function<void(size_t)> work;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    size_t done = 0;

    void drain()
    {
        size_t finished = 0;
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            work(i);
            ++finished;
        }
        if (finished == 0)
            return;
        std::lock_guard guard(mutex);
        done += finished;
        if (done == count)
            allDone.notify_all();
    }

    void waitUntilDone()
    {
        std::unique_lock guard(mutex);
        allDone.wait(guard, [this] { return done == count; });
    }
};

} // namespace

void QVParallelFor(size_t count, size_t maxThreads, const std::function<void(size_t index)> &work)
{
    if (count == 0)
        return;
    QThreadPool *pool = QVUserInitiatedPool();
    const size_t poolThreads = size_t(std::max(1, pool->maxThreadCount()));
    const size_t helpers = std::min({count, std::max<size_t>(maxThreads, 1), poolThreads}) - 1;
    if (helpers == 0) {
        for (size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    // The work is only called while the caller waits, so the copy may
    // refer to the caller's frame.
    auto range = std::make_shared<SharedRange>(count, work);
    for (size_t h = 0; h < helpers; ++h)
        pool->start([range] { range->drain(); });
    range->drain();
    range->waitUntilDone();
}
