#include "cleanup/QVFeatureFilesGathering.h"

#include "cleanup/QVCleanupReason.h"
#include "cleanup/QVCleanupWalks.h"
#include "cleanup/QVNodeOrder.h"
#include "engine/QVFileHasher.h"
#include "engine/QVSharedBlocks.h"
#include "engine/store/QVFileNameIndex.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVParallelFor.h"
#include "platform/QVPath.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Files read at once by the duplicate check in memory.
constexpr size_t hashingThreads = 4;

void keepFirstError(QVFeatureFilesGathered &gathered, const QVError &error)
{
    if (!error.isNull() && !gathered.error)
        gathered.error = error;
}

// Drops the empty and the excluded candidates, then sorts the rest.
void tidyCandidates(QVScanNodeList &files, const QVExcludedPaths &excluded)
{
    std::erase_if(files, [&excluded](const QVScanNodePtr &node) {
        return node->size() == 0 || (!excluded.isEmpty() && excluded.contains(node->url()));
    });
    QVSortNodesBySizeThenName(files);
}

void gatherWithStore(QVScanStore &store, QVFeatureFilesMode mode, const QVScanNodePtr &root,
                     const QVExcludedPaths &excluded, const QVFeatureFilesGathering::DuplicateProgress &progress,
                     const QVCancellationFlag &cancelled, QVFeatureFilesGathered &gathered)
{
    QVError error;
    switch (mode) {
    case QVFeatureFilesMode::BigFiles:
        gathered.files = store.largestFilesUnderNode(root, QVFeatureFilesGathering::bigFilesLimit, &error);
        break;
    case QVFeatureFilesMode::Duplicates: {
        // What is shown while the check goes on leaves out what the final
        // list leaves out.
        const QVFeatureFilesGathering::DuplicateProgress tidiedProgress =
            [&](const QVScanNodeList &found, const QVDuplicateGroups &groups, bool finished) {
                if (!progress)
                    return;
                QVScanNodeList shown = found;
                tidyCandidates(shown, excluded);
                progress(shown, groups, finished);
            };
        gathered.files =
            store.duplicateFilesUnderNode(root, &gathered.duplicateGroups, tidiedProgress, &error, &gathered.cut);
        break;
    }
    case QVFeatureFilesMode::Recommendations: {
        const QVScanNodeList candidates =
            store.cleanupCandidatesUnderNode(root, QVFeatureFilesGathering::recommendationCandidatesLimit, &error);
        QVFeatureFilesGathering::recommendationsFromCandidates(candidates, excluded, gathered);
        break;
    }
    case QVFeatureFilesMode::Search:
        // Each search answers from the index; nothing is listed before.
        gathered.nameIndex = QVFileNameIndex::build(store, *root, &cancelled, &error);
        break;
    case QVFeatureFilesMode::Preset:
        break;
    }
    keepFirstError(gathered, error);
}

void gatherInMemory(QVFeatureFilesMode mode, const QVScanNodePtr &root, const QVExcludedPaths &excluded,
                    const QVCancellationFlag &cancelled, QVFeatureFilesGathered &gathered)
{
    if (mode == QVFeatureFilesMode::Recommendations)
        QVCollectCleanupCandidates(root, excluded, gathered.files, gathered.cleanupReasons, &cancelled);
    else if (mode != QVFeatureFilesMode::Preset)
        QVCollectFilesUnderNode(root, excluded, gathered.files, &cancelled);
}

// Groups `indexes` of `files` by a key, keeping groups of two or more.
template <class Key>
std::vector<std::vector<size_t>> groupsOfTwoOrMore(const std::vector<size_t> &indexes, Key keyOf)
{
    std::map<decltype(keyOf(size_t())), std::vector<size_t>> byKey;
    for (size_t index : indexes)
        byKey[keyOf(index)].push_back(index);
    std::vector<std::vector<size_t>> groups;
    for (auto &[key, members] : byKey)
        if (members.size() > 1)
            groups.push_back(std::move(members));
    return groups;
}

} // namespace

QVFeatureFilesGathered QVFeatureFilesGathering::gather(QVFeatureFilesMode mode, const QVScanNodePtr &root,
                                                       const QVExcludedPaths &excluded,
                                                       const DuplicateProgress &progress,
                                                       const QVCancellationFlag &cancelled)
{
    QVFeatureFilesGathered gathered;
    if (!root)
        return gathered;
    const std::shared_ptr<QVScanStore> store = root->databaseNodeID() > 0 ? root->scanStore() : nullptr;
    if (store)
        gatherWithStore(*store, mode, root, excluded, progress, cancelled, gathered);
    else
        gatherInMemory(mode, root, excluded, cancelled, gathered);
    tidyCandidates(gathered.files, excluded);
    if (!store && mode == QVFeatureFilesMode::Duplicates)
        gathered.files = duplicatesInMemory(gathered.files, gathered.duplicateGroups, &cancelled);
    return gathered;
}

void QVFeatureFilesGathering::recommendationsFromCandidates(const QVScanNodeList &candidates,
                                                            const QVExcludedPaths &excluded,
                                                            QVFeatureFilesGathered &gathered)
{
    // The folders taken so far: a folder's size holds its contents', so it
    // comes before anything inside it.
    QVDeleteQueue::PathSet takenFolders;
    for (const QVScanNodePtr &candidate : candidates) {
        if (gathered.files.size() == recommendationsLimit)
            break;
        std::string path = QVStandardizePath(candidate->url());
        if (excluded.contains(path) || QVDeleteQueue::setRepresents(takenFolders, path))
            continue;
        const QString reason = QVCleanupReasonForNode(candidate.get());
        if (reason.isEmpty())
            continue;
        gathered.files.push_back(candidate);
        gathered.cleanupReasons[path] = reason;
        if (candidate->isDirectory())
            takenFolders.insert(std::move(path));
    }
}

QVScanNodeList QVFeatureFilesGathering::duplicatesInMemory(const QVScanNodeList &files, QVDuplicateGroups &groups,
                                                          const QVCancellationFlag *cancelled)
{
    std::vector<size_t> eligible;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i]->size() != 0 && !files[i]->cloneAllocationElsewhere())
            eligible.push_back(i);
    // Copies of one content have one byte length, whatever blocks each
    // occupies: the length on disk now tells which files could be twins.
    std::vector<std::optional<QVFileState>> states(files.size());
    QVParallelFor::run(eligible.size(), hashingThreads, [&](size_t k) {
        if (!(cancelled && cancelled->isCancelled()))
            states[eligible[k]] = QVFileHasher::stateAtPath(files[eligible[k]]->url());
    });
    std::erase_if(eligible, [&states](size_t i) { return !states[i] || !states[i]->regular || states[i]->byteSize == 0; });
    const std::vector<std::vector<size_t>> sameLength =
        groupsOfTwoOrMore(eligible, [&states](size_t i) { return states[i]->byteSize; });

    // Only files that could have a twin are read, several at a time.
    std::vector<size_t> toHash;
    for (const std::vector<size_t> &group : sameLength)
        toHash.insert(toHash.end(), group.begin(), group.end());
    std::vector<std::optional<QVFileHasher::Digest>> digests(files.size());
    QVParallelFor::run(toHash.size(), hashingThreads, [&](size_t k) {
        if (!(cancelled && cancelled->isCancelled()))
            digests[toHash[k]] = QVFileHasher::hashContents(files[toHash[k]]->url(), *states[toHash[k]]);
    });

    QVScanNodeList duplicates;
    for (const std::vector<size_t> &group : sameLength) {
        std::vector<size_t> digested;
        for (size_t i : group)
            if (digests[i])
                digested.push_back(i);
        for (const std::vector<size_t> &twins : groupsOfTwoOrMore(digested, [&digests](size_t i) { return *digests[i]; })) {
            QVScanNodeList members;
            for (size_t i : twins)
                members.push_back(files[i]);
            // A reflink copy of another member frees nothing when removed.
            members = QVFilesWithBlocksOfTheirOwn(members);
            if (members.size() < 2)
                continue;
            const QVDuplicateGroup shared = std::make_shared<const QVScanNodeList>(members);
            for (const QVScanNodePtr &member : members) {
                duplicates.push_back(member);
                if (std::string path = QVStandardizePath(member->url()); !path.empty())
                    groups[std::move(path)] = shared;
            }
        }
    }
    QVSortNodesBySizeThenPath(duplicates);
    return duplicates;
}
