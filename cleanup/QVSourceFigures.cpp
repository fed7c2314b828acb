/*
 * Keeps a saved folder scan's stored figures in step with the program's own changes.
 * checkBeforeChange() snapshots the folder and notes it when the snapshot matches the stored
 * fingerprint and item count. storeAfterChange() then snapshots it again and stores the new
 * figures. Each snapshot runs on the snapshot pool while the caller waits up to timeout_.
 */
#include "cleanup/QVSourceFigures.h"

#include "engine/QVDirectoryScanner.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"

#include <condition_variable>
#include <mutex>

QVSourceFigures::QVSourceFigures(std::shared_ptr<QVScanStore> store, std::optional<QVScanSettings> settings,
                                 std::chrono::milliseconds timeout)
    : store_(std::move(store)), settings_(std::move(settings)), timeout_(timeout)
{
}

void QVSourceFigures::checkBeforeChange()
{
    // Cleared first, so a check that returns early leaves nothing for storeAfterChange() from an
    // earlier call.
    unchangedFolder_.reset();
    if (!store_ || !settings_)
        return;
    const std::optional<QVScanMetadata> stored = store_->metadata();
    if (!stored || stored->locationPath.empty())
        return;
    const std::string folder = QVStandardizePath(stored->locationPath);
    const std::optional<Figures> now = snapshot(folder);
    // The stored figures are converted to unsigned before comparing; both must match for the
    // folder to count as unchanged.
    if (now && now->fingerprint == uint64_t(stored->sourceFingerprint)
        && now->itemCount == uint64_t(stored->sourceItemCount))
        unchangedFolder_ = folder;
}

bool QVSourceFigures::storeAfterChange()
{
    if (!unchangedFolder_)
        return false;
    const std::optional<Figures> now = snapshot(*unchangedFolder_);
    // unchangedFolder_ is only set when store_ and settings_ are, so store_ is not null here.
    return now && store_->setSourceFigures(now->fingerprint, now->itemCount, nullptr);
}

// On the snapshot pool, where the overview's checks walk folders too: this
// thread only waits, and gives up waiting after its time.
std::optional<QVSourceFigures::Figures> QVSourceFigures::snapshot(const std::string &path) const
{
    struct Answer {
        std::mutex mutex;
        std::condition_variable given;
        bool answered = false;
        std::optional<Figures> figures;
    };
    // Held by both sides: a walk that finishes after the wait gave up still writes into live
    // state. The settings are copied into the task.
    auto answer = std::make_shared<Answer>();
    QVDispatchSnapshot([answer, path, settings = *settings_] {
        const QVDirectoryScanner::SourceFigures taken = QVDirectoryScanner::sourceFiguresAtPath(path, settings);
        std::lock_guard lock(answer->mutex);
        if (!taken.error)
            answer->figures = Figures{taken.fingerprint, taken.itemCount};
        answer->answered = true;
        answer->given.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    // The predicate also covers an answer given before the wait began and spurious wakeups; a
    // timeout gives none.
    if (!answer->given.wait_for(lock, timeout_, [&answer] { return answer->answered; }))
        return std::nullopt;
    return answer->figures;
}
