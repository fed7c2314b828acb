#pragma once
// Takes the items a cleanup moved to the Trash out of the tree shown, in
// one pass whatever their number: the moved nodes are grouped by the
// folder (or "smaller objects…" group) that lists them, each of those gets
// its new list once, and the bytes the moves freed are added up per folder
// above them and taken off each folder once. Moving k items out of a folder
// of n costs in k, n once and the depth, never k times n, and leaves one
// retired list per folder changed in the tree's memory (see QVScanNode).
//
// A group keeps its place when its last item goes (its size drops to 0, and
// lists hide what has no size); the blocks of a hard-linked file whose
// other name stays (keptBytes) stay counted above it. On the main thread,
// over a tree other threads may read meanwhile: sizes and lists are
// published as a reader may see them at any time.

#include "cleanup/QVTrashCleanup.h"
#include "engine/QVScanNode.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QVMovedNodeDetacher {
public:
    // The parent of a node as shown (a volume's presentation lists some
    // nodes under its own root or group copies); null for the root.
    using ParentLookup = std::function<QVScanNode *(const QVScanNode &node)>;
    // The node the tree shown holds for a moved item, or null.
    using NodeLookup = std::function<QVScanNodePtr(const QVScanNode &moved)>;

    QVMovedNodeDetacher(ParentLookup parentOf, NodeLookup nodeFor);

    // Takes `moved` out of the tree shown. Returns the folder to show
    // instead of the one at `shownPath` (standardized) when that went with
    // them: the nearest one left; else null.
    QVScanNode *detach(const std::vector<QVTrashCleanup::MovedNode> &moved, const std::string &shownPath);
    // Once the tree shown no longer lists them, hands the holds on the
    // moved nodes (and what was kept about them) to the release pool, off
    // the main thread.
    ~QVMovedNodeDetacher();

private:
    // The moved nodes a folder lists, and what their moves freed.
    struct Departures {
        std::unordered_set<const QVScanNode *> nodes;
        uint64_t freedBytes = 0;
    };

    QVScanNode *collect(const std::vector<QVTrashCleanup::MovedNode> &moved, const std::string &shownPath);
    void publishNewLists();
    void takeFreedBytesOff();
    size_t depthOf(const QVScanNode &node) const;

    ParentLookup parentOf_;
    NodeLookup nodeFor_;
    // The moved nodes, held until the tree shown no longer lists them.
    QVScanNodeList moved_;
    std::unordered_set<const QVScanNode *> movedSet_;
    std::vector<QVScanNode *> parents_; // in the order first met
    std::unordered_map<QVScanNode *, Departures> departures_;
};
