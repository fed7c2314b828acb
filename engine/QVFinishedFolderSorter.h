#pragma once
// Orders the children of folders a walk has finished while the walk goes
// on. A folder whose entries have all been met, and whose size is final,
// gets its children ordered and grouped exactly as
// QVScanNode::sortRecursively() would order them at the end, but on the
// pool's threads while the walk is still listing folders, so that little
// of the ordering is left once the walk ends.
//
// Folders are handed over in batches of about `childrenPerBatch` children;
// finish() orders what no pool thread has taken yet on the calling thread
// and waits for the rest, so it never waits for a task that has not
// started. Nothing else may touch a folder, or anything below it, between
// add() and the end of finish().

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QVScanNode;

class QVFinishedFolderSorter {
public:
    using Dispatch = void (*)(std::function<void()>);

    // Without `dispatch` every folder is ordered in finish(). Folders are
    // left as they are once `cancelled` is true.
    QVFinishedFolderSorter(const std::atomic<bool> &cancelled, Dispatch dispatch);
    // Waits for the folders being ordered; those no thread has taken are
    // left unordered (finish() orders them).
    ~QVFinishedFolderSorter();
    QVFinishedFolderSorter(const QVFinishedFolderSorter &) = delete;
    QVFinishedFolderSorter &operator=(const QVFinishedFolderSorter &) = delete;

    // `folder`'s size is final and `children` are all of its children
    // (nodes of its tree): order and group them, and make them its list.
    void add(QVScanNode *folder, std::vector<QVScanNode *> children);
    // Orders every folder added, on this thread as well, and returns once
    // all are done. False when cancellation left some unordered. When a
    // batch ran out of memory on whichever thread, that failure is thrown
    // here.
    bool finish();

    static constexpr size_t childrenPerBatch = 4096;

private:
    struct Shared;

    using Folder = std::pair<QVScanNode *, std::vector<QVScanNode *>>;

    std::shared_ptr<Shared> shared_;
    Dispatch dispatch_;
    std::vector<Folder> batch_;
    size_t batchChildren_ = 0;
};
