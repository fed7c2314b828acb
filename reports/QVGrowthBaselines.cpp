/*
 * Finds the earlier retained scans that still hold the compared item and reads the newest of them
 * for Storage Growth. QVFindGrowthBaselines walks the earlier scans newest first and opens each
 * one only to look the item up, collecting at most QVGrowthBaselineLimit baselines.
 * QVReadGrowthBaseline then loads one baseline's tree and copies the item's size, date and
 * children. QVProduceStorageGrowth builds the folder now with QVGrowthFolderOf, gathers the
 * history, and compares with the front baseline only. Failures are recorded in the history or in
 * firstError rather than ending the run.
 */
#include "reports/QVGrowthBaselines.h"

#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"

namespace {

// For a group item the message names the smaller-objects group inside its folder; otherwise it
// names only the folder.
QVError itemMissing(const QVGrowthQuery &query)
{
    const QString folder = QVDisplayString(query.item.folderPath);
    return QVError{QVSQLiteErrorDomain, 0,
                   query.item.group
                       ? QStringLiteral("The saved scan holds no “%1” in “%2”.")
                             .arg(QString::fromUtf8(QVSmallerObjectsName), folder)
                       : QStringLiteral("The saved scan no longer holds “%1”.").arg(folder)};
}

} // namespace

QVGrowthHistory QVFindGrowthBaselines(const std::vector<std::string> &urls, const QVGrowthQuery &query,
                                      const QVCancellationFlag &cancelled)
{
    QVGrowthHistory history;
    // The callback's result decides whether the walk goes on. It returns false on cancellation or
    // once the limit is reached, and true otherwise.
    QVForEachEarlierScan(urls, query.shown, true, [&](const std::string &url, const QVScanMetadata &metadata) {
        if (cancelled.isCancelled())
            return false;
        // Whether it holds the item is a look-up by path; its tree is read
        // (and its rows' links checked) only when it is chosen.
        QVError error;
        const std::shared_ptr<QVScanStore> store = QVOpenRetainedScan(url, &error);
        const bool holds = store && QVStoreHoldsComparedItem(*store, query.item, &error);
        // A scan that failed to open or to be looked up is skipped, and only the first such error
        // is kept. A scan that opened but lacks the item leaves the error null and is passed over
        // at the next check.
        if (!holds && !error.isNull()) {
            if (!history.error)
                history.error = error;
            return true;
        }
        if (holds)
            history.baselines.push_back({url, QVScanIdentity::ofRetained(url, metadata).scanDate});
        // With a limit of 50, the fiftieth push makes the size 50, the comparison fails and the
        // walk stops.
        return history.baselines.size() < QVGrowthBaselineLimit;
    }, &history.error);
    return history;
}

std::optional<QVGrowthFolder> QVReadGrowthBaseline(const QVGrowthBaseline &baseline, const QVGrowthQuery &query,
                                                   QVError *error)
{
    const QVScanNodePtr root = QVLoadRetainedScanRoot(baseline.file, error);
    if (!root)
        return std::nullopt;
    // The root loaded, yet the item's path or group is no longer in that tree.
    const QVScanNodePtr folder = QVFindComparedItem(root, query.item);
    if (!folder) {
        QVSetError(error, itemMissing(query));
        return std::nullopt;
    }
    QVGrowthFolder read;
    read.size = folder->size();
    read.scanDate = baseline.scanDate;
    read.isVolumeRoot = folder->isVolumeRoot();
    read.volumeFreeSpace = root->volumeFreeSpace();
    for (const QVScanNodePtr &child : folder->children())
        read.children.push_back(QVGrowthChild::of(child, false));
    // The store's last read error is checked only after the children were copied, so a failure
    // recorded while they were read discards the whole result.
    if (const std::shared_ptr<QVScanStore> store = root->scanStore(); store && store->lastReadError()) {
        QVSetError(error, *store->lastReadError());
        return std::nullopt;
    }
    return read;
}

QVGrowthFolder QVGrowthFolderOf(const QVScanNodePtr &node, std::optional<double> scanDate)
{
    QVGrowthFolder folder;
    // A null node gives an empty folder: size 0, no date and no children.
    if (!node)
        return folder;
    folder.size = node->size();
    folder.scanDate = scanDate;
    folder.isVolumeRoot = node->isVolumeRoot();
    folder.volumeFreeSpace = node->volumeFreeSpace();
    for (const QVScanNodePtr &child : node->children())
        folder.children.push_back(QVGrowthChild::of(child, true));
    return folder;
}

QVStorageGrowthData QVProduceStorageGrowth(const QVScanNodePtr &node, std::optional<double> scanDate,
                                           const QVGrowthQuery &query, const std::vector<std::string> &urls,
                                           const QVCancellationFlag &cancelled)
{
    QVStorageGrowthData data;
    data.now = QVGrowthFolderOf(node, scanDate);
    data.history = QVFindGrowthBaselines(urls, query, cancelled);
    // Only the newest baseline is read, and not after cancellation. A failed read leaves `first`
    // empty and keeps the reason in firstError.
    if (!data.history.baselines.empty() && !cancelled.isCancelled()) {
        QVError error;
        if (const std::optional<QVGrowthFolder> first = QVReadGrowthBaseline(data.history.baselines.front(), query, &error))
            data.first = QVCompareGrowth(data.now, *first);
        else
            data.firstError = error;
    }
    return data;
}
