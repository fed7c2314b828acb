#pragma once
// How the counted files below a folder divide into the seven file-type
// categories: the segments of the File-Type Breakdown, in display order
// (larger first, equal sizes by name), each with its palette colour.
//
// The files are summed in one pass over all of them (QVScanData), which
// also lists each category's 1000 largest files (QVLargestFileRefs),
// whether the scan is a tree in memory or a scan database (those are read
// once the pass is over; the tree is never loaded): the same scan gives
// the same lists either way. Every file counts in the totals. A counted
// file is one that is not a folder, not a group, not a synthetic entry,
// and has a size above 0.
//
// Files handed on from a category leave it: their bytes and number are
// taken off the category's totals (which cover files that are not listed
// too), and a category left with no files goes.

#include "engine/QVScanNode.h"
#include "platform/QVError.h"
#include "reports/QVFileTypeSegment.h"

#include <optional>
#include <vector>

class QVCancellationFlag;

class QVFileTypeBreakdown {
public:
    // The breakdown of `scope`'s subtree; on a background thread. Once
    // `cancelled` is raised the gathering stops early (its result is for
    // no one). A failed database read keeps what was gathered, and the
    // first error.
    static QVFileTypeBreakdown gatherUnderNode(const QVScanNodePtr &scope, const QVCancellationFlag *cancelled = nullptr);

    const std::vector<QVFileTypeSegment> &segments() const { return segments_; }
    const std::optional<QVError> &error() const { return error_; }
    uint64_t totalBytes() const;
    uint64_t totalCount() const;

    // Takes the listed files among `nodes` (the same node objects) out of
    // their categories. True when anything changed.
    bool removeFiles(const QVScanNodeList &nodes);

    // The most files a category lists.
    static constexpr uint64_t listedFileLimit = 1000;

private:
    struct Tally;
    // Orders the tallies into segments and gives them their colours.
    void makeSegments(std::vector<Tally> tallies);

    std::vector<QVFileTypeSegment> segments_;
    std::optional<QVError> error_;
};
