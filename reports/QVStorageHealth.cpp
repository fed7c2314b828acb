/*
 * Gathers Storage Health's figures: disk capacity, free space and status from the scanned root;
 * the base for shares and the top-level categories from the shown root. It then tells the trend
 * against the newest retained baseline found for the scanned root's identity.
 */
#include "reports/QVStorageHealth.h"

#include "appearance/QVFormatNumber.h"
#include "engine/store/QVRetainedScans.h"
#include "reports/QVStorageHealthTrend.h"

QVStorageHealthData QVGatherStorageHealth(const QVScanNodePtr &shownRoot, const QVScanNodePtr &scannedRoot,
                                          const std::vector<std::string> &urls)
{
    QVStorageHealthData data;
    // Either root missing returns all defaults: no categories, empty trend, no error.
    if (!shownRoot || !scannedRoot)
        return data;
    data.isVolumeRoot = scannedRoot->isVolumeRoot();
    data.volumeCapacity = scannedRoot->volumeCapacity();
    data.volumeFreeSpace = scannedRoot->volumeFreeSpace();
    data.volumeAvailableSpace = scannedRoot->volumeAvailableSpace();
    data.status = QVStorageStatusFor(data.isVolumeRoot, data.volumeCapacity, data.volumeFreeSpace);
    data.rootSize = shownRoot->size();
    for (const QVScanNodePtr &child : shownRoot->children()) {
        // Checked before adding, and skipped virtual children do not count, so more than eight
        // children may be looked at.
        if (data.categories.size() >= QVHealthCategoryLimit)
            break;
        if (!child->isVirtualNode())
            data.categories.push_back({child->name(), child->size()});
    }

    // The trend compares scanned sizes with scanned sizes: an earlier
    // scan's stored size never holds the space the browser adds to a disk.
    const QVHealthHistory history = QVFindHealthBaseline(urls, QVScanIdentity::ofRoot(scannedRoot));
    // The error is reported only when no baseline was found; with no baseline and no error, the
    // trend text is still made.
    if (!history.baseline && history.error) {
        data.historyError = history.error;
        return data;
    }
    data.trendText = QVHealthTrendText({scannedRoot->size(), scannedRoot->scanDate(), data.isVolumeRoot,
                                        data.volumeFreeSpace},
                                       history.baseline);
    return data;
}

QString QVHealthShareText(uint64_t size, uint64_t rootSize)
{
    // Example: size 25 of root 200 gives 12.5, so "12.5%"; a zero root gives 0 instead of dividing
    // by zero.
    const double share = rootSize == 0 ? 0.0 : double(size) * 100.0 / double(rootSize);
    return QVFormatFixed(share, 1) + QStringLiteral("%");
}
