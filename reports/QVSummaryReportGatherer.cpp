/*
 * Gathers every figure the PDF summary shows for one folder, on a worker thread, into `figures_`.
 * `gather` fills the header and page-1 values straight from the node, then builds the file list
 * and the whole-folder counts; either can fail with an error or stop on cancellation. It then
 * derives the categories, top files, large-file tally, history, changes and duplicate groups from
 * them. The steps share state through members: `files_` feeds the top files, the large-file tally
 * and the duplicate check, and `extensions_` feeds the categories. `baseline_` is set by
 * `gatherHistory` and read by `gatherChanges`, so that order is required.
 */
#include "reports/QVSummaryReportGatherer.h"

#include "engine/QVNodeOrder.h"
#include "engine/QVScanData.h"
#include "engine/store/QVRetainedScans.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVNameCollator.h"
#include "platform/QVPath.h"
#include "reports/QVComparedItem.h"
#include "reports/QVFileTypeCategory.h"
#include "reports/QVStorageStatus.h"
#include "reports/QVSummaryDuplicateCheck.h"
#include "reports/QVSummaryReportRenderer.h"
#include "widgets/QVShownName.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

// A name or path as the report shows it: invalid bytes as U+FFFD, control
// characters as visible symbols.
QString shown(std::string_view bytes)
{
    return QVShownPath(bytes);
}

} // namespace

QVSummaryReportGatherer::QVSummaryReportGatherer(QVScanNodePtr node, Context context, QVCancellationFlag cancelled)
    : node_(std::move(node)), context_(std::move(context)), cancelled_(std::move(cancelled))
{
}

std::optional<QVSummaryReportFigures> QVSummaryReportGatherer::gather(QVError *error)
{
    // Without a node there is nothing to report: no figures, and `error` is left untouched.
    if (!node_)
        return std::nullopt;
    const std::string url = node_->url();
    const std::string_view name = node_->nameView();
    // The header name falls back in three steps: the node's own name, then the last component of
    // its URL, then a fixed label.
    figures_.scanName = !name.empty() ? shown(name)
        : !QVLastPathComponent(url).empty() ? shown(QVLastPathComponent(url))
                                            : QStringLiteral("Scanned location");
    figures_.generatedDate = context_.now;
    figures_.location = shown(url);
    figures_.scannedSize = node_->size();
    figures_.scanDate = node_->scanDate();
    figures_.isVolumeRoot = node_->isVolumeRoot();
    figures_.volumeCapacity = node_->volumeCapacity();
    figures_.volumeFreeSpace = node_->volumeFreeSpace();
    figures_.volumeAvailableSpace = node_->volumeAvailableSpace();
    // Only the status word is kept; the renderer builds the detailed health line itself from the
    // volume figures stored just above.
    figures_.healthStatus =
        QVStorageStatusFor(node_->isVolumeRoot(), node_->volumeCapacity(), node_->volumeFreeSpace()).word;
    figures_.duplicateReadLimit = context_.duplicateReadLimit;

    // Short-circuits, so the subtree pass never runs after a failed or cancelled file list. A
    // false result from cancellation carries no error.
    if (!gatherFiles(error) || !gatherCounts(error))
        return std::nullopt;
    gatherCategories();
    gatherTopFiles();
    // Relies on `files_` being sorted larger first: the loop stops at the first file under 1 GiB.
    // For example, sizes of 3 GiB, 1 GiB and 900 MiB give a count of 2 and 4 GiB. Only files in
    // the list are counted.
    for (const QVScanNodePtr &file : files_) {
        if (file->size() < largeFileSize)
            break;
        ++figures_.largeFileCount;
        figures_.largeFileBytes += file->size();
    }
    gatherHistory();
    gatherChanges();
    gatherDuplicates();
    // The later steps can return early on cancellation and leave partial figures. This check turns
    // that into no figures rather than an incomplete report.
    if (cancelled_.isCancelled())
        return std::nullopt;
    return figures_;
}

bool QVSummaryReportGatherer::gatherFiles(QVError *error)
{
    QVError readError;
    files_ = QVScanData::largestFiles(node_, fileListLength, &cancelled_, &readError);
    // A read error takes precedence over cancellation and is passed on to the caller.
    if (!readError.isNull()) {
        QVSetError(error, readError);
        return false;
    }
    // Re-sorted by size, then path, so that equal sizes always come out in the same order for the
    // top files and the duplicate check.
    QVSortNodesBySizeThenPath(files_);
    return !cancelled_.isCancelled();
}

bool QVSummaryReportGatherer::gatherCounts(QVError *error)
{
    // `subtreeSummary` sets `error` itself on failure, so none is set here.
    std::optional<QVScanData::SubtreeSummary> summary = QVScanData::subtreeSummary(node_, &cancelled_, error);
    if (!summary)
        return false;
    figures_.folderCount = summary->folderCount;
    figures_.cloneCount = summary->cloneCount;
    extensions_ = std::move(summary->extensions);
    return !cancelled_.isCancelled();
}

// The categories of the folder's files, from the pass over every file: an
// extension two kinds share is counted file by file, each told by its
// content; by its extension only when they cannot be read.
void QVSummaryReportGatherer::gatherCategories()
{
    std::map<QString, QVSummaryReportFigures::Category> byName;
    const auto add = [&](const QString &category, uint64_t bytes, uint64_t count) {
        auto &entry = byName[category];
        entry.name = category;
        entry.bytes += bytes;
        entry.count += count;
    };
    // Collects the extensions whose category depends on content. Only their files are fetched one
    // by one; every other extension is categorised from its summary row.
    std::vector<std::string> shared;
    for (const QVFileExtensionSummary &row : extensions_)
        if (QVFileTypeCategoryDependsOnContent(row.extension))
            shared.push_back(row.extension);
    QVError error;
    const QVScanNodeList sharedFiles = shared.empty()
        ? QVScanNodeList()
        : QVScanData::filesMatchingExtensions(node_, shared, {}, uint64_t(INT64_MAX), &error);
    // If fetching those files fails, the error is dropped and every row is categorised by
    // extension alone, so the report still gets categories.
    const bool byContent = !shared.empty() && error.isNull();
    // When `byContent` holds, the content-dependent rows are skipped here and counted file by file
    // below, so no file is counted twice.
    for (const QVFileExtensionSummary &row : extensions_)
        if (!byContent || !QVFileTypeCategoryDependsOnContent(row.extension))
            add(QVFileTypeCategoryForExtension(row.extension), row.bytes, row.count);
    if (byContent)
        for (const QVScanNodePtr &file : sharedFiles)
            add(QVFileTypeCategoryForNode(*file), file->size(), 1);
    std::vector<QVSummaryReportFigures::Category> categories;
    // `byName` merges rows from different extensions that land in the same category. For example,
    // two extensions mapping to one category give one entry whose bytes and counts are summed.
    for (auto &[name, category] : byName)
        categories.push_back(std::move(category));
    // Largest bytes first, with ties broken by collated name, so the order and hence the colours
    // are stable.
    std::stable_sort(categories.begin(), categories.end(), [](const auto &a, const auto &b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return QVCompareNames(a.name.toStdString(), b.name.toStdString()) < 0;
    });
    // Colours are assigned by rank. The FILES figure is the sum of the category counts, so it
    // matches what the breakdown shows.
    for (size_t place = 0; place < categories.size(); ++place) {
        categories[place].color = QVSummaryReportRenderer::categoryColor(place);
        figures_.fileCount += categories[place].count;
    }
    figures_.categories = std::move(categories);
}

void QVSummaryReportGatherer::gatherTopFiles()
{
    // Takes the first 50 of the sorted list. The location is the file's URL with its last
    // component removed.
    for (size_t i = 0; i < std::min(topFileCount, files_.size()); ++i) {
        const QVScanNodePtr &file = files_[i];
        const std::string path = file->url();
        figures_.topFiles.push_back({shown(file->nameView()), QVFileTypeCategoryForNode(*file), file->size(),
                                     shown(QVDeletingLastPathComponent(path))});
    }
}

// What the retained scans are searched for: the folder, or the group, as
// the browser shows it. A folder (or group) standing at the root of a disk
// scan, other than the scanned root itself, is the presented root's.
QVComparedItem QVSummaryReportGatherer::comparedItem() const
{
    // Without a given scan root the folder is treated as its own root.
    const QVScanNodePtr &root = context_.scanRoot ? context_.scanRoot : node_;
    const std::string folderPath = QVStandardizePath(node_->url());
    // True only for a node other than the root that sits at the same standardized path as a disk
    // root. That node is compared as the presented root's item.
    const bool presented = node_ != root && root->isVolumeRoot() && folderPath == QVStandardizePath(root->url());
    return QVComparedItem::of(*node_, presented);
}

// The location's scans, newest first: this one, then the retained scans of
// the same location that hold the folder; the newest earlier one holding
// it is its baseline. A folder below the root has no date of its own: it
// is listed at its scan's date.
void QVSummaryReportGatherer::gatherHistory()
{
    std::vector<QVSummaryReportFigures::HistoryEntry> history;
    const QVScanNodePtr &root = context_.scanRoot ? context_.scanRoot : node_;
    // The current scan is listed first, using the folder's own date or else its root's date. With
    // neither date, the current scan is not listed.
    if (const std::optional<double> date = node_->scanDate() ? node_->scanDate() : root->scanDate())
        history.push_back({*date, node_->size()});
    const QVScanIdentity shownScan = QVScanIdentity::ofRoot(root);
    const QVComparedItem item = comparedItem();
    for (const std::string &url : context_.retainedScanURLs) {
        if (cancelled_.isCancelled())
            return;
        const std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(url, nullptr);
        if (!metadata)
            continue;
        const QVScanRelation relation = QVRelationOfScan(QVScanIdentity::ofRetained(url, *metadata), shownScan);
        // Skips scans of other locations and the scan being shown, so it never appears twice.
        if (relation == QVScanRelation::OtherLocation || relation == QVScanRelation::SameScan)
            continue;
        // A retained scan is worth loading only while the history has room or no earlier baseline
        // has been found. Once both are settled, the remaining URLs are skipped without being
        // opened.
        const bool wanted = history.size() < historyLength || (!baseline_ && relation == QVScanRelation::Earlier);
        if (!wanted)
            continue;
        // Scans that fail to load or that lack the compared item are skipped silently.
        const QVScanNodePtr retainedRoot = QVLoadRetainedScanRoot(url, nullptr);
        const QVScanNodePtr found = retainedRoot ? QVFindComparedItem(retainedRoot, item) : nullptr;
        if (!found)
            continue;
        const double date = metadata->scanDate;
        const bool listed = std::any_of(history.begin(), history.end(),
                                        [&](const auto &entry) { return QVIsSameScanDate(entry.date, date); });
        // A date already listed (by `QVIsSameScanDate`) or a zero date adds no history row, but
        // such a scan can still become the baseline below.
        if (!listed && history.size() < historyLength && date != 0)
            history.push_back({date, found->size()});
        // Because `retainedScanURLs` is newest first, the first earlier scan that holds the item
        // becomes the baseline, which is the newest earlier one.
        if (!baseline_ && relation == QVScanRelation::Earlier)
            baseline_ = found;
    }
    // Re-sorted newest first, because the current scan's entry may not be the newest and retained
    // scans were appended in URL order.
    std::stable_sort(history.begin(), history.end(), [](const auto &a, const auto &b) { return a.date > b.date; });
    figures_.history = std::move(history);
    if (baseline_)
        figures_.baselineSize = baseline_->size();
}

// The folder's children that grew or shrank since the baseline, by name.
void QVSummaryReportGatherer::gatherChanges()
{
    if (!baseline_)
        return;
    std::map<std::string, int64_t> deltas;
    // Children are matched by name. A nameless child is keyed by its URL instead.
    const auto keyOf = [](const QVScanNodePtr &child) {
        return child->nameView().empty() ? child->url() : std::string(child->nameView());
    };
    // Baseline sizes are subtracted and current sizes added. For example, "Photos" at 10 GB before
    // and 12 GB now nets +2 GB. A child present in only one scan nets its full size, and children
    // that net zero are dropped.
    for (const QVScanNodePtr &child : baseline_->children())
        deltas[keyOf(child)] -= int64_t(child->size());
    for (const QVScanNodePtr &child : node_->children())
        deltas[keyOf(child)] += int64_t(child->size());
    std::vector<QVSummaryReportFigures::Change> changes;
    for (const auto &[key, delta] : deltas)
        if (delta != 0)
            changes.push_back({shown(key), delta});
    std::stable_sort(changes.begin(), changes.end(), [](const auto &a, const auto &b) {
        // Magnitudes are computed unsigned so that negating the most negative delta cannot
        // overflow.
        const uint64_t magnitudeA = a.delta < 0 ? uint64_t(0) - uint64_t(a.delta) : uint64_t(a.delta);
        const uint64_t magnitudeB = b.delta < 0 ? uint64_t(0) - uint64_t(b.delta) : uint64_t(b.delta);
        if (magnitudeA != magnitudeB)
            return magnitudeA > magnitudeB;
        return QVCompareNames(a.name.toStdString(), b.name.toStdString()) < 0;
    });
    // Keeps the seven largest changes, with ties in collated name order.
    if (changes.size() > changeCount)
        changes.resize(changeCount);
    figures_.changes = std::move(changes);
}

void QVSummaryReportGatherer::gatherDuplicates()
{
    // The duplicate check runs only over the file list, not over every file in the folder, within
    // the configured read limit.
    const QVSummaryDuplicateCheck::Result result =
        QVSummaryDuplicateCheck(context_.duplicateReadLimit).run(files_, cancelled_);
    for (const QVSummaryDuplicateCheck::Group &group : result.groups) {
        const QVScanNodePtr &first = group.files.front();
        const std::string path = first->url();
        // A nameless first copy is shown as "Unnamed file", and an empty URL leaves the location
        // blank.
        figures_.duplicateGroups.push_back(
            {first->nameView().empty() ? QStringLiteral("Unnamed file") : shown(first->nameView()),
             path.empty() ? QString() : shown(QVDeletingLastPathComponent(path)), uint64_t(group.files.size()),
             group.saving});
    }
    figures_.unverifiedDuplicateCandidates = result.unverifiedFiles;
}
