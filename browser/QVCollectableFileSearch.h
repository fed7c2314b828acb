#pragma once
// Whether a folder holds a file the user could still put in the Delete
// Queue: a real file (not a synthetic node, not a "smaller objects…" group)
// that is not at or below a queued item. The browser asks on every refresh
// to decide whether the Tools buttons show.
//
// Depth first in child order, stopping at the first such file. A folder
// that is itself queued (or below a queued item) holds none, so the search
// never enters it. Every answer found is remembered per node until the
// queue changes (forget()), so a refresh above a large folder without such
// files walks it once, not on every refresh. No recursion: any depth.

#include "engine/QVScanNode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

class QVCollectableFileSearch {
public:
    // Whether a node is in the Delete Queue or below an item that is.
    using QueuedTest = std::function<bool(const QVScanNode &node)>;

    bool containsCollectableFile(const QVScanNodePtr &node, const QueuedTest &isQueued);
    // The same search where it is quick enough for the main thread: none
    // when it would read a folder whose children are not in memory yet or
    // open more than `folderLimit` folders (the folders it did finish keep
    // their answers).
    std::optional<bool> containsCollectableFileQuickly(const QVScanNodePtr &node, const QueuedTest &isQueued,
                                                       size_t folderLimit);
    // The queue (or the tree) changed: every remembered answer is dropped.
    void forget()
    {
        answers_.clear();
        ++generation_;
    }
    // Counts forget() calls, so an answer found elsewhere meanwhile can be
    // told stale.
    uint64_t generation() const { return generation_; }
    // The answer remembered for `node`, if any; and remembering one found
    // elsewhere (by a search on another thread).
    std::optional<bool> knownAnswer(const QVScanNode *node) const;
    void remember(const QVScanNode *node, bool answer) { answers_[node] = answer; }

    // Nodes whose children the last search read (tests and benchmarks).
    size_t foldersOpenedByLastSearch() const { return foldersOpened_; }

private:
    std::optional<bool> search(const QVScanNodePtr &start, const QueuedTest &isQueued, const size_t *folderLimit);

    std::unordered_map<const QVScanNode *, bool> answers_;
    size_t foldersOpened_ = 0;
    uint64_t generation_ = 0;
};
