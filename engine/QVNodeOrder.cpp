#include "engine/QVNodeOrder.h"

#include "platform/QVASCIICase.h"
#include "platform/QVNameCollator.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Sorts by size, then by the texts `keyOf` gives, computed once per node,
// compared by `before`; nodes whose texts are the same are ordered by
// `tie`, when given. A cleanup lowers sizes on the main thread while a
// pool sorts: each size is read once, before the sort, so that the sort
// compares one consistent set of figures (an order that changes under
// std::stable_sort is undefined behaviour).
template <class Key, class Before, class Tie = std::nullptr_t>
void sortBySizeThen(QVScanNodeList &nodes, Key keyOf, Before before, Tie tie = nullptr)
{
    struct Keyed {
        uint64_t size;
        std::string text;
        QVScanNodePtr node;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(nodes.size());
    for (QVScanNodePtr &node : nodes) {
        const uint64_t size = node->size();
        keyed.push_back({size, keyOf(*node), std::move(node)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&before, &tie](const Keyed &a, const Keyed &b) {
        if (a.size != b.size)
            return a.size > b.size;
        if constexpr (!std::is_same_v<Tie, std::nullptr_t>) {
            if (a.text == b.text)
                return tie(*a.node, *b.node);
        }
        return before(a.text, b.text);
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        nodes[i] = std::move(keyed[i].node);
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
        // that size are ordered with the larger ones. The sizes are read
        // once, as the sort below reads them.
        std::vector<uint64_t> sizes;
        sizes.reserve(nodes.size());
        for (const QVScanNodePtr &node : nodes)
            sizes.push_back(node->size());
        std::vector<uint64_t> ranked = sizes;
        std::nth_element(ranked.begin(), ranked.begin() + ptrdiff_t(limit - 1), ranked.end(), std::greater<>());
        const uint64_t cutSize = ranked[size_t(limit - 1)];
        size_t kept = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (sizes[i] >= cutSize)
                nodes[kept++] = std::move(nodes[i]);
        }
        nodes.resize(kept);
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
