#pragma once
// What Storage Health shows of the scan on show: how full its disk is,
// the free and total figures, the growth trend since the newest earlier
// scan of its location, and its largest top-level items. Gathered off the
// main thread (the items may be read from the scan's database, the trend
// from the retained scans' metadata); the report only shows it.

#include "engine/QVScanNode.h"
#include "platform/QVError.h"
#include "reports/QVStorageStatus.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One of the largest top-level items.
struct QVHealthCategory {
    std::string name;
    uint64_t size = 0;
};

struct QVStorageHealthData {
    QVStorageStatus status;
    bool isVolumeRoot = false;
    uint64_t volumeCapacity = 0;
    uint64_t volumeFreeSpace = 0;
    uint64_t volumeAvailableSpace = 0;
    // The size the shares are of: the root as the browser shows it.
    uint64_t rootSize = 0;
    QString trendText;
    // The first eight items of the root, synthetic ones left out, in the
    // root's order (largest first).
    std::vector<QVHealthCategory> categories;
    // No earlier scan was found and a retained scan could not be read: the
    // report shows the scan history error instead.
    std::optional<QVError> historyError;
};

inline constexpr size_t QVHealthCategoryLimit = 8;

// Storage Health of the scan whose scanned root is `scannedRoot`, shown as
// `shownRoot` (a disk's root presented with its hidden space), its trend
// told against the retained scans `urls` (newest first).
QVStorageHealthData QVGatherStorageHealth(const QVScanNodePtr &shownRoot, const QVScanNodePtr &scannedRoot,
                                          const std::vector<std::string> &urls);

// A category's share of the root: "12.5%", "0.0%" for an empty root.
QString QVHealthShareText(uint64_t size, uint64_t rootSize);
