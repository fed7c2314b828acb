#include "reports/QVFileTypeBreakdown.h"

#include "appearance/QVColors.h"
#include "engine/store/QVScanStore.h"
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

// Larger first, equal sizes by name as a file browser orders them.
bool listsBefore(const QVScanNode *a, const QVScanNode *b)
{
    if (a->size() != b->size())
        return a->size() > b->size();
    return QVCompareNames(a->nameView(), b->nameView()) < 0;
}

// More extensions than this are asked for by the ones they are not.
constexpr size_t extensionsNamedAtMost = 500;

bool isCountedFile(const QVScanNode &node)
{
    return !node.isDirectory() && !node.isVirtualNode() && !node.isAggregate() && node.size() > 0;
}

void keepFirstError(std::optional<QVError> &kept, const QVError &error)
{
    if (!kept && !error.isNull())
        kept = error;
}

} // namespace

QVFileTypeBreakdown QVFileTypeBreakdown::gatherUnderNode(const QVScanNodePtr &scope,
                                                         const std::function<bool()> &cancelled)
{
    if (!scope)
        return {};
    return scope->scanStore() ? fromStore(scope, cancelled) : fromTree(scope, cancelled);
}

QVFileTypeBreakdown QVFileTypeBreakdown::fromStore(const QVScanNodePtr &scope, const std::function<bool()> &cancelled)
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
        if (cancelled && cancelled())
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

QVFileTypeBreakdown QVFileTypeBreakdown::fromTree(const QVScanNodePtr &scope, const std::function<bool()> &cancelled)
{
    std::map<QString, Tally> tallies;
    std::map<QString, std::vector<const QVScanNode *>> files;
    // The tree may be deeper than any call stack: walk it with one of our own.
    std::vector<const QVScanNode *> pending = {scope.get()};
    uint64_t visited = 0;
    while (!pending.empty()) {
        const QVScanNode *node = pending.back();
        pending.pop_back();
        if ((++visited & 0xFFF) == 0 && cancelled && cancelled())
            return {};
        if (isCountedFile(*node)) {
            const QString category = QVFileTypeCategoryForNode(*node);
            Tally &tally = tallies[category];
            tally.name = category;
            tally.bytes += node->size();
            tally.count += 1;
            files[category].push_back(node);
            continue;
        }
        if (node->isVirtualNode())
            continue;
        for (const QVScanNodePtr &child : node->loadedChildren())
            pending.push_back(child.get());
    }
    std::vector<Tally> list;
    for (auto &[category, tally] : tallies) {
        // Only the largest can be listed, as from a scan database.
        std::vector<const QVScanNode *> &candidates = files[category];
        const size_t listed = std::min<size_t>(candidates.size(), listedFileLimit);
        std::partial_sort(candidates.begin(), candidates.begin() + ptrdiff_t(listed), candidates.end(), listsBefore);
        for (size_t index = 0; index < listed; ++index)
            tally.files.push_back(QVScanNodePtr(const_cast<QVScanNode *>(candidates[index])));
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
