#include "reports/QVFileTypeBreakdown.h"

#include "appearance/QVColors.h"
#include "cleanup/QVCleanupWalks.h"
#include "cleanup/QVExcludedPaths.h"
#include "cleanup/QVNodeOrder.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVNameCollator.h"
#include "reports/QVFileTypeCategory.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>

struct QVFileTypeBreakdown::Tally {
    QString name;
    uint64_t bytes = 0;
    uint64_t count = 0;
    QVScanNodeList files;
};

namespace {

// More extensions than this are asked for by the ones they are not.
constexpr size_t extensionsNamedAtMost = 500;

void keepFirstError(std::optional<QVError> &kept, const QVError &error)
{
    if (!kept && !error.isNull())
        kept = error;
}

} // namespace

QVFileTypeBreakdown QVFileTypeBreakdown::gatherUnderNode(const QVScanNodePtr &scope,
                                                         const QVCancellationFlag *cancelled)
{
    if (!scope)
        return {};
    return scope->scanStore() ? fromStore(scope, cancelled) : fromTree(scope, cancelled);
}

QVFileTypeBreakdown QVFileTypeBreakdown::fromStore(const QVScanNodePtr &scope, const QVCancellationFlag *cancelled)
{
    QVFileTypeBreakdown breakdown;
    const std::shared_ptr<QVScanStore> store = scope->scanStore();
    QVError error;
    const std::vector<QVFileExtensionSummary> summary = store->fileExtensionSummaryUnderNode(scope, &error);
    keepFirstError(breakdown.error_, error);
    const bool summaryFailed = breakdown.error_.has_value();

    std::map<QString, Tally> tallies;
    std::map<QString, std::vector<std::string>> extensions;
    for (const QVFileExtensionSummary &row : summary) {
        const QString category = QVFileTypeCategoryForExtension(row.extension);
        Tally &tally = tallies[category];
        tally.name = category;
        tally.bytes += row.bytes;
        tally.count += row.count;
        extensions[category].push_back(row.extension);
    }
    for (auto &[category, tally] : tallies) {
        if (cancelled && cancelled->isCancelled())
            return {};
        // A query binds each extension it names, and SQLite takes only so
        // many: a category of countless odd extensions ("Other") is asked
        // for as every file whose extension is no other category's.
        const std::vector<std::string> &own = extensions[category];
        std::vector<std::string> others;
        for (const auto &[otherCategory, otherExtensions] : extensions)
            if (otherCategory != category)
                others.insert(others.end(), otherExtensions.begin(), otherExtensions.end());
        // Only a complete summary names every other extension there is.
        const bool byExclusion = !summaryFailed && own.size() > extensionsNamedAtMost && others.size() < own.size();
        QVError filesError;
        tally.files = store->filesUnderNodeMatchingExtensions(scope, byExclusion ? std::vector<std::string>() : own,
                                                              byExclusion ? others : std::vector<std::string>(),
                                                              listedFileLimit, &filesError);
        keepFirstError(breakdown.error_, filesError);
    }
    std::vector<Tally> list;
    for (auto &entry : tallies)
        list.push_back(std::move(entry.second));
    breakdown.makeSegments(std::move(list));
    return breakdown;
}

QVFileTypeBreakdown QVFileTypeBreakdown::fromTree(const QVScanNodePtr &scope, const QVCancellationFlag *cancelled)
{
    QVScanNodeList files;
    QVCollectFilesUnderNode(scope, QVExcludedPaths(), files, cancelled);
    if (cancelled && cancelled->isCancelled())
        return {};
    std::map<QString, Tally> tallies;
    std::map<QString, std::vector<const QVScanNode *>> candidates;
    for (const QVScanNodePtr &file : files) {
        const QString category = QVFileTypeCategoryForNode(*file);
        Tally &tally = tallies[category];
        tally.name = category;
        tally.bytes += file->size();
        tally.count += 1;
        candidates[category].push_back(file.get());
    }
    std::vector<Tally> list;
    for (auto &[category, tally] : tallies) {
        // Only the largest can be listed, as from a scan database.
        std::vector<const QVScanNode *> &listable = candidates[category];
        const size_t listed = std::min<size_t>(listable.size(), listedFileLimit);
        std::partial_sort(listable.begin(), listable.begin() + ptrdiff_t(listed), listable.end(),
                          [](const QVScanNode *a, const QVScanNode *b) { return QVCompareNodesBySizeThenName(*a, *b); });
        for (size_t index = 0; index < listed; ++index)
            tally.files.push_back(QVScanNodePtr(const_cast<QVScanNode *>(listable[index])));
        list.push_back(std::move(tally));
    }
    QVFileTypeBreakdown breakdown;
    breakdown.makeSegments(std::move(list));
    return breakdown;
}

void QVFileTypeBreakdown::makeSegments(std::vector<Tally> tallies)
{
    std::sort(tallies.begin(), tallies.end(), [](const Tally &a, const Tally &b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return QVCompareNames(a.name.toStdString(), b.name.toStdString()) < 0;
    });
    const double count = double(std::max<size_t>(1, tallies.size()));
    segments_.clear();
    for (size_t index = 0; index < tallies.size(); ++index) {
        Tally &tally = tallies[index];
        segments_.push_back({tally.name, tally.bytes, tally.count, std::move(tally.files),
                             QVPaletteColor(double(index) / count, 1.0)});
    }
}

uint64_t QVFileTypeBreakdown::totalBytes() const
{
    uint64_t total = 0;
    for (const QVFileTypeSegment &segment : segments_)
        total += segment.bytes;
    return total;
}

uint64_t QVFileTypeBreakdown::totalCount() const
{
    uint64_t total = 0;
    for (const QVFileTypeSegment &segment : segments_)
        total += segment.count;
    return total;
}

bool QVFileTypeBreakdown::removeFiles(const QVScanNodeList &nodes)
{
    if (nodes.empty())
        return false;
    std::unordered_set<const QVScanNode *> leaving;
    for (const QVScanNodePtr &node : nodes)
        leaving.insert(node.get());
    bool changed = false;
    std::vector<QVFileTypeSegment> kept;
    for (QVFileTypeSegment &segment : segments_) {
        QVScanNodeList remaining;
        for (QVScanNodePtr &file : segment.files) {
            if (!leaving.count(file.get())) {
                remaining.push_back(std::move(file));
                continue;
            }
            // The totals also count files the list leaves out: take off
            // what left rather than add up what is listed.
            segment.bytes -= std::min(segment.bytes, file->size());
            segment.count -= std::min<uint64_t>(segment.count, 1);
            changed = true;
        }
        segment.files = std::move(remaining);
        if (segment.count > 0)
            kept.push_back(std::move(segment));
    }
    segments_ = std::move(kept);
    return changed;
}
