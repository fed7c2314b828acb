#include "engine/QVFinishedFolderSorter.h"

#include "engine/QVScanNode.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct QVFinishedFolderSorter::Shared {
    explicit Shared(const std::atomic<bool> &cancelled) : cancelled(cancelled) {}

    const std::atomic<bool> &cancelled;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::vector<QVScanNode *>> batches; // not taken yet
    size_t running = 0;                            // batches being ordered
    bool stopped = false;                          // cancellation left folders unordered

    // Orders batches until none is left to take. Tasks that start after
    // finish() has taken every batch find none.
    void drain()
    {
        std::unique_lock lock(mutex);
        while (!batches.empty()) {
            std::vector<QVScanNode *> batch = std::move(batches.front());
            batches.pop_front();
            ++running;
            lock.unlock();
            const bool completed = order(batch);
            lock.lock();
            stopped = stopped || !completed;
            if (--running == 0 && batches.empty())
                idle.notify_all();
        }
    }

    bool order(const std::vector<QVScanNode *> &batch) const
    {
        const auto isCancelled = [this] { return cancelled.load(std::memory_order_relaxed); };
        for (QVScanNode *folder : batch) {
            if (isCancelled())
                return false;
            folder->fitChildren();
            if (!folder->sortAndGroupChildren(isCancelled))
                return false;
        }
        return true;
    }
};

QVFinishedFolderSorter::QVFinishedFolderSorter(const std::atomic<bool> &cancelled, Dispatch dispatch)
    : shared_(std::make_shared<Shared>(cancelled)), dispatch_(dispatch)
{
}

QVFinishedFolderSorter::~QVFinishedFolderSorter()
{
    finish();
}

void QVFinishedFolderSorter::add(QVScanNode *folder)
{
    batch_.push_back(folder);
    batchChildren_ += folder->storedChildren().size();
    if (batchChildren_ < childrenPerBatch)
        return;
    {
        std::lock_guard guard(shared_->mutex);
        shared_->batches.push_back(std::move(batch_));
    }
    batch_.clear();
    batchChildren_ = 0;
    if (dispatch_)
        dispatch_([shared = shared_] { shared->drain(); });
}

bool QVFinishedFolderSorter::finish()
{
    if (!batch_.empty()) {
        std::lock_guard guard(shared_->mutex);
        shared_->batches.push_back(std::move(batch_));
    }
    batch_.clear();
    batchChildren_ = 0;
    shared_->drain();
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [this] { return shared_->running == 0; });
    return !shared_->stopped;
}
