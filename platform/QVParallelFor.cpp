#include "platform/QVParallelFor.h"

#include "platform/QVDispatch.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

// Shared with pool tasks that may start after the range is done; such a
// late task finds no index left and never calls the work.
struct QVParallelFor::Range {
    Range(size_t count, std::function<void(size_t)> work) : count(count), work(std::move(work)) {}

    const size_t count;
    const std::function<void(size_t)> work;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    size_t done = 0;
    std::exception_ptr failure; // of the first index that failed

    // Does indices until none is left unclaimed. An index that fails (runs
    // out of memory) ends the range: the indices nobody has claimed are
    // given up, and the failure is kept for the thread that waits.
    void drain()
    {
        size_t finished = 0;
        bool failed = false;
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            ++finished;
            if (!runIndex(i)) {
                failed = true;
                break;
            }
        }
        if (finished != 0)
            finish(finished);
        if (failed)
            skipUnclaimed();
    }

    bool runIndex(size_t i)
    {
        try {
            work(i);
            return true;
        } catch (...) {
            std::lock_guard guard(mutex);
            if (!failure)
                failure = std::current_exception();
            return false;
        }
    }

    void rethrowFailure()
    {
        std::lock_guard guard(mutex);
        if (failure)
            std::rethrow_exception(failure);
    }

    void finish(size_t indices)
    {
        std::lock_guard guard(mutex);
        done += indices;
        if (done == count)
            allDone.notify_all();
    }

    // Claims every index nobody has claimed yet, as done without work.
    void skipUnclaimed()
    {
        const size_t claimed = std::min(next.exchange(count), count);
        if (claimed < count)
            finish(count - claimed);
    }

    void waitUntilDone()
    {
        std::unique_lock guard(mutex);
        allDone.wait(guard, [this] { return done == count; });
    }
};

QVParallelFor::QVParallelFor(size_t count, size_t maxThreads, std::function<void(size_t index)> work,
                             Dispatch dispatch)
    : range_(std::make_shared<Range>(count, std::move(work)))
{
    if (count == 0)
        return;
    const size_t poolThreads = dispatch ? count : size_t(std::max(1, QVUserInitiatedPool()->maxThreadCount()));
    const size_t helpers = std::min({count, std::max<size_t>(maxThreads, 1), poolThreads});
    try {
        for (size_t h = 0; h < helpers; ++h)
            (dispatch ? dispatch : QVDispatchUserInitiated)([range = range_] { range->drain(); });
    } catch (...) {
        // No object is made, so no destructor waits: the helpers handed
        // over already must be done with `work`, which the caller is about
        // to let go of, before the failure goes on.
        range_->skipUnclaimed();
        range_->waitUntilDone();
        throw;
    }
}

// Left by an exception, the indices nobody has claimed are not done. A
// failure of the range is not thrown from here: wait() throws it.
QVParallelFor::~QVParallelFor()
{
    if (std::uncaught_exceptions() > 0)
        range_->skipUnclaimed();
    else
        range_->drain();
    range_->waitUntilDone();
}

void QVParallelFor::wait()
{
    range_->drain();
    range_->waitUntilDone();
    range_->rethrowFailure();
}

void QVParallelFor::cancel()
{
    range_->skipUnclaimed();
    range_->waitUntilDone();
}

std::function<void()> QVParallelFor::participant() const
{
    return [range = range_] { range->drain(); };
}

void QVParallelFor::run(size_t count, size_t maxThreads, const std::function<void(size_t index)> &work,
                        Dispatch dispatch)
{
    if (count == 0)
        return;
    if (count == 1 || maxThreads <= 1) {
        for (size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    // The caller is one of the threads.
    QVParallelFor parallel(count, maxThreads - 1, work, dispatch);
    parallel.wait();
}
