#pragma once
// The retained scans: the scan databases the shell keeps in the History
// folder, one per completed scan, and the one rule by which every look back
// over them (Storage Health, Storage Growth, the summary's history, the
// Scan History list) tells an earlier scan of a location from another
// location's scan and from a copy of the very scan on show.
//
// Everything here keeps no state and may run on any thread.

#include "engine/QVScanNode.h"
#include "engine/store/QVScanMetadata.h"
#include "platform/QVError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QVScanStore;

// Two dates closer than this belong to one scan: the date held in memory
// and the one read back from any copy of its database.
inline constexpr double QVSameScanTolerance = 1.0;

// Whether two scan dates are of the same scan.
bool QVIsSameScanDate(double a, double b);

// Whether retained scan `a` is newer than `b` by their file names: the
// leading millisecond counts compared as numbers (names without one count
// as oldest), then the names' bytes, both descending.
bool QVCompareScanURLsByNameDescending(const std::string &a, const std::string &b);

// The scan databases in `directory`, newest first, after converting the
// legacy scan files there (a conversion error is not passed on). The
// folder is created when missing.
std::vector<std::string> QVRetainedScanURLsInDirectory(const std::string &directory);
// The same for the History folder of the application data folder.
std::vector<std::string> QVRetainedScanURLs();

// A read-only store of the retained scan at `url`, its tree not yet read.
// Null with `error` filled when the file cannot be opened as a scan.
std::shared_ptr<QVScanStore> QVOpenRetainedScan(const std::string &url, QVError *error);

// The root of the retained scan at `url`, read through a read-only store
// (its children load from that store on first use and keep it open as long
// as any of them lives). Null with `error` filled when the file cannot be
// opened or holds no readable root.
QVScanNodePtr QVLoadRetainedScanRoot(const std::string &url, QVError *error);

// A scan as the rule sees it.
struct QVScanIdentity {
    std::string file;                // its database ("" when it has none)
    std::string location;            // the scanned location, standardized
    std::optional<double> scanDate;  // none when not recorded

    // The scan whose root is `root`: its store's file, its location, its date.
    static QVScanIdentity ofRoot(const QVScanNodePtr &root);
    // A retained scan known by its metadata (a date of 0 is none).
    static QVScanIdentity ofRetained(const std::string &file, const QVScanMetadata &metadata);
};

// What a retained scan is to the scan on show.
enum class QVScanRelation {
    OtherLocation, // another location (or no location at all)
    SameScan,      // the scan on show: its own file, or a date less than a second away
    Earlier,       // the same location, strictly earlier (both dates known)
    NotEarlier,    // the same location, later
    Undated,       // the same location, a date missing on either side
};
QVScanRelation QVRelationOfScan(const QVScanIdentity &retained, const QVScanIdentity &shown);

// Walks `urls` (newest first) and hands `take` each retained scan whose
// relation to `shown` is Earlier, or Undated when `acceptUndated`, with its
// metadata, until `take` answers false. Only metadata is read here. A file
// whose metadata cannot be read is skipped; the first such error goes to
// `firstError` when it holds none yet.
void QVForEachEarlierScan(const std::vector<std::string> &urls, const QVScanIdentity &shown, bool acceptUndated,
                          const std::function<bool(const std::string &url, const QVScanMetadata &metadata)> &take,
                          std::optional<QVError> *firstError);
