#pragma once
// The scans started from the overview: at most one walk per location,
// several locations at a time. It holds each running walk by its
// location's standardized path with its own serial number and the progress
// it shows, and the walks let go of while stuck on a dead mount. It
// knows nothing of rows: it reports each shown progress value and each
// end through its handlers, on the main thread.

#include "engine/QVScanNode.h"
#include "platform/QVError.h"
#include "platform/QVVolumeProbe.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVDirectoryScanner;
class QVSettingsFile;

class QVOverviewScanRunner : public QObject {
    Q_OBJECT
public:
    // A disk is measured as its volume, with an estimate of its used space;
    // a folder as a folder wherever it is mounted, without an estimate.
    enum class Kind { Disk, Folder };
    struct Outcome {
        Kind kind = Kind::Folder;
        QVScanNodePtr root;
        std::optional<QVError> error;
        bool cancelled = false;
    };
    // The value a running scan now shows (0 to `shownProgressLimit`), or
    // `activity` for a scan without an estimate.
    using ProgressHandler = std::function<void(const std::string &path, double shown)>;
    // The scan of `path` has ended; it no longer counts as running.
    using EndHandler = std::function<void(const std::string &path, const Outcome &outcome)>;

    static constexpr double activity = -1;
    // A shown fraction never reaches 1 before its scan has ended.
    static constexpr double shownProgressLimit = 0.995;

    explicit QVOverviewScanRunner(QVSettingsFile &defaults, QObject *parent = nullptr);
    // Running walks are asked to stop: they would hold up the end of the process.
    ~QVOverviewScanRunner() override;

    void setProgressHandler(ProgressHandler handler) { progressHandler_ = std::move(handler); }
    void setEndHandler(EndHandler handler) { endHandler_ = std::move(handler); }
    // How long a location may take to answer a look before its walk, and
    // how long a cancelled walk may take to stop before its scan ends anyway.
    void setLocationTimeout(int milliseconds) { locationTimeout_ = milliseconds; }

    // Starts the scan of `path` unless one runs there (false then). The
    // walk starts once the location has answered a look in time; one that
    // does not answer (a dead network mount) ends its scan with that error
    // and gets no walk, which would wait on it for ever. `estimate` (bytes,
    // 0 for none) drives the progress fraction.
    bool start(const std::string &path, Kind kind, uint64_t estimate);
    // Asks the scan of `path` to stop. A walk that has not stopped within
    // the location's time is stuck in the kernel: its scan ends as
    // cancelled at once and the walk is let go of, to end on its own.
    void cancel(const std::string &path);
    void cancelAll();

    bool isScanning(const std::string &path) const { return running_.count(path) != 0; }
    size_t runningCount() const { return running_.size(); }
    std::vector<std::string> runningPaths() const;
    std::map<std::string, double> progressByPath() const;
    // The mean shown progress of the scans that have an estimate; nothing
    // when none has (averaging the others' 0 in would hold it at 0).
    std::optional<double> meanEstimatedProgress() const;

private:
    struct Running {
        std::unique_ptr<QVDirectoryScanner> scanner;
        // A disk's scan reports a fraction; a folder's has no estimate.
        Kind kind = Kind::Folder;
        // No later scan of the location shares it (a scanner's address may be reused).
        uint64_t serial = 0;
        double shownProgress = 0;
    };
    bool isCurrent(const std::string &path, const QVDirectoryScanner *scanner) const;
    void startWalkOnceLocationAnswers(const std::string &path, QVDirectoryScanner *scanner, uint64_t estimate);
    void walkProgressed(const std::string &path, const QVDirectoryScanner *scanner, double fraction);
    void walkEnded(const std::string &path, const QVDirectoryScanner *scanner, QVScanNodePtr root,
                   const std::optional<QVError> &error, bool cancelled);
    void endIfStillRunning(const std::string &path, uint64_t serial);
    // Lets go of a walk that was left to end on its own; true when
    // `scanner` was one.
    bool releaseAbandonedScanner(const QVDirectoryScanner *scanner);

    QVSettingsFile &defaults_;
    int locationTimeout_ = QVVolumeProbe::defaultTimeoutMilliseconds;
    std::map<std::string, Running> running_;
    // Walks whose scans ended while they still ran (cancelled but stuck on
    // a dead mount), kept until they end so that no later scan is taken
    // for them.
    std::vector<std::unique_ptr<QVDirectoryScanner>> abandoned_;
    uint64_t lastSerial_ = 0;
    ProgressHandler progressHandler_;
    EndHandler endHandler_;
};
