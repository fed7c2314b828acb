#pragma once
// Storage Health's growth trend: how the size of the scan on show changed
// since the newest earlier scan of its location, per day, and for a disk
// when it would be full at that rate. Found from the retained scans'
// metadata alone; pure text over plain figures otherwise.

#include "engine/store/QVRetainedScans.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The scan whose trend is told.
struct QVHealthFigures {
    uint64_t size = 0;
    std::optional<double> scanDate;
    bool isVolumeRoot = false;
    uint64_t volumeFreeSpace = 0;
};

// The earlier scan it is told against.
struct QVHealthBaseline {
    uint64_t size = 0;
    double scanDate = 0;
};

struct QVHealthHistory {
    std::optional<QVHealthBaseline> baseline;
    // The first retained scan that could not be read.
    std::optional<QVError> error;
};

// The newest retained scan among `urls` (newest first) that is strictly
// earlier than `shown` by the rule of QVRelationOfScan, both dated.
QVHealthHistory QVFindHealthBaseline(const std::vector<std::string> &urls, const QVScanIdentity &shown);

// The trend sentence: the change, its rate per day and the days until a
// disk is full; the sentence that asks for another scan without an
// earlier scan or with one less than an hour older.
QString QVHealthTrendText(const QVHealthFigures &now, const std::optional<QVHealthBaseline> &baseline);
