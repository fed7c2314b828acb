#include "engine/QVDirectoryScanner.h"

#include "engine/QVScanScope.h"
#include "engine/QVScanSettings.h"
#include "engine/QVScanWalk.h"
#include "engine/QVSourceSnapshot.h"
#include "platform/QVClock.h"
#include "platform/QVDispatch.h"
#include "platform/QVFreeMemory.h"
#include "platform/QVPath.h"
#include "platform/QVVolumeInfo.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <new>

namespace {

using ProgressHandler = QVDirectoryScanner::ProgressHandler;
using SharedProgress = std::shared_ptr<const ProgressHandler>;

// The walk's fraction approaches this scale as the counted bytes pass the
// estimate.
constexpr double walkFractionScale = 0.92;

void postProgress(const SharedProgress &progress, uint64_t bytes, uint64_t items, double fraction)
{
    if (!progress)
        return;
    QVDispatchMain([progress, bytes, items, fraction] { (*progress)(bytes, items, fraction); });
}

// The root node, its facts and, at a mount point measured as a volume, the
// volume's figures. `wholeFileSystem` tells whether those figures describe
// what the mount shows (not so for a mount of part of a file system).
QVScanNodePtr makeRoot(const std::string &rootPath, bool asFolder, QVFileFacts &rootFacts, bool &wholeFileSystem)
{
    wholeFileSystem = true;
    const bool readable = !rootPath.empty() && QVReadFileFacts(AT_FDCWD, rootPath.c_str(), rootFacts) == 0;
    QVScanNodePtr root = QVScanNode::create(rootPath, readable && rootFacts.isDirectory());
    if (root->isDirectory())
        root->setIdentity(rootFacts.identity());
    if (!readable || asFolder)
        return root;
    const QVVolumeInfo volume = QVVolumeInfo::read(rootPath);
    if (!volume.isMountRoot())
        return root;
    root->setVolumeRoot(true);
    wholeFileSystem = volume.mountsWholeFileSystem();
    if (!volume.name().empty())
        root->setName(volume.name());
    root->setVolumeCapacity(volume.capacity());
    root->setVolumeFreeSpace(volume.availableCapacity());
    // Space available for important use is never below the free space.
    root->setVolumeAvailableSpace(std::max(volume.availableCapacity(), root->volumeFreeSpace()));
    return root;
}

// Space the volume uses that the walk did not find (other mounts' hidden
// parts, file-system overhead, items left out) shows as "hidden space…";
// the root then stands for the whole used space. A mount of part of a file
// system keeps the walked total: the rest of the used space lies outside
// what it shows.
void accountHiddenSpace(QVScanNode &root, const std::string &rootPath)
{
    const uint64_t capacity = root.volumeCapacity();
    const uint64_t free = root.volumeFreeSpace();
    if (!root.isVolumeRoot() || capacity == 0)
        return;
    const uint64_t used = capacity > free ? capacity - free : 0;
    if (used > root.size()) {
        QVScanNodePtr hidden = QVScanNode::create(root.tree(), rootPath, false);
        hidden->setName(QVHiddenSpaceName);
        hidden->setVirtualNode(true);
        hidden->setSize(used - root.size());
        root.addChild(std::move(hidden));
    }
    root.setSize(used);
}

// Root facts that a folder scan stores, the progress of the finishing
// stages, hidden space and the sort. Returns false when cancelled.
bool finishTree(QVScanNode &root, QVScanWalk &walk, const std::string &rootPath, bool wholeFileSystem,
                uint64_t estimate, const SharedProgress &progress, const std::atomic<bool> &cancelled)
{
    root.setScanDate(QVSecondsSince1970());
    root.setScanIssues(walk.issues().takeIssues());
    if (!root.isVolumeRoot()) {
        root.setSourceFingerprint(walk.fingerprint());
        root.setSourceItemCount(walk.hashedItems());
    }
    const uint64_t bytes = walk.countedBytes();
    const uint64_t items = walk.countedItems();
    postProgress(progress, bytes, items,
                 estimate ? QVDirectoryScanner::walkDoneFraction : QVDirectoryScanner::noEstimateFraction);
    if (estimate)
        postProgress(progress, bytes, items, QVDirectoryScanner::volumeDoneFraction);
    if (wholeFileSystem)
        accountHiddenSpace(root, rootPath);
    // The walk ordered every folder below the root.
    if (!root.sortAndGroupChildren([&cancelled] { return cancelled.load(std::memory_order_relaxed); }))
        return false;
    if (estimate && !cancelled.load())
        postProgress(progress, bytes, items, QVDirectoryScanner::sortDoneFraction);
    return true;
}

// The whole scan on the calling thread: the sorted root, or null when
// cancellation was requested at any point.
QVScanNodePtr scanTree(const std::string &rootPath, bool asFolder, uint64_t estimate, const QVScanSettings &settings,
                       const SharedProgress &progress, const std::atomic<bool> &cancelled)
{
    QVFileFacts rootFacts;
    bool wholeFileSystem = true;
    QVScanNodePtr root = makeRoot(rootPath, asFolder, rootFacts, wholeFileSystem);
    const QVScanScope scope(rootPath, rootFacts, settings);
    QVScanWalk walk(root, rootFacts, scope, cancelled, [&](uint64_t bytes, uint64_t items) {
        postProgress(progress, bytes, items, QVDirectoryScanner::walkProgressFraction(bytes, estimate));
    });
    walk.run();
    QVReturnFreeMemory();
    if (!cancelled.load())
        finishTree(*root, walk, rootPath, wholeFileSystem, estimate, progress, cancelled);
    // Whatever happened, a cancellation requested by now wins.
    return cancelled.load() ? nullptr : root;
}

// The scan of `rootPath`, unless it runs out of memory: then no root and
// the error that says so, with what the walk held already given back.
QVScanNodePtr scanTreeInMemoryLeft(const std::string &rootPath, bool asFolder, uint64_t estimate,
                                   const QVScanSettings &settings, const SharedProgress &progress,
                                   const std::atomic<bool> &cancelled, std::optional<QVError> &error)
{
    try {
        return scanTree(rootPath, asFolder, estimate, settings, progress, cancelled);
    } catch (const std::bad_alloc &) {
        QVReturnFreeMemory();
        error = QVDirectoryScanner::notEnoughMemory(rootPath);
        return nullptr;
    }
}

} // namespace

QVError QVDirectoryScanner::notEnoughMemory(const std::string &path)
{
    return QVError{QString::fromLatin1(QVScanErrorDomain), ENOMEM,
                   QStringLiteral("There was not enough memory to finish the scan of \u201C%1\u201D.")
                       .arg(QVDisplayString(path))};
}

// Hands the end of a scan to its completion on the main thread. A
// cancellation requested by then wins over the root and the error.
void QVDirectoryScanner::deliver(const std::shared_ptr<State> &state,
                                 const std::shared_ptr<CompletionHandler> &completion, QVScanNodePtr root,
                                 std::optional<QVError> error)
{
    if (state->cancellationRequested.load()) {
        root = nullptr;
        error.reset();
    }
    const bool cancelled = !root && !error;
    QVDispatchMain([state, root = std::move(root), completion, error = std::move(error), cancelled] {
        state->scanning.store(false);
        if (*completion)
            (*completion)(root, error, cancelled);
    });
}

QVDirectoryScanner::QVDirectoryScanner() : state_(std::make_shared<State>()) {}

// A running walk holds the state on its own, so it may outlive the scanner.
QVDirectoryScanner::~QVDirectoryScanner() = default;

bool QVDirectoryScanner::isScanning() const
{
    return state_->scanning.load();
}

bool QVDirectoryScanner::cancellationRequested() const
{
    return state_->cancellationRequested.load();
}

void QVDirectoryScanner::cancel()
{
    state_->cancellationRequested.store(true);
}

double QVDirectoryScanner::walkProgressFraction(uint64_t countedBytes, uint64_t estimatedTotalBytes)
{
    if (estimatedTotalBytes == 0)
        return noEstimateFraction;
    const double ratio = double(countedBytes) / double(estimatedTotalBytes);
    return std::min(walkFractionLimit, walkFractionScale * (1.0 - std::exp(-2.0 * ratio)));
}

void QVDirectoryScanner::scanURL(const std::string &url, const QVScanSettings &settings, uint64_t estimatedTotalBytes,
                                 ProgressHandler progress, CompletionHandler completion)
{
    bool idle = false;
    if (!state_->scanning.compare_exchange_strong(idle, true))
        return;
    state_->cancellationRequested.store(false);
    std::shared_ptr<State> state = state_;
    SharedProgress sharedProgress = progress ? std::make_shared<const ProgressHandler>(std::move(progress)) : nullptr;
    auto finished = std::make_shared<CompletionHandler>(std::move(completion));
    const std::string rootPath = QVStandardizePath(url);
    const bool started = QVTryDispatchWalk([state, rootPath, asFolder = scansAsFolder_, estimatedTotalBytes, settings,
                                            sharedProgress, finished] {
        std::optional<QVError> error;
        QVScanNodePtr root = scanTreeInMemoryLeft(rootPath, asFolder, estimatedTotalBytes, settings, sharedProgress,
                                                  state->cancellationRequested, error);
        deliver(state, finished, std::move(root), std::move(error));
    });
    // No thread could be started for the walk: the system is out of memory.
    if (!started)
        deliver(state, finished, nullptr, notEnoughMemory(rootPath));
}

void QVDirectoryScanner::captureSourceSnapshotAtURL(const std::string &url, const QVScanSettings &settings,
                                                    SnapshotHandler completion)
{
    QVDispatchSnapshot([rootPath = QVStandardizePath(url), settings,
                        completion = std::move(completion)]() mutable {
        SourceFigures figures = sourceFiguresAtPath(rootPath, settings);
        if (!completion)
            return;
        QVDispatchMain([completion = std::move(completion), figures = std::move(figures)] {
            completion(figures.fingerprint, figures.itemCount, figures.error);
        });
    });
}

QVDirectoryScanner::SourceFigures QVDirectoryScanner::sourceFiguresAtPath(const std::string &path,
                                                                          const QVScanSettings &settings)
{
    SourceFigures figures;
    try {
        QVSourceSnapshot snapshot(path, settings);
        snapshot.run();
        figures.fingerprint = snapshot.fingerprint();
        figures.itemCount = snapshot.itemCount();
        figures.error = snapshot.error();
    } catch (const std::bad_alloc &) {
        figures.error = QVError::fromErrno(ENOMEM, QVDisplayString(path));
    }
    return figures;
}
