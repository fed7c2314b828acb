#pragma once
// What the screens, the file finders and the reports ask of a scan: a
// folder's children and their sizes, the counted files below a node and
// the largest of them, the cleanup candidates, the duplicates, the files by
// extension, what a summary of a subtree counts, the newest date in it,
// every item of it in order, an index of its file names and the node at a
// path.
//
// Where each answer comes from is decided here alone, from the node's tree
// (see answeringStore()): a tree read from a scan database answers
// through its store for a node that has a row there; every other node
// answers from the tree in memory: a walked or archived tree (saved or
// not: its nodes have no rows) and a node without a row of its own (a
// presented volume's copy of a group). The tree in memory is walked depth
// first in its children's order with an explicit stack (any depth),
// loading children not read yet. Either way the answer for the same scan
// is the same, in the same order. Nodes read from a database are nodes of
// a tree of their own, without parents; nodes from memory are the tree's
// own.
//
// A "counted file" is a node that is not a folder, not a group, not a
// synthetic entry, and has a size above 0. Marked rows of a database
// (items moved to the Trash) are never part of an answer, as nodes taken
// out of a tree in memory are not.
//
// Every answer reports its own error, never one another thread's read of
// the same store left behind. Callable from any thread; the questions
// about a whole subtree read or walk all of it, so they belong on a pool.

#include "engine/QVScanNode.h"
#include "engine/store/QVDuplicateGroups.h"
#include "engine/store/QVFileExtensionSummary.h"
#include "engine/store/QVScanStore.h"
#include "engine/store/QVStoredDigest.h"
#include "platform/QVError.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QVCancellationFlag;
class QVFileNameIndex;

class QVScanData {
public:
    // --- Children ---------------------------------------------------------
    //
    // A folder's children are its node's own (QVScanNode::children()): a
    // node read from a scan database reads them from it, in the order a
    // walk gives them, the first time they are asked for.

    // Whether `node`'s children are at hand: in memory, so that asking for
    // them reads nothing.
    static bool childrenAtHand(const QVScanNode &node);
    // The sizes of `node`'s children, their total and the largest, without
    // reading the children when they still wait in the scan database (see
    // QVScanStore::childSizesOfNode(); the total may stop early, once it
    // passes the largest times `enoughTimesLargest`). None when the read
    // fails, and when only reading the children could tell (a loader of
    // another kind).
    static std::optional<QVScanStore::ChildSizes>
    childSizes(const QVScanNode &node, double enoughTimesLargest = std::numeric_limits<double>::infinity());
    // The same for several folders of one tree, each with its own
    // `enoughTimesLargest`; those that wait in the database are read side
    // by side.
    static std::vector<std::optional<QVScanStore::ChildSizes>>
    childSizes(const std::vector<const QVScanNode *> &nodes, const std::vector<double> &enoughTimesLargest);

    // --- Files --------------------------------------------------------------

    // Every counted file at or below `node`, larger first, equal sizes by
    // name with ASCII letters folded (then by path).
    static QVScanNodeList countedFiles(const QVScanNodePtr &node, const QVCancellationFlag *cancelled,
                                       QVError *error);
    // The first `limit` of countedFiles(); nothing for a limit of 0.
    static QVScanNodeList largestFiles(const QVScanNodePtr &node, uint64_t limit, const QVCancellationFlag *cancelled,
                                       QVError *error);
    // The counted files whose lower-cased extension ("" for none) is in
    // `included`, or, when that is empty, is not in `excluded`; order as
    // countedFiles(), at most `limit`.
    static QVScanNodeList filesMatchingExtensions(const QVScanNodePtr &node, const std::vector<std::string> &included,
                                                  const std::vector<std::string> &excluded, uint64_t limit,
                                                  QVError *error);

    // A counted file as a pass over all of them meets it: where it comes
    // from (its node, when it is in memory; else its row) and what it is.
    struct FileRef {
        QVScanNode *node = nullptr;
        int64_t rowID = 0;
    };
    struct CountedFile {
        FileRef ref;
        uint64_t size = 0;
        // Lower-cased ("" for none); valid during the call only.
        std::string_view extension;
    };
    // Hands every counted file at or below `node` to `block`, in one pass,
    // without making a node of a row (for questions about all the files
    // that need few of them as nodes). The block must not ask the scan's
    // store. False once `cancelled` is raised or when the read failed
    // (`error` then filled), after the files met before.
    static bool forEachCountedFile(const QVScanNodePtr &node, const std::function<void(const CountedFile &)> &block,
                                   const QVCancellationFlag *cancelled, QVError *error);
    // The files of `refs`, met by forEachCountedFile() below `node`, in
    // that order (files marked since are left out).
    static QVScanNodeList filesOf(const QVScanNodePtr &node, const std::vector<FileRef> &refs, QVError *error);
    // How such a pass names `file`, a file filesOf() gave.
    static FileRef refOf(QVScanNode &file);

    // What a summary of the subtree counts: the folders (`node` included;
    // not groups, not synthetic, with a size), the clones with a size, and
    // the counted files by lower-cased extension (ordered by extension).
    using SubtreeSummary = QVScanStore::SubtreeSummary;
    static std::optional<SubtreeSummary> subtreeSummary(const QVScanNodePtr &node, const QVCancellationFlag *cancelled,
                                                        QVError *error);

    // --- Cleanup ------------------------------------------------------------

    // The cleanup candidates at or below `node` (QVIsCleanupCandidate),
    // before the cleanup rules decide: larger first, equal sizes by path
    // with ASCII letters folded, at most `limit`. A folder's size holds
    // its contents', so a folder comes before what lies inside it.
    static QVScanNodeList cleanupCandidates(const QVScanNodePtr &node, uint64_t limit,
                                            const QVCancellationFlag *cancelled, QVError *error);
    // The newest modification date of `node` and the items below it (a
    // folder's own date says only when entries came or went directly in
    // it); none when no item has one, or when the read failed.
    static std::optional<double> newestModificationDate(const QVScanNode &node, QVError *error);

    // --- Duplicates ---------------------------------------------------------

    // The counted files at or below `node` whose contents another one
    // shares, with their groups, by the rules of QVDuplicateRun, shown as
    // QVDuplicateSnapshot shows them (at most 500, `cut` when the limit
    // left some out). `progress` (when given) gets the groups found so far
    // as the files are read. A scan database keeps the digests it takes
    // for later runs. Nothing once `cancelled` is raised.
    static QVScanNodeList duplicates(const QVScanNodePtr &node, QVDuplicateGroups *groupsByPath,
                                     const QVDuplicateProgress &progress, const QVCancellationFlag *cancelled,
                                     QVError *error, bool *cut = nullptr);
    // The digests a scan database keeps for `files`, by file; nothing for
    // files of a tree in memory. Whether a digest still describes its file
    // is for the caller to ask (QVStoredDigest::describes()).
    static std::unordered_map<const QVScanNode *, QVStoredDigest> storedDigests(const QVScanNodeList &files,
                                                                                 QVError *error);

    // --- Every item, names, paths -------------------------------------------

    // Hands `node` and every item below it to `block`, depth first, each
    // folder before its contents, siblings in their order: synthetic and
    // empty items included. From a database the rows are streamed in short
    // runs between which other users of the store get their turn. True
    // when every item was handed over; false when `block` returned false
    // (with the error it left in its slot, if any) or the read failed.
    static bool forEachItem(const QVScanNodePtr &node, const QVScanStore::NodeBlock &block, QVError *error);

    // The index of the names of the counted files at or below `node`. Null,
    // with `error` filled, when the database could not be read; null
    // without an error once `cancelled` is raised.
    static std::shared_ptr<const QVFileNameIndex> nameIndex(const QVScanNodePtr &node,
                                                            const QVCancellationFlag *cancelled, QVError *error);

    // The item stored at the standardized form of `path` in the scan of
    // `root` (the root of a scan), a real item rather than a group or a
    // synthetic one; null when there is none.
    static QVScanNodePtr nodeAtPath(const QVScanNodePtr &root, std::string_view path);

private:
    // The one decision: the store `node` answers through, or null when it
    // answers from the tree in memory.
    static std::shared_ptr<QVScanStore> answeringStore(const QVScanNode &node);
};
