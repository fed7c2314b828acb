#pragma once
// Gathers the figures of the PDF summary of one folder, before any page is
// drawn (see QVSummaryReportFigures):
//  - the file list: the 500 largest files from the folder's scan database,
//    or every file of a tree held in memory, larger first;
//  - the counts: folders and clones of the whole folder, and its files by
//    type, from one pass over its rows in the database (or its tree), never
//    from the file list alone; a database that cannot be read fails the
//    report rather than show figures of part of it;
//  - the scan history of the location (this scan among them), the earlier
//    scan compared with and what changed since, by the one rule for earlier
//    scans (QVRetainedScans); a folder below the scan's root is compared
//    with the same folder in the earlier scans of the scan's location, a
//    group of smaller items with that folder's group (QVComparedItem);
//  - the duplicate groups among the file list (QVSummaryDuplicateCheck).
//
// Runs on a pool; any thread. Reads the folder's tree and its scan
// database, and the retained scans' databases read-only.

#include "engine/QVScanNode.h"
#include "engine/store/QVFileExtensionSummary.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVError.h"
#include "reports/QVComparedItem.h"
#include "reports/QVSummaryReportFigures.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVScanStore;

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
    // The file list read from a scan database.
    static constexpr uint64_t databaseFileListLength = 500;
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
    // The node's scan database, when the node has a row in it.
    std::shared_ptr<QVScanStore> nodeStore() const;

    QVScanNodePtr node_;
    Context context_;
    QVCancellationFlag cancelled_;
    QVSummaryReportFigures figures_;
    // Larger first.
    QVScanNodeList files_;
    // The files by lower-cased extension, from the database pass; none for
    // a tree in memory.
    std::optional<std::vector<QVFileExtensionSummary>> extensions_;
    // The folder in the earlier scan compared with.
    QVScanNodePtr baseline_;
};
