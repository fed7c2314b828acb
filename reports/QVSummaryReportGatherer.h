#pragma once
// Gathers the figures of the PDF summary of one folder, before any page is
// drawn (see QVSummaryReportFigures):
//  - the file list: the folder's 500 largest files, larger first;
//  - the counts: folders and clones of the whole folder, and its files by
//    type, from one pass over all of it, never from the file list alone; a
//    database that cannot be read fails the report rather than show
//    figures of part of it;
//  - the scan history of the location (this scan among them), the earlier
//    scan compared with and what changed since, by the one rule for earlier
//    scans (QVRetainedScans); a folder below the scan's root is compared
//    with the same folder in the earlier scans of the scan's location, a
//    group of smaller items with that folder's group (QVComparedItem);
//  - the duplicate groups among the file list (QVSummaryDuplicateCheck).
//
// Runs on a pool; any thread. Reads the folder's scan (QVScanData: from its
// tree in memory or from its scan database, alike), and the retained
// scans' databases read-only.

#include "engine/QVScanNode.h"
#include "engine/store/QVFileExtensionSummary.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVError.h"
#include "reports/QVComparedItem.h"
#include "reports/QVSummaryReportFigures.h"

#include <optional>
#include <string>
#include <vector>

class QVSummaryReportGatherer {
public:
    struct Context {
        // The root of the scan the folder belongs to (the folder itself when
        // it is the root): its file, location and date decide which retained
        // scans are earlier ones.
        QVScanNodePtr scanRoot;
        // The retained scans, newest first.
        std::vector<std::string> retainedScanURLs;
        // When the report is made, seconds since 1970.
        double now = 0;
        // The most bytes of file contents read to verify duplicates.
        uint64_t duplicateReadLimit = uint64_t(1) << 30;
    };

    // The files listed on pages 2 and 3, and in the history at most.
    static constexpr size_t topFileCount = 50;
    static constexpr size_t historyLength = 5;
    static constexpr size_t changeCount = 7;
    // The file list: the folder's largest files.
    static constexpr uint64_t fileListLength = 500;
    // A large file has at least this many bytes.
    static constexpr uint64_t largeFileSize = uint64_t(1) << 30;

    QVSummaryReportGatherer(QVScanNodePtr node, Context context, QVCancellationFlag cancelled);

    // The figures; none when the folder's scan database could not be read
    // (`error` says why) or when cancelled (no error).
    std::optional<QVSummaryReportFigures> gather(QVError *error);

private:
    bool gatherFiles(QVError *error);
    bool gatherCounts(QVError *error);
    void gatherCategories();
    void gatherTopFiles();
    QVComparedItem comparedItem() const;
    void gatherHistory();
    void gatherChanges();
    void gatherDuplicates();

    QVScanNodePtr node_;
    Context context_;
    QVCancellationFlag cancelled_;
    QVSummaryReportFigures figures_;
    // Larger first.
    QVScanNodeList files_;
    // The files by lower-cased extension, from the pass over all of them.
    std::vector<QVFileExtensionSummary> extensions_;
    // The folder in the earlier scan compared with.
    QVScanNodePtr baseline_;
};
