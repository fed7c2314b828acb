#pragma once
// Reads folders ahead of a directory walk on a worker pool, so that the
// statx calls of many folders run at once while the walk itself still
// meets every entry in its own order, one at a time.
//
// Every folder the walk enters is a job. When a folder has been listed, its
// subfolders that the walk would enter (the visitor's mayEnter) are offered
// as jobs, a few dozen at a time and more as the walk passes them; workers
// take the pending job that comes first in the walk's order, open it by its
// path below the root, check that it is still the folder the listing saw
// (device and inode), and list it. The walk takes a finished listing,
// waits for one that a worker is reading, and reads a pending one itself,
// so it never waits for a worker that has not started.
// A large folder's facts are read in parts that any thread may take: the
// workers take those before another folder, and the walk takes them
// before it waits for the folder, so one large folder is read by every
// thread at hand rather than by one while the walk waits.
// Memory and descriptors are bounded: workers rest while too many listings
// wait to be taken.

#include "platform/QVDirectoryListing.h"
#include "platform/QVDirectoryWalker.h"
#include "platform/QVMountPointsBelow.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct QVPrefetchJob {
    enum class State { Pending, Running, Done, Taken, Dropped };

    bool readAhead = false;      // key and relativePath are set: workers may read it
    std::vector<uint32_t> key;   // entry indices from the root: the walk's order
    std::string relativePath;    // below the root; empty for the root
    uint64_t device = 0;         // the identity the parent's listing saw
    uint64_t inode = 0;
    size_t depth = 0;            // the folder's own depth (0 for the root)
    QVDirectoryListing listing;
    bool listed = false;         // `listing` holds the folder's entries
    std::vector<uint8_t> enterable;  // per entry: the walk would enter it
    std::vector<std::pair<uint32_t, std::shared_ptr<QVPrefetchJob>>> children;
    size_t offered = 0;          // entries [0, offered) were considered as jobs
    // Workers move a job from Pending to Running and on to Done (or
    // Dropped) under the prefetcher's lock; only the walk moves it on from
    // Done, so it may take a finished job without the lock.
    std::atomic<State> state{State::Taken};
    bool dropWhenDone = false;
    // While a worker reads the facts of a large folder in parts: what lets
    // another thread read some of them (under the prefetcher's lock).
    std::shared_ptr<const std::function<void()>> help;

    // A job for the entry `index` of this (listed) folder; one that can be
    // read ahead when this one can and its path is not too long.
    std::shared_ptr<QVPrefetchJob> makeChild(uint32_t index) const;
};

class QVDirectoryPrefetcher {
public:
    using Dispatch = void (*)(std::function<void()>);

    // `rootFd` is duplicated. The visitor's mayEnter is called from workers.
    // Workers stop reading a folder early once `*walkStop` (when given) is
    // true; such a folder counts as not read ahead. A large folder's facts
    // are read with up to `factHelpers` more threads. While most listings
    // wait for the disk (a cold cache), up to `waitingReaders` more workers
    // read on `waitingDispatch`, and leave once listings no longer wait.
    // The mount points of `mountPoints` (when given) are left alone.
    QVDirectoryPrefetcher(int rootFd, std::string rootPath, const QVDirectoryWalker::Visitor &visitor,
                          Dispatch dispatch, int workers, const std::atomic<bool> *walkStop = nullptr,
                          int factHelpers = 0, Dispatch waitingDispatch = nullptr, int waitingReaders = 0,
                          const QVMountPointsBelow *mountPoints = nullptr);
    // Stops the workers and waits for those at work.
    ~QVDirectoryPrefetcher();
    QVDirectoryPrefetcher(const QVDirectoryPrefetcher &) = delete;
    QVDirectoryPrefetcher &operator=(const QVDirectoryPrefetcher &) = delete;

    // Fills the job's `enterable` from its listing (for listings the walk
    // read itself).
    void markEnterable(QVPrefetchJob &job) const;
    // Offers more of the job's subfolders as jobs, when few of those offered
    // lie beyond the `passed` ones the walk has gone by, as far as the
    // limits allow; none before the entry `nextEntry`, the next the walk
    // visits. For a job the walk has taken.
    void offerChildren(const std::shared_ptr<QVPrefetchJob> &job, size_t passed, size_t nextEntry);
    // Hands the job to the walk. True when a worker listed it; false when
    // the walk must list it itself.
    bool take(const std::shared_ptr<QVPrefetchJob> &job);
    // The walk will not enter this folder: forget the job and its children.
    void drop(const std::shared_ptr<QVPrefetchJob> &job);

    // Paths longer than this are left to the walk (an open by path fails
    // beyond PATH_MAX anyway).
    static constexpr size_t longestRelativePath = 3000;

private:
    bool takeDone(const std::shared_ptr<QVPrefetchJob> &job);
    static bool awaitBriefly(const QVPrefetchJob &job);

    struct Shared;
    std::shared_ptr<Shared> shared_;
};
