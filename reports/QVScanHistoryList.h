#pragma once
// What the Scan History window lists: the retained scans, newest first,
// each with its change since the previous retained scan of its location,
// and the summary above them. Read and built off the main thread; the
// window only shows the result.

#include "engine/store/QVScanMetadata.h"
#include "platform/QVError.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One retained scan read for the list.
struct QVScanHistoryEntry {
    std::string url;
    QVScanMetadata metadata;
    // The scan on show in the browser that opened the window.
    bool current = false;
    // Whether the file was still there when it was listed.
    bool exists = true;
};

// One row of the list.
struct QVScanHistoryRow {
    QString date;     // medium date and short time
    QString location; // the location's name (its path when it has none)
    QString size;
    // "—" without a previous scan of the location, "0" when the size did
    // not change, else "+" or "−" and the difference.
    QString change;
    bool positive = false; // the location grew
    bool neutral = true;   // no change, or nothing to compare with
    std::string archiveURL;
    std::string locationPath;
    bool current = false;
    bool exists = true;

    // Whether the user may remove this scan from the window.
    bool isDeletable() const { return !current && exists && !archiveURL.empty(); }
};

// What went wrong while the list was read.
struct QVScanHistoryProblems {
    // Databases whose metadata could not be read, and the first reason.
    size_t unreadableCount = 0;
    std::optional<QVError> firstUnreadable;
    // A legacy scan file in the folder that could not be converted.
    std::optional<QVError> conversion;
};

struct QVScanHistoryList {
    std::vector<QVScanHistoryRow> rows;
    QString summaryValue;
    QString summaryDetail;
};

// The most scans the window lists; older databases are not read.
inline constexpr size_t QVScanHistoryRowLimit = 200;

// The rows of `entries` (newest first) and the summary. `scoped`: the
// window lists one location's scans.
QVScanHistoryList QVBuildScanHistoryList(const std::vector<QVScanHistoryEntry> &entries, bool scoped,
                                         const QVScanHistoryProblems &problems);

// What to list: the folder, the one location (empty for all) and the scan
// on show, whose own retained copies are marked current.
struct QVScanHistoryQuery {
    std::string directory;
    std::string scopePath;
    std::optional<std::string> currentScanURL;
    std::optional<double> currentScanDate;
};

// Converts the folder's legacy scans, lists its databases newest first and
// reads the metadata of at most QVScanHistoryRowLimit of the query's scans,
// never opening a scan tree. Runs on any thread.
QVScanHistoryList QVLoadScanHistory(const QVScanHistoryQuery &query);
