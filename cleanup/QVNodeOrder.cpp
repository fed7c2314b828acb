/*
 * Orders scan nodes larger size first, with equal sizes ordered by name or path through
 * `QVCompareNames`. Both sorts share one helper that computes each node's text key once.
 */
#include "cleanup/QVNodeOrder.h"

#include "platform/QVNameCollator.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Sorts by size, then by the text `keyOf` gives, computed once per node.
template <class Key>
void sortBySizeThen(QVScanNodeList &nodes, Key keyOf)
{
    // Keys are computed once per node, not once per comparison.
    std::vector<std::pair<std::string, QVScanNodePtr>> keyed;
    keyed.reserve(nodes.size());
    for (QVScanNodePtr &node : nodes)
        keyed.emplace_back(keyOf(*node), std::move(node));
    // The sort is stable, so nodes equal in both size and key keep their input order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.second->size() != b.second->size())
            return a.second->size() > b.second->size();
        return QVCompareNames(a.first, b.first) < 0;
    });
    // The nodes are moved back into `nodes` in their sorted order.
    for (size_t i = 0; i < keyed.size(); ++i)
        nodes[i] = std::move(keyed[i].second);
}

} // namespace

bool QVCompareNodesBySizeThenPath(const QVScanNode &a, const QVScanNode &b)
{
    if (a.size() != b.size())
        return a.size() > b.size();
    // This compares paths directly, computing each path anew on every call.
    return QVCompareNames(a.url(), b.url()) < 0;
}

void QVSortNodesBySizeThenPath(QVScanNodeList &nodes)
{
    sortBySizeThen(nodes, [](const QVScanNode &node) { return node.url(); });
}

void QVSortNodesBySizeThenName(QVScanNodeList &nodes)
{
    sortBySizeThen(nodes, [](const QVScanNode &node) { return node.name(); });
}
