#include "reports/QVGrowthBaselines.h"

#include "browser/QVVolumePresentation.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"

namespace {

QVError folderMissing(const QVGrowthQuery &query)
{
    return QVError{QVSQLiteErrorDomain, 0,
                   QStringLiteral("The saved scan no longer holds “%1”.").arg(QVDisplayString(query.folderPath))};
}

// The compared folder in a retained scan's tree: the root as the browser
// presents it, or the folder's own row.
QVScanNodePtr folderIn(const QVScanNodePtr &root, const QVGrowthQuery &query)
{
    if (query.presentsVolume && QVStandardizePath(root->url()) == query.folderPath)
        return QVVolumePresentation(root).root();
    return QVFindNodeAtPath(root, query.folderPath);
}

} // namespace

QVGrowthHistory QVFindGrowthBaselines(const std::vector<std::string> &urls, const QVGrowthQuery &query,
                                      const QVCancellationFlag &cancelled)
{
    QVGrowthHistory history;
    QVForEachEarlierScan(urls, query.shown, true, [&](const std::string &url, const QVScanMetadata &metadata) {
        if (cancelled.isCancelled())
            return false;
        // Whether it holds the folder is one look-up by path; its tree is
        // read (and its rows' links checked) only when it is chosen.
        QVError error;
        const std::shared_ptr<QVScanStore> store = QVOpenRetainedScan(url, &error);
        const QVScanNodePtr folder = store ? store->nodeAtPath(query.folderPath) : nullptr;
        if (!folder && store && store->lastReadError())
            error = *store->lastReadError();
        if (!folder && !error.isNull()) {
            if (!history.error)
                history.error = error;
            return true;
        }
        if (folder)
            history.baselines.push_back({url, QVScanIdentity::ofRetained(url, metadata).scanDate});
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
    const QVScanNodePtr folder = folderIn(root, query);
    if (!folder) {
        QVSetError(error, folderMissing(query));
        return std::nullopt;
    }
    QVGrowthFolder read;
    read.size = folder->size();
    read.scanDate = baseline.scanDate;
    read.isVolumeRoot = folder->isVolumeRoot();
    read.volumeFreeSpace = root->volumeFreeSpace();
    for (const QVScanNodePtr &child : folder->children())
        read.children.push_back(QVGrowthChild::of(child, false));
    if (const std::shared_ptr<QVScanStore> store = root->scanStore(); store && store->lastReadError()) {
        QVSetError(error, *store->lastReadError());
        return std::nullopt;
    }
    return read;
}

QVGrowthFolder QVGrowthFolderOf(const QVScanNodePtr &node, std::optional<double> scanDate)
{
    QVGrowthFolder folder;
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
    if (!data.history.baselines.empty() && !cancelled.isCancelled()) {
        QVError error;
        if (const std::optional<QVGrowthFolder> first = QVReadGrowthBaseline(data.history.baselines.front(), query, &error))
            data.first = QVCompareGrowth(data.now, *first);
        else
            data.firstError = error;
    }
    return data;
}
