/*
 * Checks whether saved folder results still match their folders. `validate` drops results that
 * cannot be checked and queues callers behind a running check of the same folder. Otherwise
 * `start` marks the folder as being checked and races a snapshot against a timer. Whichever comes
 * first calls `answered`, which records the outcome, tells the owner, completes the caller and
 * then serves the queued callers. A snapshot that arrives after its timer goes through
 * `answeredLate` instead. All state is kept per standardized path in the checking, stale, overdue,
 * last-check and waiter collections.
 */
#include "overview/QVFolderFreshnessChecker.h"

#include "engine/QVDirectoryScanner.h"
#include "overview/QVLocationAnswer.h"
#include "platform/QVPath.h"
#include "settings/QVStoredScanSettings.h"

#include <QPointer>
#include <QTimer>

#include <ctime>
#include <memory>

QVFolderFreshnessChecker::QVFolderFreshnessChecker(QVSettingsFile &defaults, Hooks hooks, QObject *parent)
    : QObject(parent), defaults_(defaults), hooks_(std::move(hooks))
{
}

double QVFolderFreshnessChecker::currentTime()
{
    // Wall-clock seconds with the nanoseconds as a fraction. For example, 5 s and 500000000 ns
    // give 5.5.
    timespec time {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

void QVFolderFreshnessChecker::validate(QVScanNodePtr root, Completion completion)
{
    // A null result, a volume root, a result without a URL or an undated one cannot be compared.
    // Its caller gets (false, false) at once.
    if (!root || root->isVolumeRoot() || root->url().empty() || !root->scanDate()) {
        if (completion)
            completion(false, false);
        return;
    }
    const std::string path = QVStandardizePath(root->url());
    // A check of this path is already running, so no second snapshot starts. Only a caller with a
    // completion is queued to share the answer.
    if (checking_.count(path)) {
        if (completion)
            waiters_[path].push_back({std::move(root), std::move(completion)});
        return;
    }
    start(path, std::move(root), std::move(completion));
}

void QVFolderFreshnessChecker::checkDue(const std::map<std::string, QVScanNodePtr> &results)
{
    const double now = currentTime();
    QVScanNodeList due;
    for (const auto &[path, root] : results) {
        if (!root || checking_.count(path))
            continue;
        auto last = lastCheck_.find(path);
        // A path is due if it was never checked, or was last checked more than `recheckSeconds`
        // ago. Last checked at 100 with now at 111 is due; with now at 110 it is not.
        if (last == lastCheck_.end() || now - last->second > recheckSeconds)
            due.push_back(root);
    }
    for (const QVScanNodePtr &root : due)
        validate(root, nullptr);
}

void QVFolderFreshnessChecker::start(const std::string &path, QVScanNodePtr root, Completion completion)
{
    // The last walk of this folder has not answered yet: a new one would
    // only wait beside it.
    if (overdue_.count(path)) {
        // The refusal still counts as a check, so `checkDue` leaves the path alone for
        // `recheckSeconds`. The caller gets (false, false).
        lastCheck_[path] = currentTime();
        if (completion)
            completion(false, false);
        return;
    }
    checking_.insert(path);
    // The owner is told after the path joins the checking set, so it sees the check as running.
    hooks_.marksChanged(path);
    // Answered once: by the snapshot, or by the time running out first. A
    // snapshot that comes after its time still sets the folder's mark. The
    // timer holds the result only until the answer: a result held for the
    // whole time would keep its scan database open after the row let go
    // of it.
    struct Pending {
        bool answered = false;
        QVScanNodePtr root;
        Completion completion;
    };
    // Shared by the snapshot handler and the timer. Its `answered` flag lets only the first of the
    // two complete the caller.
    auto pending = std::make_shared<Pending>(Pending{false, root, completion});
    QPointer<QVFolderFreshnessChecker> self(this);
    SnapshotHandler handler = [self, path, root, pending](uint64_t fingerprint, uint64_t itemCount,
                                                          std::optional<QVError> error) {
        // The snapshot can come back after the checker is gone. The guard drops it then.
        if (!self)
            return;
        if (pending->answered) {
            self->answeredLate(path, root, fingerprint, itemCount, error);
            return;
        }
        pending->answered = true;
        pending->root = nullptr;
        const Completion completion = std::move(pending->completion);
        self->answered(path, root, completion, fingerprint, itemCount, error);
    };
    captureSnapshot(root->url(), std::move(handler));
    // On timeout, the path is marked overdue so that no new walk starts beside the one still
    // running. The check is answered with a not-answered error, so it counts as not examined.
    QTimer::singleShot(timeout_, this, [this, path, pending] {
        if (pending->answered)
            return;
        pending->answered = true;
        const QVScanNodePtr timedOut = std::move(pending->root);
        const Completion completion = std::move(pending->completion);
        overdue_.insert(path);
        answered(path, timedOut, completion, 0, 0, QVLocationAnswer::didNotAnswer(path));
    });
}

void QVFolderFreshnessChecker::captureSnapshot(const std::string &url, SnapshotHandler answered)
{
    // An injected capturer replaces both the location probe and the scanner's pass.
    if (snapshotCapturer_) {
        snapshotCapturer_(url, std::move(answered));
        return;
    }
    // A folder on a mount that does not answer (a dead network mount) gets
    // no walk, which would wait on it for ever.
    const QVScanSettings settings = QVReadScanSettings(defaults_);
    // The location is asked first, within `locationTimeout_`. A location that is not reached
    // answers with an error instead of a snapshot.
    QVLocationAnswer::ask(url, locationTimeout_, [url, settings, answered = std::move(answered)](bool reached) {
        if (reached)
            QVDirectoryScanner::captureSourceSnapshotAtURL(url, settings, answered);
        else
            answered(0, 0, QVLocationAnswer::didNotAnswer(url));
    });
}

void QVFolderFreshnessChecker::answered(const std::string &path, const QVScanNodePtr &root,
                                        const Completion &completion, uint64_t fingerprint, uint64_t itemCount,
                                        const std::optional<QVError> &error)
{
    // Cleared before recording and notifying, so the owner sees the check as ended.
    checking_.erase(path);
    const bool examined = !error;
    // Only a snapshot without an error counts as having examined the folder.
    const bool changed = record(path, root, fingerprint, itemCount, error);
    hooks_.marksChanged(path);
    if (completion)
        completion(changed, examined);
    // The callers that were queued are served after this check's own caller.
    answerWaiters(path, root, changed, examined);
}

void QVFolderFreshnessChecker::answeredLate(const std::string &path, const QVScanNodePtr &root, uint64_t fingerprint,
                                            uint64_t itemCount, const std::optional<QVError> &error)
{
    overdue_.erase(path);
    record(path, root, fingerprint, itemCount, error);
    // The owner is told only when no check of this path is marked as running.
    if (!checking_.count(path))
        hooks_.marksChanged(path);
}

bool QVFolderFreshnessChecker::record(const std::string &path, const QVScanNodePtr &root, uint64_t fingerprint,
                                      uint64_t itemCount, const std::optional<QVError> &error)
{
    lastCheck_[path] = currentTime();
    const bool current = hooks_.isCurrentResult(path, root);
    // A change needs an examined snapshot whose fingerprint or item count differs from the
    // result's. The stale mark follows it only while `root` is still the folder's shown result.
    const bool changed = !error && (fingerprint != root->sourceFingerprint() || itemCount != root->sourceItemCount());
    if (!error && current) {
        if (changed)
            stale_.insert(path);
        else
            stale_.erase(path);
    }
    return changed;
}

void QVFolderFreshnessChecker::answerWaiters(const std::string &path, const QVScanNodePtr &root, bool changed,
                                             bool examined)
{
    auto waiting = waiters_.find(path);
    if (waiting == waiters_.end())
        return;
    std::vector<Waiter> waiters = std::move(waiting->second);
    waiters_.erase(waiting);
    for (Waiter &waiter : waiters) {
        // Callers holding the same result share this answer. Those holding another result are
        // checked again, and because this check has left the checking set, that starts a fresh
        // one.
        if (waiter.root == root)
            waiter.completion(changed, examined);
        else
            validate(std::move(waiter.root), std::move(waiter.completion));
    }
}

void QVFolderFreshnessChecker::setUserChecking(const std::string &path, bool checking)
{
    if (checking)
        userChecking_.insert(path);
    else
        userChecking_.erase(path);
}

// Keeps the user-check mark and the last-check time, which `forget` also clears.
void QVFolderFreshnessChecker::clearMarks(const std::string &path)
{
    stale_.erase(path);
    checking_.erase(path);
}

void QVFolderFreshnessChecker::forget(const std::string &path)
{
    stale_.erase(path);
    checking_.erase(path);
    userChecking_.erase(path);
    lastCheck_.erase(path);
}
