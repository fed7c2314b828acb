#pragma once
// One walk of a folder or volume into a tree of scan nodes: sizes in
// allocated bytes (hard links once; at a volume root every byte of a shared
// extent once, on the file the walk meets first; a folder's size holds its
// own blocks and those of its symbolic links, so it equals `du -sx` of the
// folder), within the scan scope
// (mount boundary, symbolic links, exclusions, packages), small files
// grouped at a volume root, scan issues collected, and the source
// fingerprint of a folder computed on the way.
// Runs on one thread; nothing else touches the tree until it is done, but
// for the pool's threads that order the folders the walk has completed.

#include "engine/QVFinishedFolderSorter.h"
#include "engine/QVHardLinkNames.h"
#include "engine/QVPhysicalRangeSet.h"
#include "engine/QVScanIssueList.h"
#include "engine/QVScanNode.h"
#include "engine/QVScanScope.h"
#include "platform/QVCloneInspector.h"
#include "platform/QVDirectoryWalker.h"

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QVScanWalk final : public QVDirectoryWalker::Visitor {
public:
    // Called every `progressInterval` counted items, on the walk's thread.
    using ProgressReporter = std::function<void(uint64_t countedBytes, uint64_t countedItems)>;
    static constexpr uint64_t progressInterval = 512;
    // Files below this size are grouped at a volume root.
    static constexpr uint64_t smallFileLimit = 5 * 1024 * 1024;

    // `scope` holds the root's path and outlives the walk.
    QVScanWalk(QVScanNodePtr root, const QVFileFacts &rootFacts, const QVScanScope &scope,
               const std::atomic<bool> &cancellationRequested, ProgressReporter progress);

    // Walks below the root and completes the folder sizes; every folder
    // below the root has its children ordered and grouped as
    // QVScanNode::sortRecursively() orders them (the root's own list is
    // left to the caller, which may still add to it). Returns false when
    // cancellation stopped it (sizes and order are then partial).
    bool run();
    // Threads that read folders ahead of the walk (the machine's cores less
    // one unless set; 0 reads every folder on the walk's own thread). The
    // result is the same whatever the number.
    void setReadAheadWorkers(int workers) { readAheadWorkers_ = workers; }

    uint64_t countedBytes() const { return countedBytes_; }
    uint64_t countedItems() const { return countedItems_; }
    uint64_t fingerprint() const { return fingerprint_; }
    uint64_t hashedItems() const { return hashedItems_; }
    QVScanIssueList &issues() { return issues_; }

    Action visit(const QVDirectoryWalker::Entry &entry) override;
    Action failed(std::string_view path, size_t depth, int errorNumber) override;
    bool mayEnter(const QVDirectoryWalker::Entry &entry) const override;
    void willVisitEntries(size_t depth, size_t count, const QVFileIdentity &folder) override;

private:
    struct Level {
        QVScanNode *folder;
        QVScanNode *smallFiles; // the folder's "smaller objects…" group, once made
        uint64_t pathHash;      // item hash state after the folder's relative path
        std::vector<QVScanNode *> children; // met so far; the folder's list once complete
    };
    struct Identity {
        uint64_t device;
        uint64_t inode;
        bool operator==(const Identity &) const = default;
    };
    struct IdentityHash {
        size_t operator()(const Identity &identity) const noexcept;
    };
    struct CloneOutcome {
        bool isClone = false;
        uint64_t size = 0; // the bytes counted at this file
    };

    void closeFoldersDeeperThan(size_t depth);
    void addLinkBlocks(const QVDirectoryWalker::Entry &entry);
    uint64_t pathHashOf(const QVDirectoryWalker::Entry &entry) const;
    void hashItem(uint64_t pathHash, const QVFileFacts &facts);
    // Whether the file is a further name of one counted already (noted
    // then in hardLinkNames_); else, for a file with several links, where
    // its node goes once made (`counted`).
    bool isRepeatedHardLink(const QVDirectoryWalker::Entry &entry, QVScanNode **&counted);
    CloneOutcome accountClone(const QVDirectoryWalker::Entry &entry, uint64_t size);
    uint64_t bytesFirstCountedHere(const QVCloneFacts &facts);
    bool isGroupedSmallFile(const QVDirectoryWalker::Entry &entry, const CloneOutcome &clone, uint64_t size) const;
    void addToSmallFiles(Level &level, const QVDirectoryWalker::Entry &entry, uint64_t size);
    QVScanNode *makeNode(const QVDirectoryWalker::Entry &entry, uint64_t fullSize, const CloneOutcome &clone) const;
    void giveRootItsChildren();
    void countItem(uint64_t size);

    QVScanNodePtr root_;
    QVScanTree &tree_; // the root's: every node of the walk belongs to it
    const QVScanScope &scope_;
    const std::string &rootPath_;
    // The device of the root: the walk stays on its mount, so this names the
    // one file system whose physical offsets the shared space is kept in.
    uint64_t fileSystemDevice_;
    uint64_t rootBlocks_; // the root folder's own blocks
    bool volumeRoot_;
    bool sharesExtents_ = false; // the root's file system can share extents
    int readAheadWorkers_ = QVDirectoryWalker::defaultWorkerCount();
    const std::atomic<bool> &cancellationRequested_;
    ProgressReporter progress_;

    std::vector<Level> levels_; // the folders from the root down to the current one
    QVFinishedFolderSorter *sorter_ = nullptr; // while run() runs
    // The files with several links met so far, each with the node it is
    // counted at (null when it got none: a grouped small file).
    std::unordered_map<Identity, QVScanNode *, IdentityHash> hardLinks_;
    QVHardLinkNames hardLinkNames_;
    QVCloneInspector cloneInspector_;
    QVCloneFacts cloneFacts_; // reused for every file
    // The shared extents counted so far (volume roots only).
    QVPhysicalRangeSet sharedSpace_;
    QVScanIssueList issues_;
    uint64_t countedBytes_ = 0;
    uint64_t countedItems_ = 0;
    uint64_t fingerprint_ = 0;
    uint64_t hashedItems_ = 0;
};
