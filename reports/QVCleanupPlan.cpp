/*
 * Turns scan candidates into a cleanup plan and the plan into groups for the Guided Cleanup table.
 * QVGatherCleanupPlan asks the scan data for candidates and filters them through
 * QVSelectCleanupPlanItems, which keeps non-empty, non-excluded items that have a reason and skips
 * anything inside a folder already chosen. QVBuildCleanupGroups then groups files by reason title
 * and sorts the groups by size, and QVCleanupSelectionSummary totals the ticked groups.
 */
#include "reports/QVCleanupPlan.h"

#include "appearance/QVFormatByteCount.h"
#include "appearance/QVLocalizedCount.h"
#include "cleanup/QVCleanupReason.h"
#include "engine/QVScanData.h"
#include "platform/QVNameCollator.h"
#include "platform/QVPath.h"

#include <algorithm>
#include <map>

namespace {

const QString otherOpportunities = QStringLiteral("Other cleanup opportunities");

// Matches strict descendants only: "/a/bc" is not inside "/a/b" because the next character must be
// '/', and "/a/b" is not inside itself because the path must be longer. The root "/" contains
// every longer path.
bool liesInside(const std::string &path, const std::vector<std::string> &folders)
{
    return std::any_of(folders.begin(), folders.end(), [&](const std::string &folder) {
        return path.size() > folder.size() && path.starts_with(folder)
            && (folder == "/" || path[folder.size()] == '/');
    });
}

} // namespace

QVCleanupPlanItems QVSelectCleanupPlanItems(const QVScanNodeList &candidates, const QVCleanupReasons &reasons,
                                            const QVExcludedPaths &excluded)
{
    QVCleanupPlanItems plan;
    std::vector<std::string> coveredFolders;
    // Order matters: a folder kept first hides later items beneath it, but an item kept before its
    // folder stays in the plan alongside it.
    for (const QVScanNodePtr &candidate : candidates) {
        if (!candidate)
            continue;
        const std::string path = QVStandardizePath(candidate->url());
        // Paths are standardized first so that exclusions, covered folders and reasons all compare
        // the same form.
        if (candidate->size() == 0 || excluded.contains(path) || liesInside(path, coveredFolders))
            continue;
        const auto known = reasons.find(path);
        // A reason supplied by the caller wins; otherwise one is derived from the node, and an
        // empty reason drops the item.
        const QString reason = known != reasons.end() ? known->second : QVCleanupReasonForNode(candidate.get());
        if (reason.isEmpty())
            continue;
        plan.files.push_back(candidate);
        plan.reasons[path] = reason;
        if (candidate->isDirectory())
            coveredFolders.push_back(path);
        // Stops once QVCleanupPlanLimit items are kept, and later candidates are not examined.
        if (plan.files.size() >= QVCleanupPlanLimit)
            break;
    }
    return plan;
}

QVCleanupPlanItems QVGatherCleanupPlan(const QVScanNodePtr &node, const QVExcludedPaths &excluded,
                                       const QVCancellationFlag &cancelled)
{
    if (!node)
        return {};
    QVError error;
    // Candidates returned before a cancellation or an error are still filtered; an error is
    // attached to the plan instead of replacing it.
    const QVScanNodeList candidates = QVScanData::cleanupCandidates(node, QVCleanupCandidateLimit, &cancelled, &error);
    // No reasons are supplied here, so every reason comes from QVCleanupReasonForNode.
    QVCleanupPlanItems plan = QVSelectCleanupPlanItems(candidates, {}, excluded);
    if (!error.isNull())
        plan.error = error;
    return plan;
}

QString QVCleanupGroup::risk() const
{
    return generallySafe ? QStringLiteral("Generally safe") : QStringLiteral("Review recommended");
}

bool QVCleanupReasonIsGenerallySafe(const QString &title)
{
    // Matched case-insensitively as substrings: "User Caches" contains "cache" and counts as
    // generally safe.
    const QString lowered = title.toLower();
    for (const char *part : {"cache", "temporary", "derived data", "ds_store"})
        if (lowered.contains(QLatin1String(part)))
            return true;
    return false;
}

std::vector<QVCleanupGroup> QVBuildCleanupGroups(const QVScanNodeList &files, const QVCleanupReasons &reasons)
{
    std::vector<QVCleanupGroup> groups;
    std::map<QString, size_t> groupOfTitle;
    for (const QVScanNodePtr &file : files) {
        const auto known = reasons.find(QVStandardizePath(file->url()));
        // Files with no reason, or an empty one, share the "Other cleanup opportunities" group.
        const QString title = known != reasons.end() && !known->second.isEmpty() ? known->second : otherOpportunities;
        // emplace adds a title only the first time, mapped to the index the new group is about to
        // take; later files with that title reuse the index.
        auto [found, added] = groupOfTitle.emplace(title, groups.size());
        if (added)
            groups.push_back({title, QVCleanupReasonIsGenerallySafe(title), {}, 0, false});
        QVCleanupGroup &group = groups[found->second];
        group.files.push_back(file);
        group.bytes += file->size();
    }
    // Largest groups come first; equal sizes are ordered by QVCompareNames on the UTF-8 titles,
    // and stable_sort keeps first-seen order when those also tie.
    std::stable_sort(groups.begin(), groups.end(), [](const QVCleanupGroup &a, const QVCleanupGroup &b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        const QByteArray titleA = a.title.toUtf8();
        const QByteArray titleB = b.title.toUtf8();
        return QVCompareNames({titleA.constData(), size_t(titleA.size())}, {titleB.constData(), size_t(titleB.size())}) < 0;
    });
    return groups;
}

QString QVCleanupSelectionSummary(const std::vector<QVCleanupGroup> &groups)
{
    uint64_t count = 0;
    uint64_t bytes = 0;
    for (const QVCleanupGroup &group : groups) {
        if (!group.selected)
            continue;
        // Counts files, not groups.
        count += group.files.size();
        bytes += group.bytes;
    }
    // With nothing counted, a prompt replaces the totals.
    if (count == 0)
        return QStringLiteral("Select one or more groups to review.");
    // Example: ticked groups of 3 and 2 files give "5 items • …" followed by their combined size.
    return QStringLiteral("%1 %2 \u2022 %3 potentially reclaimable")
        .arg(count)
        .arg(QVNounForCount(count, "item", "items"), QVFormatByteCount(bytes));
}

QVVisualTableReport QVCleanupPlanErrorReport(const QVError &error)
{
    // Starts from the shared scan-history error page and overrides its subtitle, summary title and
    // empty text for Guided Cleanup.
    QVVisualTableReport page = QVVisualTableReport::scanHistoryErrorPage(QStringLiteral("Guided Cleanup"), error);
    page.reportSubtitle = QStringLiteral("Quorvane could not read this scan's database.");
    page.summaryTitle = QStringLiteral("SCAN DATABASE ERROR");
    page.emptyText = QStringLiteral("Scan this location again, then open Guided Cleanup again.");
    return page;
}
