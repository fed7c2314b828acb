/*
 * Answers questions about a scan subtree from whichever source holds it. A node with a positive
 * row ID in a tree read from a database is answered by that tree's store, and any other node by
 * the tree in memory (QVScanTreeAnswers). Each call clears the caller's error, then picks its
 * source through answeringStore(). File lists are put into the database's orders, so both sources
 * give the same lists. Files are referred to by node or by row (FileRef), and filesOf() turns
 * those references back into nodes.
 */
#include "engine/QVScanData.h"

#include "engine/QVNodeOrder.h"
#include "engine/QVScanTreeAnswers.h"
#include "engine/store/QVDuplicateRun.h"
#include "engine/store/QVFileNameIndex.h"
#include "platform/QVCancellationFlag.h"

#include <algorithm>

namespace {

// A null flag means the caller cannot cancel.
bool isCancelled(const QVCancellationFlag *cancelled)
{
    return cancelled && cancelled->isCancelled();
}

} // namespace

std::shared_ptr<QVScanStore> QVScanData::answeringStore(const QVScanNode &node)
{
    // A node from a tree not read from a database, or one without a positive row ID, has no store
    // to ask; nullptr sends callers to the tree in memory.
    if (node.tree().source() != QVScanTree::Source::Database || node.databaseNodeID() <= 0)
        return nullptr;
    return node.tree().store();
}

// MARK: Children

bool QVScanData::childrenAtHand(const QVScanNode &node)
{
    return node.childrenLoaded();
}

std::optional<QVScanStore::ChildSizes> QVScanData::childSizes(const QVScanNode &node, double enoughTimesLargest)
{
    // Children already in memory are summed there even in a database tree; only otherwise is the
    // store asked, and a node with neither source gets nullopt.
    if (childrenAtHand(node))
        return QVScanTreeAnswers::childSizes(node);
    if (const std::shared_ptr<QVScanStore> store = answeringStore(node))
        return store->childSizesOfNode(node, enoughTimesLargest);
    return std::nullopt;
}

std::vector<std::optional<QVScanStore::ChildSizes>> QVScanData::childSizes(const std::vector<const QVScanNode *> &nodes,
                                                                           const std::vector<double> &enoughTimesLargest)
{
    // Every place starts empty and is filled by its input index, so the result lines up with
    // nodes.
    std::vector<std::optional<QVScanStore::ChildSizes>> sizes(nodes.size());
    // Those whose children wait in the database are read together.
    std::shared_ptr<QVScanStore> store;
    std::vector<const QVScanNode *> stored;
    std::vector<double> storedEnough;
    std::vector<size_t> places;
    for (size_t place = 0; place < nodes.size(); ++place) {
        std::shared_ptr<QVScanStore> own = childrenAtHand(*nodes[place]) ? nullptr : answeringStore(*nodes[place]);
        // Only the first store met is read in bulk. For nodes of stores A, B, A, both A nodes go
        // into one query and the B node is asked alone, as is any node answered in memory.
        if (!own || (store && own != store)) {
            sizes[place] = childSizes(*nodes[place], enoughTimesLargest[place]);
            continue;
        }
        store = std::move(own);
        stored.push_back(nodes[place]);
        storedEnough.push_back(enoughTimesLargest[place]);
        places.push_back(place);
    }
    if (store) {
        // places[k] is where the k-th node handed to the store sits in nodes.
        std::vector<std::optional<QVScanStore::ChildSizes>> read = store->childSizesOfNodes(stored, storedEnough);
        for (size_t k = 0; k < places.size(); ++k)
            sizes[places[k]] = read[k];
    }
    return sizes;
}

// MARK: Files

QVScanNodeList QVScanData::countedFiles(const QVScanNodePtr &node, const QVCancellationFlag *cancelled,
                                        QVError *error)
{
    // Cleared first, so an error left over from an earlier call is not read as this call's.
    QVSetError(error, QVError());
    if (!node)
        return {};
    QVScanNodeList files;
    if (const std::shared_ptr<QVScanStore> store = answeringStore(*node))
        files = store->allFilesUnderNode(node, error);
    else
        files = QVScanTreeAnswers::countedFiles(node, cancelled);
    // Both sources are put into the same order, so a database and a tree in memory list the files
    // alike.
    QVSortNodesBySizeThenFoldedName(files);
    return files;
}

QVScanNodeList QVScanData::largestFiles(const QVScanNodePtr &node, uint64_t limit, const QVCancellationFlag *cancelled,
                                        QVError *error)
{
    QVSetError(error, QVError());
    if (!node || limit == 0)
        return {};
    // The store is asked for at most limit files; they are still ordered and cut here, so its list
    // follows the same order as the tree's.
    if (const std::shared_ptr<QVScanStore> store = answeringStore(*node))
        return QVFirstNodesBySizeThenFoldedName(store->largestFilesUnderNode(node, limit, error), limit);
    // In memory every counted file is gathered, and only the first limit of them are fully
    // ordered.
    return QVFirstNodesBySizeThenFoldedName(QVScanTreeAnswers::countedFiles(node, cancelled), limit);
}

QVScanNodeList QVScanData::filesMatchingExtensions(const QVScanNodePtr &node, const std::vector<std::string> &included,
                                                   const std::vector<std::string> &excluded, uint64_t limit,
                                                   QVError *error)
{
    QVSetError(error, QVError());
    if (!node || limit == 0)
        return {};
    if (const std::shared_ptr<QVScanStore> store = answeringStore(*node))
        return QVFirstNodesBySizeThenFoldedName(store->filesUnderNodeMatchingExtensions(node, included, excluded, limit, error),
                                         limit);
    return QVFirstNodesBySizeThenFoldedName(QVScanTreeAnswers::filesMatchingExtensions(node, included, excluded), limit);
}

bool QVScanData::forEachCountedFile(const QVScanNodePtr &node, const std::function<void(const CountedFile &)> &block,
                                    const QVCancellationFlag *cancelled, QVError *error)
{
    QVSetError(error, QVError());
    // With no node or no block there is nothing to visit, which counts as done: true.
    if (!node || !block)
        return true;
    const std::shared_ptr<QVScanStore> store = answeringStore(*node);
    if (!store)
        return QVScanTreeAnswers::forEachCountedFile(node, block, cancelled);
    // Database files come as row IDs without nodes; the block gets a FileRef with a null node,
    // which filesOf() can resolve later.
    const bool read = store->enumerateCountedFilesUnderNode(
        node,
        [&block](int64_t id, uint64_t size, std::string_view extension) { block({{nullptr, id}, size, extension}); },
        error);
    // A read that completes still returns false when cancellation was asked for meanwhile.
    return read && !isCancelled(cancelled);
}

QVScanNodeList QVScanData::filesOf(const QVScanNodePtr &node, const std::vector<FileRef> &refs, QVError *error)
{
    QVSetError(error, QVError());
    QVScanNodeList files;
    std::vector<int64_t> rows;
    // References that carry a node are kept as they are; the rest are row IDs gathered for one
    // lookup.
    for (const FileRef &ref : refs) {
        if (ref.node)
            files.emplace_back(ref.node);
        else
            rows.push_back(ref.rowID);
    }
    if (rows.empty() || !node)
        return files;
    if (const std::shared_ptr<QVScanStore> store = answeringStore(*node))
        return store->nodesWithIDs(rows, error);
    return files;
}

QVScanData::FileRef QVScanData::refOf(QVScanNode &file)
{
    // A database node is referred to by its row with no node; any other file is referred to by
    // pointer, with row 0.
    if (answeringStore(file))
        return {nullptr, file.databaseNodeID()};
    return {&file, 0};
}

std::optional<QVScanData::SubtreeSummary> QVScanData::subtreeSummary(const QVScanNodePtr &node,
                                                                     const QVCancellationFlag *cancelled,
                                                                     QVError *error)
{
    QVSetError(error, QVError());
    if (!node)
        return SubtreeSummary();
    if (const std::shared_ptr<QVScanStore> store = answeringStore(*node))
        return store->subtreeSummaryUnderNode(node, error);
    return QVScanTreeAnswers::subtreeSummary(node, cancelled);
}

// MARK: Cleanup

QVScanNodeList QVScanData::cleanupCandidates(const QVScanNodePtr &node, uint64_t limit,
                                             const QVCancellationFlag *cancelled, QVError *error)
{
    QVSetError(error, QVError());
    if (!node || limit == 0)
        return {};
    QVScanNodeList candidates;
    if (const std::shared_ptr<QVScanStore> store = answeringStore(*node))
        candidates = store->cleanupCandidatesUnderNode(node, limit, error);
    else
        candidates = QVScanTreeAnswers::cleanupCandidates(node, cancelled);
    // Candidates are ordered by size, then by folded path, before the cut, so the limit keeps the
    // largest: with limit 2 and sizes 9, 5, 7, the 9 and 7 stay.
    QVSortNodesBySizeThenFoldedPath(candidates);
    if (candidates.size() > limit)
        candidates.resize(size_t(limit));
    return candidates;
}

std::optional<double> QVScanData::newestModificationDate(const QVScanNode &node, QVError *error)
{
    QVSetError(error, QVError());
    if (const std::shared_ptr<QVScanStore> store = answeringStore(node))
        return store->newestModificationDateUnderNode(node, error);
    return QVScanTreeAnswers::newestModificationDate(node);
}

// MARK: Duplicates

QVScanNodeList QVScanData::duplicates(const QVScanNodePtr &node, QVDuplicateGroups *groupsByPath,
                                      const QVDuplicateProgress &progress, const QVCancellationFlag *cancelled,
                                      QVError *error, bool *cut)
{
    QVSetError(error, QVError());
    if (cut)
        *cut = false;
    if (!node)
        return {};
    if (const std::shared_ptr<QVScanStore> store = answeringStore(*node))
        return store->duplicateFilesUnderNode(node, groupsByPath, progress, error, cut, cancelled);
    // In memory every counted file of the subtree feeds a single duplicate run.
    QVDuplicateRun run(QVScanTreeAnswers::countedFiles(node, cancelled));
    return run.run(groupsByPath, progress, error, cut, cancelled);
}

std::unordered_map<const QVScanNode *, QVStoredDigest> QVScanData::storedDigests(const QVScanNodeList &files,
                                                                                  QVError *error)
{
    QVSetError(error, QVError());
    std::unordered_map<const QVScanNode *, QVStoredDigest> digests;
    // The files of each database, asked together.
    std::unordered_map<std::shared_ptr<QVScanStore>, QVScanNodeList> byStore;
    // Null files and files without a store get no entry in the result.
    for (const QVScanNodePtr &file : files)
        if (file)
            if (std::shared_ptr<QVScanStore> store = answeringStore(*file))
                byStore[std::move(store)].push_back(file);
    for (const auto &[store, stored] : byStore) {
        QVError readError;
        const std::unordered_map<int64_t, QVStoredDigest> byRow = store->storedDigestsOfNodes(stored, &readError);
        // A store's failure is set on the caller's error, and the remaining stores are still read.
        if (!readError.isNull())
            QVSetError(error, readError);
        // A file whose row the store returned no digest for is left out of the result.
        for (const QVScanNodePtr &file : stored)
            if (const auto found = byRow.find(file->databaseNodeID()); found != byRow.end())
                digests.emplace(file.get(), found->second);
    }
    return digests;
}

// MARK: Every item, names, paths

bool QVScanData::forEachItem(const QVScanNodePtr &node, const QVScanStore::NodeBlock &block, QVError *error)
{
    QVSetError(error, QVError());
    if (!node || !block)
        return true;
    if (const std::shared_ptr<QVScanStore> store = answeringStore(*node))
        return store->enumerateNodesUnderNode(node, block, error);
    return QVScanTreeAnswers::forEachItem(node, block, error);
}

std::shared_ptr<const QVFileNameIndex> QVScanData::nameIndex(const QVScanNodePtr &node,
                                                             const QVCancellationFlag *cancelled, QVError *error)
{
    QVSetError(error, QVError());
    if (!node)
        return nullptr;
    // A database builds its index from its own rows; a tree in memory builds one from its counted
    // files.
    if (const std::shared_ptr<QVScanStore> store = answeringStore(*node))
        return QVFileNameIndex::build(*store, *node, cancelled, error);
    QVScanNodeList files = QVScanTreeAnswers::countedFiles(node, cancelled);
    // A gathering cut short by cancellation may be partial, so no index is built from it.
    if (isCancelled(cancelled))
        return nullptr;
    return QVFileNameIndex::ofFiles(files);
}

QVScanNodePtr QVScanData::nodeAtPath(const QVScanNodePtr &root, std::string_view path)
{
    // An empty path names nothing, not even the root: nullptr.
    if (!root || path.empty())
        return nullptr;
    if (const std::shared_ptr<QVScanStore> store = answeringStore(*root))
        return store->nodeAtPath(path);
    return QVScanTreeAnswers::nodeAtPath(root, path);
}
