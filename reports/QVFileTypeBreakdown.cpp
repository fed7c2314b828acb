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
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct QVFileTypeBreakdown::Tally {
    QString name;
    uint64_t bytes = 0;
    uint64_t count = 0;
    QVScanNodeList files;
};

namespace {

// The row ids of the largest files offered, at most the list's limit.
class LargestFiles {
public:
    void offer(uint64_t size, int64_t id)
    {
        if (heap_.size() == QVFileTypeBreakdown::listedFileLimit && !(heap_.front().first < size))
            return;
        heap_.emplace_back(size, id);
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
        if (heap_.size() > QVFileTypeBreakdown::listedFileLimit) {
            std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
            heap_.pop_back();
        }
    }
    std::vector<int64_t> ids() const
    {
        std::vector<int64_t> result;
        result.reserve(heap_.size());
        for (const auto &entry : heap_)
            result.push_back(entry.second);
        return result;
    }

private:
    // A min-heap: the smallest kept file on top.
    std::vector<std::pair<uint64_t, int64_t>> heap_;
};

// Whether every folder of the subtree has its children in memory, so that
// a walk there reads nothing from the scan database.
bool isLoadedInMemory(const QVScanNode &scope)
{
    std::vector<const QVScanNode *> pending = {&scope};
    while (!pending.empty()) {
        const QVScanNode *node = pending.back();
        pending.pop_back();
        if (!node->childrenLoaded())
            return false;
        for (const QVScanNode *child : node->loadedChildren())
            pending.push_back(child);
    }
    return true;
}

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
    const bool readFromStore = scope->scanStore() && !isLoadedInMemory(*scope);
    return readFromStore ? fromStore(scope, cancelled) : fromTree(scope, cancelled);
}

QVFileTypeBreakdown QVFileTypeBreakdown::fromStore(const QVScanNodePtr &scope, const QVCancellationFlag *cancelled)
{
    QVFileTypeBreakdown breakdown;
    const std::shared_ptr<QVScanStore> store = scope->scanStore();
    // One pass over the subtree's files: the totals of every category and
    // the row ids of its largest files, whatever the number of extensions.
    std::map<QString, Tally> tallies;
    std::map<QString, LargestFiles> largest;
    const auto count = [&](const QString &category, uint64_t size, int64_t id) {
        Tally &tally = tallies[category];
        tally.bytes += size;
        tally.count += 1;
        largest[category].offer(size, id);
    };
    // An extension two kinds share leaves its files to be told apart by
    // their content, once the pass is over (the pass holds the store).
    std::unordered_map<std::string, std::optional<QString>> categoryOfExtension;
    std::vector<int64_t> undecided;
    QVError error;
    store->enumerateCountedFilesUnderNode(
        scope,
        [&](int64_t id, uint64_t size, std::string_view extension) {
            auto known = categoryOfExtension.find(std::string(extension));
            if (known == categoryOfExtension.end()) {
                std::optional<QString> category;
                if (!QVFileTypeCategoryDependsOnContent(extension))
                    category = QVFileTypeCategoryForExtension(extension);
                known = categoryOfExtension.emplace(extension, std::move(category)).first;
            }
            if (known->second)
                count(*known->second, size, id);
            else
                undecided.push_back(id);
        },
        &error);
    keepFirstError(breakdown.error_, error);
    if (!undecided.empty()) {
        QVError readError;
        for (const QVScanNodePtr &file : store->nodesWithIDs(undecided, &readError)) {
            if (cancelled && cancelled->isCancelled())
                return {};
            count(QVFileTypeCategoryForNode(*file), file->size(), file->databaseNodeID());
        }
        keepFirstError(breakdown.error_, readError);
    }
    if (cancelled && cancelled->isCancelled())
        return {};

    std::vector<Tally> list;
    for (auto &[category, tally] : tallies) {
        tally.name = category;
        tally.files = store->nodesWithIDs(largest[category].ids());
        if (const std::optional<QVError> readError = store->lastReadError())
            keepFirstError(breakdown.error_, *readError);
        QVSortNodesBySizeThenName(tally.files);
        list.push_back(std::move(tally));
    }
    breakdown.makeSegments(std::move(list));
    return breakdown;
}

QVFileTypeBreakdown QVFileTypeBreakdown::fromTree(const QVScanNodePtr &scope, const QVCancellationFlag *cancelled)
{
    QVScanNodeList files;
    QVCollectFilesUnderNode(scope, QVExcludedPaths(), files, cancelled);
    if (cancelled && cancelled->isCancelled())
        return {};
    // Every file is listed, so a category's totals and its list agree.
    std::map<QString, Tally> tallies;
    for (QVScanNodePtr &file : files) {
        const QString category = QVFileTypeCategoryForNode(*file);
        Tally &tally = tallies[category];
        tally.name = category;
        tally.bytes += file->size();
        tally.count += 1;
        tally.files.push_back(std::move(file));
    }
    std::vector<Tally> list;
    for (auto &[category, tally] : tallies) {
        if (cancelled && cancelled->isCancelled())
            return {};
        QVSortNodesBySizeThenName(tally.files);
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
