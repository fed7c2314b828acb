#include "engine/QVFinishedFolderSorter.h"

#include "engine/QVScanNode.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

struct QVFinishedFolderSorter::Shared {
    explicit Shared(const std::atomic<bool> &cancelled) : cancelled(cancelled) {}

    const std::atomic<bool> &cancelled;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::vector<Folder>> batches; // not taken yet
    size_t running = 0;                            // batches being ordered
    bool stopped = false;                          // cancellation left folders unordered
    std::exception_ptr failure;                    // a batch ran out of memory

    // Orders batches until none is left to take. Tasks that start after
    // finish() has taken every batch find none.
    void drain()
    {
        std::unique_lock lock(mutex);
        while (!batches.empty()) {
            std::vector<Folder> batch = std::move(batches.front());
            batches.pop_front();
            ++running;
            lock.unlock();
            std::exception_ptr failed;
            bool completed = false;
            try {
                completed = order(batch);
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            stopped = stopped || !completed;
            if (failed && !failure)
                failure = failed;
            if (--running == 0 && batches.empty())
                idle.notify_all();
        }
    }

    // Waits for the batches being ordered; those not taken are left.
    void abandon()
    {
        std::unique_lock lock(mutex);
        batches.clear();
        idle.wait(lock, [this] { return running == 0; });
    }

    // Every folder gets its children, ordered until cancellation, as they
    // are after it: the tree stays whole.
    bool order(std::vector<Folder> &batch) const
    {
        const std::function<bool()> isCancelled = [this] { return cancelled.load(std::memory_order_relaxed); };
        bool completed = true;
        for (auto &[folder, children] : batch)
            completed = folder->finishChildren(std::move(children), isCancelled) && completed;
        return completed;
    }
};

QVFinishedFolderSorter::QVFinishedFolderSorter(const std::atomic<bool> &cancelled, Dispatch dispatch)
    : shared_(std::make_shared<Shared>(cancelled)), dispatch_(dispatch)
{
}

QVFinishedFolderSorter::~QVFinishedFolderSorter()
{
    shared_->abandon();
}

void QVFinishedFolderSorter::add(QVScanNode *folder, std::vector<QVScanNode *> children)
{
    batchChildren_ += children.size();
    batch_.emplace_back(folder, std::move(children));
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
    if (shared_->failure)
        std::rethrow_exception(shared_->failure);
    return !shared_->stopped;
}
