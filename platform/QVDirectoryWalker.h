#pragma once
// Walks the tree below a folder in pre-order, one statx call per entry,
// without ever following a symbolic link:
//  - the entries of each folder are read with getdents64 and visited in
//    the byte order of their names, so every run meets them in the same
//    order (which of two hard links keeps the node, which clone counts);
//  - a folder's contents are visited right after the folder itself, unless
//    the visitor asks to skip its descendants;
//  - an entry whose facts cannot be read, and a folder that cannot be
//    opened or listed, are reported to the visitor and the walk goes on;
//    a folder whose own facts could not be read is never entered.
// Mount points the walk is told of (see leaveMountPointsAlone()) are
// neither looked at nor visited: the walk never waits on a mount that has
// stopped answering below its root.
// The walk uses an explicit stack, so any depth is fine. It keeps at most
// the root, the deepest `openWindow` folders and a thinning ladder of
// folders above them open (a folder `k` levels above the current one stays open while
// k <= openWindow * 2^t, 2^t the largest power of two dividing its depth),
// so a walk n levels deep holds O(log n) descriptors. A closed folder whose
// remaining entries are needed is reopened by name, one level at a time,
// from the nearest folder still open above it, each level checked against
// the identity its parent's listing saw. When one of them has moved away
// meanwhile, or cannot be opened at all (no descriptor left), that folder
// is reported once and the entries left in it are not visited; everything
// outside it still is. Each folder below it that had entries left, and
// each subfolder it keeps from being entered, is reported too: every
// folder the walk could not list in full is named.
//
// With a dispatch function, folders the visitor would enter are read ahead
// on that pool (see QVDirectoryPrefetcher), and the facts of a large folder
// are read on several of its threads; the visitor still sees every entry
// on the walk's thread, in the same order and with the same results. A
// folder read ahead keeps its listing but not its descriptor: the walk
// opens it again only when something needs it (Entry::directoryFd(), a
// subfolder it reads itself), so the listings waiting to be visited cost
// no descriptors. On a rotational disk, where parallel readers cost more
// in seeks than they gain, one worker reads ahead and a folder's facts are
// read in one go.

#include "platform/QVDirectoryListing.h"
#include "platform/QVFileFacts.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QVDirectoryPrefetcher;
class QVMountPointsBelow;
struct QVPrefetchJob;

class QVDirectoryWalker {
public:
    enum class Action {
        Continue,        // enter the entry when it is a folder
        SkipDescendants, // do not enter it
        Stop,            // end the walk now
    };

    struct Entry {
        std::string_view name;   // the entry's name; followed by a NUL in memory
        std::string_view path;   // root path + "/" + ... + name
        size_t depth;            // 1 for the entries of the root
        const QVFileFacts &facts;
        QVDirectoryWalker *walker = nullptr; // the walk visiting it, if any

        // The open folder that holds the entry, during visit() only. A
        // folder read ahead keeps no descriptor, so it is opened again on
        // first use; -1 when that fails (it has moved away meanwhile).
        int directoryFd() const;
    };

    class Visitor {
    public:
        using Action = QVDirectoryWalker::Action;
        virtual ~Visitor() = default;
        // The folder at depth - 1, whose identity is `folder`, has been
        // listed; `count` entries at `depth` follow (fewer when some cannot
        // be read).
        virtual void willVisitEntries(size_t depth, size_t count, const QVFileIdentity &folder)
        {
            (void)depth;
            (void)count;
            (void)folder;
        }
        virtual Action visit(const Entry &entry) = 0;
        // `path` could not be read (`depth` as for its entry; 0 for the
        // root). Only Stop has an effect.
        virtual Action failed(std::string_view path, size_t depth, int errorNumber) = 0;
        // Whether visit() would let the walk enter this folder, asked ahead
        // of time from other threads (so it must be thread-safe and must not
        // use the descriptor). False, the default, reads nothing ahead.
        virtual bool mayEnter(const Entry &entry) const
        {
            (void)entry;
            return false;
        }
    };

    using Dispatch = void (*)(std::function<void()>);

    // Without `dispatch` (or with no workers) the walk reads every folder
    // itself.
    explicit QVDirectoryWalker(Visitor &visitor, Dispatch dispatch = nullptr, int workers = 0);
    ~QVDirectoryWalker();
    QVDirectoryWalker(const QVDirectoryWalker &) = delete;
    QVDirectoryWalker &operator=(const QVDirectoryWalker &) = delete;

    // Walks below `rootPath`, a standardized path to a folder. The root
    // itself is not visited. Returns false when the visitor stopped the walk.
    bool walk(std::string_view rootPath);

    // Once `*stop` is true, reading a folder's entries stops early (the
    // entries not read fail with ECANCELED), so a walk asked to stop does
    // not first read a folder of a million entries to its end. The flag must
    // outlive the walk.
    void setStopFlag(const std::atomic<bool> *stop) { stop_ = stop; }

    // The mount points below the root, known before the walk: their facts
    // are never read and they are never visited (nor counted in
    // willVisitEntries()), as if they were not there. `mountPoints` must
    // outlive the walk and describe the root the walk is given.
    void leaveMountPointsAlone(const QVMountPointsBelow &mountPoints) { mountPoints_ = &mountPoints; }

    // While the read-ahead's listings mostly wait for the disk (a cold
    // cache), up to `count` more readers run on `dispatch`, so that more
    // requests are in flight: threads that mostly sleep, on a pool of their
    // own so that they take no thread from other work. Not on a hard disk.
    void addReadersWhileWaiting(Dispatch dispatch, int count)
    {
        waitingDispatch_ = dispatch;
        waitingReaders_ = count;
    }

    // The open descriptor of the folder whose entries are being visited,
    // opened again when the read-ahead left it closed; a negative errno
    // value when that fails. What Entry::directoryFd() asks.
    int currentFolderFd();

    // The deepest folders of the walk that always stay open.
    static constexpr size_t openWindow = 16;
    // Workers worth asking for on this machine (0 on a single core).
    static int defaultWorkerCount();
    // Readers worth adding while listings wait for the disk.
    static int defaultWaitingReaderCount();

private:
    struct Frame {
        std::shared_ptr<QVPrefetchJob> job; // holds the folder's listing
        size_t pathLength = 0;
        size_t next = 0;
        size_t nextChild = 0;               // cursor into job->children
        // The walk closed the folder while below it: it is opened again,
        // and checked to be the folder listed, before its next entry.
        bool reopenBeforeNext = false;
        // The folder could not be opened again as the one listed, and the
        // visitor was told: it is told once, however often the walk tries.
        bool lossReported = false;
    };

    bool enter(std::shared_ptr<QVPrefetchJob> job);
    bool visitNext();
    bool enterFolder(Frame &frame, size_t index, const char *name);
    std::shared_ptr<QVPrefetchJob> childJob(Frame &frame, size_t index);
    bool leaveFrame();
    bool reopenFrame(size_t index);
    bool reportLoss(size_t level, int error);
    int openFrames(size_t index, size_t &failedLevel);
    int reopenLevel(size_t index);
    int folderFd(size_t index);
    void closeFoldersLeavingTheLadder();
    void closeFrame(Frame &frame);
    static bool staysOpen(size_t index, size_t currentIndex);
    void loseFrames(size_t from, size_t to);
    void dropRemainingChildren(Frame &frame);
    std::string_view pathOfFrame(const Frame &frame) const;
    void setEntryPath(const Frame &frame, std::string_view name);
    std::span<const std::string> mountPointsIn(std::string_view folderPath) const;
    void chooseConcurrency(uint64_t device);
    void finish();

    Visitor &visitor_;
    Dispatch dispatch_;
    int requestedWorkers_;
    int workers_ = 0;      // read-ahead workers of this walk, chosen from the disk
    int factHelpers_ = 0;  // threads that help read a large folder's facts
    Dispatch waitingDispatch_ = nullptr;
    int waitingReaders_ = 0;         // asked for
    int waitingReadersOfWalk_ = 0;   // of this walk, chosen from the disk
    const std::atomic<bool> *stop_ = nullptr;
    const QVMountPointsBelow *mountPoints_ = nullptr;
    size_t rootLength_ = 0; // of the root's path at the start of path_
    std::unique_ptr<QVDirectoryPrefetcher> prefetcher_;
    std::vector<Frame> frames_;  // [0, depth_) are live
    size_t depth_ = 0;
    std::string path_;
    QVListingBuffer buffer_;
};
