#pragma once
// Whether saved folder results still match their folders. A check takes a
// snapshot of the folder (its fingerprint and item count, as a scan would
// measure them) and compares it with the result's. It holds, by the
// folder's standardized path, the folders being checked, those found
// changed ("stale"), those whose check the user started with View, when
// each was last checked, and the callers waiting on a running check.
// Nothing of it is stored. It knows nothing of rows: it asks its owner
// which result a folder shows now, and tells it when a folder's marks
// changed.

#include "engine/QVScanNode.h"
#include "platform/QVError.h"
#include "platform/QVVolumeProbe.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QVSettingsFile;

class QVFolderFreshnessChecker : public QObject {
    Q_OBJECT
public:
    // (changed, examined)
    using Completion = std::function<void(bool changed, bool examined)>;
    using SnapshotHandler = std::function<void(uint64_t fingerprint, uint64_t itemCount, std::optional<QVError> error)>;
    using SnapshotCapturer = std::function<void(const std::string &url, SnapshotHandler completion)>;
    struct Hooks {
        // Whether `root` is still the result shown for the folder at `path`.
        std::function<bool(const std::string &path, const QVScanNodePtr &root)> isCurrentResult;
        // The marks of the folder at `path` changed.
        std::function<void(const std::string &path)> marksChanged;
    };

    // How long a check may take before it counts as not examined (the
    // row then offers its saved result as one that may have changed).
    static constexpr int defaultTimeoutMs = 30000;
    // A check completed this recently is not repeated by `checkDue`.
    static constexpr double recheckSeconds = 10.0;

    QVFolderFreshnessChecker(QVSettingsFile &defaults, Hooks hooks, QObject *parent = nullptr);

    // How folder snapshots are taken (the scanner's own pass by default).
    void setSnapshotCapturer(SnapshotCapturer capturer) { snapshotCapturer_ = std::move(capturer); }
    void setTimeout(int milliseconds) { timeout_ = milliseconds; }
    // How long a folder may take to answer a look before its snapshot.
    void setLocationTimeout(int milliseconds) { locationTimeout_ = milliseconds; }

    // Checks the saved folder result `root`. `completion` (may be empty)
    // gets (false, false) at once for a result that cannot be checked (a
    // disk's, an undated one). Snapshots walk the whole folder and cannot
    // be stopped, so they do not pile up: a caller that finds a check of
    // the folder running waits for its answer.
    void validate(QVScanNodePtr root, Completion completion);
    // Checks each of `results` not being checked and not checked within
    // `recheckSeconds`.
    void checkDue(const std::map<std::string, QVScanNodePtr> &results);

    bool isChecking(const std::string &path) const { return checking_.count(path) != 0; }
    bool isStale(const std::string &path) const { return stale_.count(path) != 0; }
    bool isUserChecking(const std::string &path) const { return userChecking_.count(path) != 0; }
    const std::set<std::string> &checkingPaths() const { return checking_; }
    const std::set<std::string> &stalePaths() const { return stale_; }
    const std::map<std::string, double> &lastCheckByPath() const { return lastCheck_; }

    // A check the user started with View: the row says so until it answers.
    void setUserChecking(const std::string &path, bool checking);
    // A scan of the folder started: it is neither stale nor being checked.
    void clearMarks(const std::string &path);
    // The folder's shown result is a new one, or none.
    void clearStale(const std::string &path) { stale_.erase(path); }
    // The folder left the overview.
    void forget(const std::string &path);

    static double currentTime();

private:
    void start(const std::string &path, QVScanNodePtr root, Completion completion);
    // The snapshot of the folder at `url`, by the capturer tests set or by
    // the scanner's own pass once the folder's mount has answered.
    void captureSnapshot(const std::string &url, SnapshotHandler answered);
    void answered(const std::string &path, const QVScanNodePtr &root, const Completion &completion,
                  uint64_t fingerprint, uint64_t itemCount, const std::optional<QVError> &error);
    // A snapshot that answered after its check had run out of time.
    void answeredLate(const std::string &path, const QVScanNodePtr &root, uint64_t fingerprint, uint64_t itemCount,
                      const std::optional<QVError> &error);
    // Notes when the folder was checked and, when the snapshot examined it
    // and `root` is still the folder's result, whether it changed; returns
    // whether the snapshot differs from `root`.
    bool record(const std::string &path, const QVScanNodePtr &root, uint64_t fingerprint, uint64_t itemCount,
                const std::optional<QVError> &error);
    void answerWaiters(const std::string &path, const QVScanNodePtr &root, bool changed, bool examined);

    QVSettingsFile &defaults_;
    Hooks hooks_;
    SnapshotCapturer snapshotCapturer_;
    int timeout_ = defaultTimeoutMs;
    int locationTimeout_ = QVVolumeProbe::defaultTimeoutMilliseconds;
    std::set<std::string> checking_;
    std::set<std::string> stale_;
    // Folders whose check the user started with View: their rows show
    // "Checking…", disabled, until it answers.
    std::set<std::string> userChecking_;
    std::map<std::string, double> lastCheck_;
    // Callers that asked while a check of the same folder was running.
    struct Waiter {
        QVScanNodePtr root;
        Completion completion;
    };
    std::map<std::string, std::vector<Waiter>> waiters_;
    // Folders whose last snapshot ran out of time and is still walking.
    std::set<std::string> overdue_;
};
