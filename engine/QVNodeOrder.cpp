#include "engine/QVNodeOrder.h"

#include "platform/QVASCIICase.h"
#include "platform/QVNameCollator.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Sorts by size, then by the texts `keyOf` gives, computed once per node,
// compared by `before`; nodes whose texts are the same are ordered by
// `tie`, when given.
template <class Key, class Before, class Tie = std::nullptr_t>
void sortBySizeThen(QVScanNodeList &nodes, Key keyOf, Before before, Tie tie = nullptr)
{
    std::vector<std::pair<std::string, QVScanNodePtr>> keyed;
    keyed.reserve(nodes.size());
    for (QVScanNodePtr &node : nodes)
        keyed.emplace_back(keyOf(*node), std::move(node));
    std::stable_sort(keyed.begin(), keyed.end(), [&before, &tie](const auto &a, const auto &b) {
        if (a.second->size() != b.second->size())
            return a.second->size() > b.second->size();
        if constexpr (!std::is_same_v<Tie, std::nullptr_t>) {
            if (a.first == b.first)
                return tie(*a.second, *b.second);
        }
        return before(a.first, b.first);
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        nodes[i] = std::move(keyed[i].second);
}

bool namesBefore(const std::string &a, const std::string &b)
{
    return QVCompareNames(a, b) < 0;
}

// ASCII letters folded, then the bytes themselves: a total order.
bool foldedBefore(const std::string &a, const std::string &b)
{
    if (QVLessIgnoringASCIICase(a, b))
        return true;
    if (QVLessIgnoringASCIICase(b, a))
        return false;
    return a < b;
}

std::string pathOf(const QVScanNode &node)
{
    return node.url();
}

} // namespace

bool QVCompareNodesBySizeThenPath(const QVScanNode &a, const QVScanNode &b)
{
    if (a.size() != b.size())
        return a.size() > b.size();
    return QVCompareNames(a.url(), b.url()) < 0;
}

void QVSortNodesBySizeThenPath(QVScanNodeList &nodes)
{
    sortBySizeThen(nodes, pathOf, namesBefore);
}

void QVSortNodesBySizeThenName(QVScanNodeList &nodes)
{
    sortBySizeThen(nodes, [](const QVScanNode &node) { return node.name(); }, namesBefore);
}

void QVSortNodesBySizeThenFoldedName(QVScanNodeList &nodes)
{
    // Equal names in different folders are told apart by their paths, made
    // only for them.
    sortBySizeThen(nodes, [](const QVScanNode &node) { return node.name(); },
                   [](const std::string &a, const std::string &b) { return foldedBefore(a, b); },
                   [](const QVScanNode &a, const QVScanNode &b) { return a.url() < b.url(); });
}

QVScanNodeList QVFirstNodesBySizeThenFoldedName(QVScanNodeList nodes, uint64_t limit)
{
    if (nodes.size() > limit && limit > 0) {
        // Only the sizes decide down to the size at the limit: the nodes of
        // that size are ordered with the larger ones.
        const auto larger = [](const QVScanNodePtr &a, const QVScanNodePtr &b) { return a->size() > b->size(); };
        std::nth_element(nodes.begin(), nodes.begin() + ptrdiff_t(limit - 1), nodes.end(), larger);
        const uint64_t cutSize = nodes[size_t(limit - 1)]->size();
        std::erase_if(nodes, [cutSize](const QVScanNodePtr &node) { return node->size() < cutSize; });
    }
    QVSortNodesBySizeThenFoldedName(nodes);
    if (nodes.size() > limit)
        nodes.resize(size_t(limit));
    return nodes;
}

void QVSortNodesBySizeThenFoldedPath(QVScanNodeList &nodes)
{
    sortBySizeThen(nodes, pathOf, foldedBefore);
}
