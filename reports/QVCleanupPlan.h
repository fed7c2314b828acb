#pragma once
// Guided Cleanup's plan: the cleanup candidates below a folder, grouped by
// the reason they are recommended for, each group labelled "Generally
// safe" (data that is rebuilt or temporary) or "Review recommended".
// Gathered off the main thread from the 10,000 largest cleanup candidates
// (QVScanData, alike from the tree in memory and from its scan database),
// which the cleanup rules decide: largest first, a folder standing for
// everything inside it, at most 500 items.

#include "cleanup/QVExcludedPaths.h"
#include "engine/QVScanNode.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVError.h"
#include "reports/QVVisualTableReport.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The reason of each item of the plan, by its standardized path.
using QVCleanupReasons = std::unordered_map<std::string, QString>;

struct QVCleanupPlanItems {
    // Largest first (equal sizes by path, letters folded as the database
    // orders them), at most QVCleanupPlanLimit.
    QVScanNodeList files;
    QVCleanupReasons reasons;
    // The failure of the candidates' read; the plan is then not shown as if
    // there were nothing to clean up.
    std::optional<QVError> error;
};

inline constexpr size_t QVCleanupPlanLimit = 500;
// The most candidates the rules decide.
inline constexpr uint64_t QVCleanupCandidateLimit = 10000;

// The plan's items below `node`, leaving out `excluded` (the Delete
// Queue's items) and everything below them. Stops early once `cancelled`
// is raised.
QVCleanupPlanItems QVGatherCleanupPlan(const QVScanNodePtr &node, const QVExcludedPaths &excluded,
                                       const QVCancellationFlag &cancelled = {});

// The items kept from `candidates` (largest first): of size above 0, not
// excluded, not inside a folder already kept, with a reason (from
// `reasons`, else the cleanup rules), at most QVCleanupPlanLimit.
QVCleanupPlanItems QVSelectCleanupPlanItems(const QVScanNodeList &candidates, const QVCleanupReasons &reasons,
                                            const QVExcludedPaths &excluded);

// One group of the plan.
struct QVCleanupGroup {
    QString title;        // the reason its items share
    bool generallySafe = false;
    QVScanNodeList files; // in plan order
    uint64_t bytes = 0;
    bool selected = false;

    // "Generally safe" or "Review recommended".
    QString risk() const;
};

// Whether items of a reason are rebuilt or temporary: the reason mentions
// a cache, temporary data, derived data or DS_Store files.
bool QVCleanupReasonIsGenerallySafe(const QString &title);

// The groups of the plan's items: one per reason ("Other cleanup
// opportunities" for an item without one), largest sum first, equal sums
// by title as a file browser orders names.
std::vector<QVCleanupGroup> QVBuildCleanupGroups(const QVScanNodeList &files, const QVCleanupReasons &reasons);

// The summary under the groups for the ticked ones: "7 items • 1.2 GB
// potentially reclaimable", or the prompt to tick some.
QString QVCleanupSelectionSummary(const std::vector<QVCleanupGroup> &groups);

// The page Guided Cleanup shows when the scan database's candidate query
// failed: a red card with the failure, never an empty plan.
QVVisualTableReport QVCleanupPlanErrorReport(const QVError &error);
