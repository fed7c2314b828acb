#include "cleanup/QVMovedNodeDetacher.h"

#include "platform/QVDispatch.h"
#include "platform/QVPath.h"

#include <algorithm>
#include <memory>
#include <queue>
#include <utility>

namespace {

// Whether `node` is at `path` (standardized) or holds it.
bool holdsPath(const QVScanNode &node, std::string_view path)
{
    std::string own = node.url();
    if (!QVIsStandardAbsolutePath(own))
        own = QVStandardizePath(own);
    return QVPathIsEqualOrBelow(path, own);
}

} // namespace

QVMovedNodeDetacher::QVMovedNodeDetacher(ParentLookup parentOf, NodeLookup nodeFor)
    : parentOf_(std::move(parentOf)), nodeFor_(std::move(nodeFor))
{
}

QVMovedNodeDetacher::~QVMovedNodeDetacher()
{
    if (moved_.empty())
        return;
    // The sets of as many entries go with them: freeing them is felt too.
    struct Held {
        QVScanNodeList nodes;
        std::unordered_set<const QVScanNode *> set;
        std::unordered_map<QVScanNode *, Departures> departures;
    };
    QVDispatchRelease([held = std::make_shared<Held>(
                           Held{std::move(moved_), std::move(movedSet_), std::move(departures_)})] { (void)held; });
}

QVScanNode *QVMovedNodeDetacher::detach(const std::vector<QVTrashCleanup::MovedNode> &moved,
                                        const std::string &shownPath)
{
    QVScanNode *shownInstead = collect(moved, shownPath);
    publishNewLists();
    takeFreedBytesOff();
    return shownInstead;
}

// Every size is read before any is changed: a moved folder's own size still
// counts what moved with it.
QVScanNode *QVMovedNodeDetacher::collect(const std::vector<QVTrashCleanup::MovedNode> &moved,
                                         const std::string &shownPath)
{
    QVScanNode *shownInstead = nullptr;
    for (const QVTrashCleanup::MovedNode &gone : moved) {
        const QVScanNodePtr node = gone.node ? nodeFor_(*gone.node) : QVScanNodePtr();
        QVScanNode *parent = node ? parentOf_(*node) : nullptr;
        if (!parent || !movedSet_.insert(node.get()).second)
            continue;
        auto [entry, added] = departures_.try_emplace(parent);
        if (added)
            parents_.push_back(parent);
        entry->second.nodes.insert(node.get());
        entry->second.freedBytes += node->size() - std::min(node->size(), gone.keptBytes);
        moved_.push_back(node);
        if (!shownPath.empty() && holdsPath(*node, shownPath))
            shownInstead = parent;
    }
    return shownInstead;
}

// One new list per folder, whatever the number of items that left it.
void QVMovedNodeDetacher::publishNewLists()
{
    for (QVScanNode *parent : parents_) {
        const std::unordered_set<const QVScanNode *> &leaving = departures_[parent].nodes;
        const QVScanNodeSpan children = parent->loadedChildren();
        QVScanNodeList kept;
        kept.reserve(children.size() - std::min(children.size(), leaving.size()));
        for (QVScanNode *child : children) {
            if (!leaving.count(child))
                kept.emplace_back(child);
        }
        parent->setChildren(kept);
    }
}

// The freed bytes climb the folders deepest first, added up where paths
// meet, so that each folder above the moved items is lowered once. A moved
// folder's own move already counts everything in it: what moved from
// inside it lowers it but goes no higher.
void QVMovedNodeDetacher::takeFreedBytesOff()
{
    std::unordered_map<QVScanNode *, uint64_t> freedBelow;
    std::priority_queue<std::pair<size_t, QVScanNode *>> deepestFirst;
    for (QVScanNode *parent : parents_) {
        freedBelow[parent] = departures_[parent].freedBytes;
        deepestFirst.emplace(depthOf(*parent), parent);
    }
    while (!deepestFirst.empty()) {
        const auto [depth, folder] = deepestFirst.top();
        deepestFirst.pop();
        const uint64_t freed = freedBelow[folder];
        folder->setSize(folder->size() - std::min(folder->size(), freed));
        QVScanNode *above = parentOf_(*folder);
        if (!above || movedSet_.count(folder))
            continue;
        const auto [entry, added] = freedBelow.try_emplace(above, 0);
        if (added)
            deepestFirst.emplace(depth - 1, above);
        entry->second += freed;
    }
}

size_t QVMovedNodeDetacher::depthOf(const QVScanNode &node) const
{
    size_t depth = 0;
    for (const QVScanNode *above = parentOf_(node); above; above = parentOf_(*above))
        ++depth;
    return depth;
}
