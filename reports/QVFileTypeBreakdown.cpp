/*
 * Totals the files below a node by file-type category and keeps the totals as coloured segments.
 * gatherUnderNode makes one pass over the counted files and caches each extension's category. It
 * defers files whose category depends on their content and reads them as nodes after the pass.
 * Each category keeps its byte and file counts and its largest files up to listedFileLimit, read
 * back as nodes and sorted by size then name. makeSegments orders the categories and gives them
 * palette colours, and removeFiles later takes deleted files off. The first read error is kept,
 * and cancellation yields an empty breakdown.
 */
#include "reports/QVFileTypeBreakdown.h"

#include "appearance/QVColors.h"
#include "engine/QVLargestFileRefs.h"
#include "engine/QVNodeOrder.h"
#include "engine/QVScanData.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVNameCollator.h"
#include "reports/QVFileTypeCategory.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

// Running totals of one category; `files` is filled only at the end, from the refs of its largest
// files.
struct QVFileTypeBreakdown::Tally {
    QString name;
    uint64_t bytes = 0;
    uint64_t count = 0;
    QVScanNodeList files;
};

namespace {

// Later errors are dropped, so the reported error is the earliest failed read.
void keepFirstError(std::optional<QVError> &kept, const QVError &error)
{
    if (!kept && !error.isNull())
        kept = error;
}

} // namespace

QVFileTypeBreakdown QVFileTypeBreakdown::gatherUnderNode(const QVScanNodePtr &scope,
                                                         const QVCancellationFlag *cancelled)
{
    QVFileTypeBreakdown breakdown;
    if (!scope)
        return breakdown;
    // One pass over the subtree's files: the totals of every category and
    // its files, whatever the number of extensions.
    std::map<QString, Tally> tallies;
    std::map<QString, QVLargestFileRefs> largest;
    // Adds the file to its category's totals and offers it to that category's largest-files list,
    // which is created with listedFileLimit on the category's first file.
    const auto count = [&](const QString &category, uint64_t size, const QVScanData::FileRef &ref) {
        Tally &tally = tallies[category];
        tally.bytes += size;
        tally.count += 1;
        // Every category in `tallies` also gets an entry in `largest` here, which the later
        // `largest.at` relies on.
        largest.try_emplace(category, listedFileLimit).first->second.offer(size, ref);
    };
    // An extension two kinds share leaves its files to be told apart by
    // their content, once the pass is over (the pass may hold the store).
    std::unordered_map<std::string, std::optional<QString>> categoryOfExtension;
    std::vector<QVScanData::FileRef> undecided;
    QVError error;
    QVScanData::forEachCountedFile(
        scope,
        [&](const QVScanData::CountedFile &file) {
            // Each extension's category is worked out once: ten ".x" files cost one category
            // look-up.
            auto known = categoryOfExtension.find(std::string(file.extension));
            if (known == categoryOfExtension.end()) {
                std::optional<QString> category;
                if (!QVFileTypeCategoryDependsOnContent(file.extension))
                    category = QVFileTypeCategoryForExtension(file.extension);
                // A content-dependent extension is stored as nullopt, so its later files go
                // straight to `undecided`.
                known = categoryOfExtension.emplace(file.extension, std::move(category)).first;
            }
            if (known->second)
                count(*known->second, file.size, file.ref);
            else
                undecided.push_back(file.ref);
        },
        cancelled, &error);
    keepFirstError(breakdown.error_, error);
    // A cancelled pass returns an empty breakdown, and any error kept so far is dropped with it.
    if (cancelled && cancelled->isCancelled())
        return {};
    if (!undecided.empty()) {
        QVError readError;
        // All deferred files are read in one call and categorized by their node rather than their
        // extension.
        for (const QVScanNodePtr &file : QVScanData::filesOf(scope, undecided, &readError)) {
            if (cancelled && cancelled->isCancelled())
                return {};
            count(QVFileTypeCategoryForNode(*file), file->size(), QVScanData::refOf(*file));
        }
        keepFirstError(breakdown.error_, readError);
    }

    std::vector<Tally> list;
    for (auto &[category, tally] : tallies) {
        if (cancelled && cancelled->isCancelled())
            return {};
        tally.name = category;
        QVError readError;
        // The totals keep counting every file, while `files` holds only the largest ones.
        tally.files = QVScanData::filesOf(scope, largest.at(category).refs(), &readError);
        keepFirstError(breakdown.error_, readError);
        QVSortNodesBySizeThenName(tally.files);
        list.push_back(std::move(tally));
    }
    breakdown.makeSegments(std::move(list));
    return breakdown;
}

void QVFileTypeBreakdown::makeSegments(std::vector<Tally> tallies)
{
    // Largest byte total first; equal totals are ordered by collated name.
    std::sort(tallies.begin(), tallies.end(), [](const Tally &a, const Tally &b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return QVCompareNames(a.name.toStdString(), b.name.toStdString()) < 0;
    });
    // At least 1, so an empty list divides by nothing; with 4 categories the colours sit at 0,
    // 0.25, 0.5 and 0.75.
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
    // Files are matched by node identity, so a different node object for the same path does not
    // match.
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
        // A segment is dropped only when its file count reaches zero.
        if (segment.count > 0)
            kept.push_back(std::move(segment));
    }
    segments_ = std::move(kept);
    // True only when at least one listed file matched; files outside every list change nothing.
    return changed;
}
