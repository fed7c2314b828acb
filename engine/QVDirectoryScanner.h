#pragma once
// Measures a folder or a whole volume into a sorted tree of scan nodes.
//
// The walk runs on the user-initiated pool; progress and completion arrive
// on the main thread, progress always before the completion. A scan never
// crosses into another mount, counts hard links once and, at a volume
// root, every byte of a shared extent once; failures of single items
// become scan issues on the root and never end the walk. Cancellation is
// the only thing that ends a walk early.

#include "engine/QVScanNode.h"
#include "engine/QVScanSettings.h"
#include "platform/QVError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QVDirectoryScanner {
public:
    // The stages of a scan given an estimate, as progress fractions: while
    // walking the fraction climbs from 0 to at most `walkFractionLimit`;
    // then each finishing stage is reported once, in this order.
    static constexpr double walkFractionLimit = 0.915;
    static constexpr double walkDoneFraction = 0.92;   // the walk is done
    static constexpr double volumeDoneFraction = 0.97; // hidden space is accounted
    static constexpr double sortDoneFraction = 0.995;  // the tree is sorted
    // Reported in place of a fraction throughout when no estimate was given.
    static constexpr double noEstimateFraction = -1;

    // Counted bytes, counted items and the fraction done (see the stages
    // above).
    using ProgressHandler = std::function<void(uint64_t countedBytes, uint64_t countedItems, double fraction)>;
    // The root unless cancelled or out of memory; the error is empty but for
    // a scan that could not finish for want of memory (notEnoughMemory(),
    // without a root): single failures are scan issues on the root.
    using CompletionHandler = std::function<void(QVScanNodePtr root, std::optional<QVError> error, bool cancelled)>;
    using SnapshotHandler = std::function<void(uint64_t fingerprint, uint64_t itemCount, std::optional<QVError> error)>;

    QVDirectoryScanner();
    ~QVDirectoryScanner();
    QVDirectoryScanner(const QVDirectoryScanner &) = delete;
    QVDirectoryScanner &operator=(const QVDirectoryScanner &) = delete;

    // Starts a scan of `url` (a folder or a mount point) with `settings`
    // unless one is running, in which case nothing happens and no handler is
    // ever called. `estimatedTotalBytes` (0 for none) drives the progress
    // fraction. `progress` may be empty; `completion` is called exactly once.
    void scanURL(const std::string &url, const QVScanSettings &settings, uint64_t estimatedTotalBytes,
                 ProgressHandler progress, CompletionHandler completion);
    // Whether the next scans measure their root as a folder even where it is
    // a mount point: no volume figures, hidden space or grouping of small
    // files, and the root gets the source fingerprint and item count that
    // tell later whether the folder changed. Off by default: a mount point
    // is measured as its volume.
    void setScansAsFolder(bool asFolder) { scansAsFolder_ = asFolder; }
    bool scansAsFolder() const { return scansAsFolder_; }
    // Asks the running walk to stop at its next poll. Any thread.
    void cancel();
    bool isScanning() const;
    bool cancellationRequested() const;

    // Computes the source fingerprint and item count of the folder `url`,
    // under `settings` as a scan would, on the snapshot pool and hands them to
    // `completion` (may be empty) on the main thread, with the reason the
    // folder itself could not be read, if so (see QVSourceSnapshot).
    static void captureSourceSnapshotAtURL(const std::string &url, const QVScanSettings &settings,
                                           SnapshotHandler completion);
    // The same on the calling thread, for the folder at the standardized
    // path `path`: a walk of the whole folder.
    struct SourceFigures {
        uint64_t fingerprint = 0;
        uint64_t itemCount = 0;
        std::optional<QVError> error;
    };
    static SourceFigures sourceFiguresAtPath(const std::string &path, const QVScanSettings &settings);

    // The walk's progress fraction for `countedBytes` of an estimate.
    static double walkProgressFraction(uint64_t countedBytes, uint64_t estimatedTotalBytes);
    // The error of a scan of `path` that ran out of memory.
    static QVError notEnoughMemory(const std::string &path);

private:
    struct State {
        std::atomic<bool> scanning{false};
        std::atomic<bool> cancellationRequested{false};
    };

    static void deliver(const std::shared_ptr<State> &state, const std::shared_ptr<CompletionHandler> &completion,
                        QVScanNodePtr root, std::optional<QVError> error);

    std::shared_ptr<State> state_;
    bool scansAsFolder_ = false;
};
