#pragma once
// What the file-finder sheet gathers when it first appears, below the
// folder it was opened on: a plain value, computed on a pool from the scan
// (QVScanData, which answers alike from the tree in memory and from its
// scan database) and handed to the sheet on the main thread: the 500
// largest files, the duplicates (the files verified to share their
// contents, at most 500 without cutting a group), the recommendations
// among the 10,000 largest cleanup candidates (which the cleanup rules
// decide), or an index of the file names that a name search answers from
// as the user types. The Delete Queue's items are left out of what is
// listed afterwards: a duplicate group may still name them.
//
// Every query reports its own error; none is taken from the store's last
// error, which another thread's read may have set or cleared meanwhile.

#include "cleanup/QVExcludedPaths.h"
#include "cleanup/QVFeatureFilesMode.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVDuplicateGroups.h"
#include "platform/QVError.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class QVCancellationFlag;
class QVFileNameIndex;

struct QVFeatureFilesGathered {
    // The candidates, larger first, equal sizes by name.
    QVScanNodeList files;
    // Duplicates: each listed file's standardized path to its whole group.
    QVDuplicateGroups duplicateGroups;
    // Duplicates: the limit left duplicates out.
    bool cut = false;
    // Recommendations: each listed node's standardized path to its reason.
    std::unordered_map<std::string, QString> cleanupReasons;
    // Search: the names to search as the user types.
    std::shared_ptr<const QVFileNameIndex> nameIndex;
    // The first failure, if any (the lists hold what was read before it).
    std::optional<QVError> error;
};

class QVFeatureFilesGathering {
public:
    // Called on the gathering's thread while duplicates are verified: the
    // duplicates so far, their groups, and whether the last batch is done.
    using DuplicateProgress =
        std::function<void(const QVScanNodeList &duplicates, const QVDuplicateGroups &groups, bool finished)>;

    // How many candidates are asked for, and how many recommendations are
    // kept of them.
    static constexpr uint64_t bigFilesLimit = 500;
    static constexpr uint64_t recommendationCandidatesLimit = 10000;
    static constexpr size_t recommendationsLimit = 500;

    // Gathers the list of `mode` below `root`, leaving out what `excluded`
    // covers. Stops early, with what it has, once `cancelled` is raised.
    static QVFeatureFilesGathered gather(QVFeatureFilesMode mode, const QVScanNodePtr &root,
                                         const QVExcludedPaths &excluded, const DuplicateProgress &progress,
                                         const QVCancellationFlag &cancelled);

    // Recommendations from cleanup candidates (largest first): the cleanup
    // rules decide, a recommended folder hides what lies below it, and at
    // most `recommendationsLimit` are kept.
    static void recommendationsFromCandidates(const QVScanNodeList &candidates, const QVExcludedPaths &excluded,
                                              QVFeatureFilesGathered &gathered);
};
