#pragma once
// Storage Growth's comparison of one folder now with the same folder in an
// earlier scan: which of its direct children grew, shrank, appeared or went,
// the totals, the time between the scans and, for the root of a disk scan,
// when the disk would fill up at that rate. Pure over plain values, so the
// background and the tests use it alike.

#include "engine/QVScanNode.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One direct child of a compared folder.
struct QVGrowthChild {
    // What matches it with the same child in the other scan: its
    // standardized path; a group ("smaller objects…") and a synthetic item
    // ("hidden space…") carry their folder's path, so each gets a key of
    // its own that no real path can have.
    std::string key;
    std::string name;
    uint64_t size = 0;
    // The child in the browser's tree (the folder now only); null otherwise.
    QVScanNodePtr node;
    // Whether the child can go to the Delete Queue: a real item of the
    // folder now, never a group or a synthetic item.
    bool queueable = false;

    // The child of a compared folder as the comparison keys it; `node`
    // kept (and queueable) only when `keepNode`.
    static QVGrowthChild of(const QVScanNodePtr &child, bool keepNode);
};

// A compared folder: now, or in an earlier scan.
struct QVGrowthFolder {
    uint64_t size = 0;
    std::optional<double> scanDate;
    std::vector<QVGrowthChild> children;
    // The root of a disk scan, and its free space then.
    bool isVolumeRoot = false;
    uint64_t volumeFreeSpace = 0;
};

// One row of the table: a child whose size changed.
struct QVGrowthRow {
    QString location;
    QString previous; // "—" when the earlier scan had no such child
    QString current;  // "—" when the folder has no such child now
    QString change;   // "+" or "−" and the difference
    int64_t delta = 0;
    QVScanNodePtr node;   // the child now, else the child then
    bool present = false; // the folder has it now and it can be queued
};

enum class QVGrowthTone { Unchanged, Grew, Shrank };

struct QVGrowthComparison {
    // The changed children, largest change first (equal ones by name), at
    // most QVGrowthRowLimit.
    std::vector<QVGrowthRow> rows;
    // Over every changed child, also those beyond the rows kept.
    uint64_t added = 0;
    uint64_t removed = 0;
    int64_t net = 0;
    QVGrowthTone tone = QVGrowthTone::Unchanged;
    QString netText;
    // "Compared over 3.0 days • 12 changed locations", with the projection
    // for a disk that fills.
    QString detail;
};

inline constexpr size_t QVGrowthRowLimit = 500;

QVGrowthComparison QVCompareGrowth(const QVGrowthFolder &now, const QVGrowthFolder &then);

// "24.0 hours" below a day, "1.0 days" from a day on; nothing when either
// scan has no date.
std::optional<QString> QVGrowthSpanText(const std::optional<double> &now, const std::optional<double> &then);
