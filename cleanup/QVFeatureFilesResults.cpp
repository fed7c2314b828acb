/*
 * Turns the gathered files into the rows the sheet shows, and keeps the lists consistent as files
 * are removed. derive applies the mode's row limit and, for a search, a wildcard name filter, and
 * skips empty files. It also reports whether any showable file was left out, and for duplicates it
 * drops groups the limit left with only one row. pruneDuplicateGroup removes members from the
 * rows, the full list and the group map, and dissolves a group once fewer than two members remain.
 */
#include "cleanup/QVFeatureFilesResults.h"

#include "appearance/QVLocalizedCount.h"
#include "platform/QVPath.h"
#include "platform/QVWildcardPattern.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace {

constexpr size_t listLimit = 500;
constexpr size_t presetLimit = 1000;

bool contains(const std::set<const QVScanNode *> &set, const QVScanNodePtr &node)
{
    // Nodes are compared by identity, not by path.
    return set.count(node.get()) != 0;
}

// Leaves out the members of groups the limit cut (with members from
// `allFiles[cutAt]` on) so that one member shows.
void dropLoneMembersOfCutGroups(QVScanNodeList &rows, const QVScanNodeList &allFiles, size_t cutAt,
                                const QVDuplicateGroups &groups)
{
    // Counts, for each group, how many of its members made it into the rows.
    std::map<const QVScanNodeList *, size_t> shown;
    for (const QVScanNodePtr &row : rows)
        if (const auto group = groups.find(QVStandardizePath(row->url())); group != groups.end())
            ++shown[group->second.get()];
    std::set<const QVScanNodeList *> cut;
    // A group with any member at or after the cut position lost members to the limit.
    for (size_t i = cutAt; i < allFiles.size(); ++i)
        if (const auto group = groups.find(QVStandardizePath(allFiles[i]->url())); group != groups.end())
            cut.insert(group->second.get());
    std::erase_if(rows, [&](const QVScanNodePtr &row) {
        const auto group = groups.find(QVStandardizePath(row->url()));
        // Example: in a group of three with one member shown and two past the limit, the one shown
        // row is dropped; with two members shown, both stay.
        return group != groups.end() && cut.count(group->second.get()) && shown[group->second.get()] < 2;
    });
}

} // namespace

size_t QVFeatureFilesResults::resultLimit(QVFeatureFilesMode mode, bool limitsPresetResults)
{
    if (mode != QVFeatureFilesMode::Preset)
        return listLimit;
    // Zero means no limit, so an unlimited preset list shows every file.
    return limitsPresetResults ? presetLimit : 0;
}

QVScanNodeList QVFeatureFilesResults::derive(QVFeatureFilesMode mode, bool limitsPresetResults,
                                             const QVScanNodeList &allFiles, const QString &searchText,
                                             const QVDuplicateGroups &groups, bool *cut)
{
    QVScanNodeList rows;
    // Starts as false, so the early return for a query with no pattern reports that nothing was
    // left out.
    if (cut)
        *cut = false;
    const size_t limit = resultLimit(mode, limitsPresetResults);
    std::optional<QVWildcardPattern> pattern;
    if (mode == QVFeatureFilesMode::Search) {
        pattern = QVWildcardPattern::forNameQuery(searchText);
        // A query that gives no pattern shows no rows at all.
        if (!pattern)
            return rows;
    }
    // The position in allFiles where the list stopped.
    size_t i = 0;
    // Stops as soon as the limit is reached, leaving i at the first file not examined.
    for (; i < allFiles.size() && (limit == 0 || rows.size() < limit); ++i) {
        const QVScanNodePtr &file = allFiles[i];
        if (file->size() == 0 || (pattern && !pattern->matches(file->nameView())))
            continue;
        rows.push_back(file);
    }
    // Files of size 0 (or not matching) past the limit are no files left out.
    const bool leftOut = std::any_of(allFiles.begin() + ptrdiff_t(i), allFiles.end(), [&](const QVScanNodePtr &file) {
        return file->size() != 0 && (!pattern || pattern->matches(file->nameView()));
    });
    if (mode == QVFeatureFilesMode::Duplicates && leftOut)
        dropLoneMembersOfCutGroups(rows, allFiles, i, groups);
    if (cut)
        *cut = leftOut;
    return rows;
}

QString QVFeatureFilesResults::countStatus(QVFeatureFilesMode mode, size_t count, size_t limit, bool cut)
{
    const bool recommendations = mode == QVFeatureFilesMode::Recommendations;
    const QString noun = count == 1 ? (recommendations ? QStringLiteral("recommendation") : QStringLiteral("file"))
                                    : (recommendations ? QStringLiteral("recommendations") : QStringLiteral("files"));
    // Adds "Top" when the count reaches a nonzero limit or files were cut: a count of 500 with a
    // limit of 500 reads "Top 500 files".
    const QString top = (limit > 0 && count >= limit) || cut ? QStringLiteral("Top ") : QString();
    return top + QVLocalizedCount(count) + QLatin1Char(' ') + noun;
}

void QVFeatureFilesResults::pruneDuplicateGroup(const QVScanNodeList &removed, const QVScanNodeList &group,
                                                QVScanNodeList &results, QVScanNodeList &allFiles,
                                                QVDuplicateGroups &groups)
{
    // With nothing removed or an empty group there is nothing to prune.
    if (removed.empty() || group.empty())
        return;
    const std::set<const QVScanNode *> removedSet = [&] {
        std::set<const QVScanNode *> set;
        for (const QVScanNodePtr &node : removed)
            set.insert(node.get());
        return set;
    }();
    QVScanNodeList remaining;
    for (const QVScanNodePtr &member : group)
        if (!contains(removedSet, member))
            remaining.push_back(member);
    std::set<const QVScanNode *> leaving = removedSet;
    // A lone survivor is no longer a duplicate, so it also leaves the rows and the full list.
    if (remaining.size() < 2)
        for (const QVScanNodePtr &member : remaining)
            leaving.insert(member.get());
    std::erase_if(results, [&](const QVScanNodePtr &node) { return contains(leaving, node); });
    std::erase_if(allFiles, [&](const QVScanNodePtr &node) { return contains(leaving, node); });

    // Every old member's entry is erased, removed or not, and then the survivors are keyed to a
    // new shared group.
    for (const QVScanNodePtr &member : group)
        groups.erase(QVStandardizePath(member->url()));
    if (remaining.size() >= 2) {
        const QVDuplicateGroup shared = std::make_shared<const QVScanNodeList>(remaining);
        for (const QVScanNodePtr &member : remaining)
            groups[QVStandardizePath(member->url())] = shared;
    }
}
