// Taking the items a cleanup moved out of the tree shown: one new list per
// folder whatever the number of items, sizes taken off once per folder
// above them, over trees built in memory.

#include "browser/QVBrowserTestTree.h"
#include "cleanup/QVMovedNodeDetacher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace browser_test;

QVScanNode *storedParent(const QVScanNode &node)
{
    return node.parent();
}

QVScanNodePtr itself(const QVScanNode &node)
{
    return QVScanNodePtr(const_cast<QVScanNode *>(&node));
}

QVScanNode *detach(const std::vector<QVTrashCleanup::MovedNode> &moved, const std::string &shown = {})
{
    return QVMovedNodeDetacher(storedParent, itself).detach(moved, shown);
}

// "/r/d": `count` files of 10 bytes in its group, and one large file.
QVScanNodePtr folderWithGroup(size_t count)
{
    std::vector<Item> small;
    for (size_t i = 0; i < count; ++i)
        small.push_back(file("f" + std::to_string(i), 10));
    return tree("/r", {dir("d", {file("big", 1000000), group(std::move(small))}), file("x", 5)});
}

} // namespace

// Half of a group of 4,000 moved: the group gets one new list (the tree's
// memory grows by about one list, not one per item), the group, its folder
// and the root each lose what moved, once.
TEST(QVMovedNodeDetacher, ManyItemsOfOneGroupLeaveInOneNewList)
{
    constexpr size_t count = 4000;
    const QVScanNodePtr root = folderWithGroup(count);
    const QVScanNodePtr folder = childNamed(root, "d");
    const QVScanNodePtr smaller = childNamed(folder, QVSmallerObjectsName);
    const QVScanNodeList items = smaller->children();
    std::vector<QVTrashCleanup::MovedNode> moved;
    for (size_t i = 0; i < count; i += 2)
        moved.push_back({items[i], 0});
    const size_t memoryBefore = root->tree().reservedBytes();

    EXPECT_EQ(detach(moved), nullptr);

    const size_t grown = root->tree().reservedBytes() - memoryBefore;
    EXPECT_LT(grown, 4 * count * sizeof(QVScanNode *)) << "one list, not one per item moved";
    ASSERT_EQ(smaller->childCount(), count / 2);
    for (const QVScanNodePtr &left : smaller->children())
        EXPECT_EQ(std::stoi(left->name().substr(1)) % 2, 1) << left->name();
    EXPECT_EQ(smaller->size(), 10u * count / 2);
    EXPECT_EQ(folder->size(), 1000000u + 10u * count / 2);
    EXPECT_EQ(root->size(), 1000005u + 10u * count / 2);
    EXPECT_EQ(nodeNames(folder->children()), (std::vector<std::string>{"big", QVSmallerObjectsName}));
}

// What each move frees, summed per folder, whatever mix of items moved.
TEST(QVMovedNodeDetacher, SizesAboveLoseWhatTheMovesFreed)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, uint64_t>> moved; // path below /r, kept bytes
        uint64_t rootSize;
        uint64_t aSize;
        std::vector<std::string> aChildren;
    };
    // /r: a (b (c 100, e 40), g 50), h 10 = 200
    const std::vector<Case> cases = {
        {"a file", {{"a/g", 0}}, 150, 140, {"b"}},
        {"a hard-linked file whose other name stays", {{"a/g", 30}}, 180, 170, {"b"}},
        {"files of two folders", {{"a/g", 0}, {"a/b/c", 0}, {"h", 0}}, 40, 40, {"b"}},
        {"a folder and a file in it", {{"a/b/c", 0}, {"a/b", 0}}, 60, 50, {"g"}},
        {"a file in a folder, then the folder", {{"a/b", 0}, {"a/b/c", 0}}, 60, 50, {"g"}},
    };
    for (const Case &test : cases) {
        const QVScanNodePtr root =
            tree("/r", {dir("a", {dir("b", {file("c", 100), file("e", 40)}), file("g", 50)}), file("h", 10)});
        std::vector<QVTrashCleanup::MovedNode> moved;
        for (const auto &[path, kept] : test.moved) {
            QVScanNodePtr node = root;
            size_t start = 0;
            while (start < path.size()) {
                const size_t end = std::min(path.find('/', start), path.size());
                node = childNamed(node, path.substr(start, end - start));
                start = end + 1;
            }
            ASSERT_TRUE(node) << path;
            moved.push_back({node, kept});
        }
        detach(moved);
        const QVScanNodePtr a = childNamed(root, "a");
        EXPECT_EQ(root->size(), test.rootSize) << test.what;
        EXPECT_EQ(a->size(), test.aSize) << test.what;
        EXPECT_EQ(nodeNames(a->children()), test.aChildren) << test.what;
    }
}

// The folder shown went with the moved items: the nearest one left is
// shown instead; a group whose items all went stays where it was, empty.
TEST(QVMovedNodeDetacher, TheShownFolderGivesWayAndAnEmptiedGroupStays)
{
    const QVScanNodePtr root = tree("/r", {dir("a", {dir("b", {file("c", 100)}), file("g", 50)}),
                                           dir("s", {file("big", 1000), group({file("p", 1), file("q", 2)})})});
    const QVScanNodePtr a = childNamed(root, "a");
    const QVScanNodePtr s = childNamed(root, "s");
    const QVScanNodePtr smaller = childNamed(s, QVSmallerObjectsName);
    const QVScanNodeList items = smaller->children();

    EXPECT_EQ(detach({{childNamed(a, "b"), 0}}, "/r/a/b/c"), a.get());
    EXPECT_EQ(detach({{items[0], 0}, {items[1], 0}}, "/r/s"), nullptr);
    EXPECT_EQ(nodeNames(s->children()), (std::vector<std::string>{"big", QVSmallerObjectsName}));
    EXPECT_EQ(smaller->childCount(), 0u);
    EXPECT_EQ(smaller->size(), 0u);
    EXPECT_EQ(s->size(), 1000u);
    EXPECT_EQ(root->size(), 1050u);
}
