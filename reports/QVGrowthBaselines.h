#pragma once
// The earlier versions of a folder that Storage Growth compares it with:
// found among the retained scans of the same location, newest first, by
// their metadata, then each opened read-only just long enough to look the
// folder up by its path (its tree is not read). A baseline's tree is read
// only when it is chosen, and its database is closed again at once. Runs
// off the main thread.

#include "engine/store/QVRetainedScans.h"
#include "platform/QVCancellationFlag.h"
#include "reports/QVComparedItem.h"
#include "reports/QVGrowthComparison.h"

#include <optional>
#include <string>
#include <vector>

// What is compared: a folder of the scan on show, or a folder's group.
struct QVGrowthQuery {
    // The scan on show: its database, its location and its date.
    QVScanIdentity shown;
    QVComparedItem item;
};

// One earlier scan that holds the compared item.
struct QVGrowthBaseline {
    std::string file;
    std::optional<double> scanDate;
};

struct QVGrowthHistory {
    // Newest first, at most QVGrowthBaselineLimit.
    std::vector<QVGrowthBaseline> baselines;
    // The first retained scan that could not be read.
    std::optional<QVError> error;
};

inline constexpr size_t QVGrowthBaselineLimit = 50;

// The earlier scans of the shown scan's location that hold the item
// (Earlier or Undated by the rule of QVRelationOfScan), from `urls`
// (newest first). Stops early when `cancelled` is raised.
QVGrowthHistory QVFindGrowthBaselines(const std::vector<std::string> &urls, const QVGrowthQuery &query,
                                      const QVCancellationFlag &cancelled = {});

// The item as `baseline` holds it, with its children; its database is
// closed again before this returns. None, with `error` filled, when the
// file or the item can no longer be read.
std::optional<QVGrowthFolder> QVReadGrowthBaseline(const QVGrowthBaseline &baseline, const QVGrowthQuery &query,
                                                   QVError *error);

// The folder now: `node` (the browser's node, children read from its
// scan where needed) with the reference date of its scan.
QVGrowthFolder QVGrowthFolderOf(const QVScanNodePtr &node, std::optional<double> scanDate);

// Everything Storage Growth opens with.
struct QVStorageGrowthData {
    QVGrowthFolder now;
    QVGrowthHistory history;
    // The comparison with the newest earlier scan; none when there is no
    // earlier scan or it could not be read (`firstError` then says why).
    std::optional<QVGrowthComparison> first;
    std::optional<QVError> firstError;
};

// The background step of Storage Growth: the folder now, the earlier scans
// of `urls` (newest first) that hold it, and the newest one read. `node`
// is the browser's folder; `scanDate` the date of the scan on show (the
// browser's nodes are never given one).
QVStorageGrowthData QVProduceStorageGrowth(const QVScanNodePtr &node, std::optional<double> scanDate,
                                           const QVGrowthQuery &query, const std::vector<std::string> &urls,
                                           const QVCancellationFlag &cancelled = {});
