// The file lists' orders over sizes a cleanup changes while they sort.

#include "engine/QVNodeOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Whether some one reading of each node's size, either of `first` or
// `second`, puts `nodes` in order (larger first). Each node takes the
// largest reading that still fits, which leaves the most room after it.
bool orderedByOneReading(const QVScanNodeList &nodes, const std::function<uint64_t(const QVScanNode &)> &first,
                         const std::function<uint64_t(const QVScanNode &)> &second)
{
    uint64_t previous = std::numeric_limits<uint64_t>::max();
    for (const QVScanNodePtr &node : nodes) {
        const uint64_t a = first(*node);
        const uint64_t b = second(*node);
        const uint64_t larger = std::max(a, b);
        const uint64_t smaller = std::min(a, b);
        if (larger <= previous)
            previous = larger;
        else if (smaller <= previous)
            previous = smaller;
        else
            return false;
    }
    return true;
}

} // namespace

// Another thread flips every size between two readings that order the
// nodes in opposite ways while each sort runs: every order found is the
// order of one reading of each size (a sort comparing sizes that change
// under it gives one mixed from several, and its behaviour is undefined).
TEST(QVNodeOrder, SortsBySizeOrderOneReadingOfSizesChangedMeanwhile)
{
    constexpr uint64_t count = 60000;
    const QVScanNodePtr root = QVScanNode::create("/o", true);
    QVScanNodeList nodes;
    for (uint64_t i = 0; i < count; ++i) {
        QVScanNodePtr node = QVScanNode::createNamed("n" + std::to_string(i), false);
        node->setSize(2 * i + 1);
        root->addChild(node);
        nodes.push_back(node);
    }
    std::unordered_map<const QVScanNode *, uint64_t> position;
    for (uint64_t i = 0; i < count; ++i)
        position[nodes[i].get()] = i;
    const auto ascending = [&](const QVScanNode &node) { return 2 * position.at(&node) + 1; };
    const auto descending = [&](const QVScanNode &node) { return 2 * (count - position.at(&node)); };

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> flips{0};
    std::thread cleanup([&] {
        for (bool up = true; !stop; up = !up) {
            for (uint64_t i = 0; i < count; ++i)
                nodes[i]->setSize(up ? 2 * i + 1 : 2 * (count - i));
            ++flips;
        }
    });
    const std::vector<std::pair<const char *, std::function<void(QVScanNodeList &)>>> sorts = {
        {"by size then path", QVSortNodesBySizeThenPath},
        {"by size then name", QVSortNodesBySizeThenName},
        {"by size then folded name", QVSortNodesBySizeThenFoldedName},
        {"the cleanup candidates' order", QVSortNodesBySizeThenFoldedPath},
        {"the first of them",
         [](QVScanNodeList &list) { list = QVFirstNodesBySizeThenFoldedName(std::move(list), count / 2); }},
    };
    for (const auto &[what, sort] : sorts) {
        // Until the sizes changed during the sort at least twice.
        for (int attempt = 0; attempt < 50; ++attempt) {
            QVScanNodeList sorted = nodes;
            const uint64_t flipsBefore = flips;
            sort(sorted);
            const bool changedMeanwhile = flips >= flipsBefore + 2;
            EXPECT_TRUE(orderedByOneReading(sorted, ascending, descending)) << what;
            if (changedMeanwhile)
                break;
        }
    }
    stop = true;
    cleanup.join();
}
