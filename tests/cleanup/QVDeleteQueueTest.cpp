/*
 * Tests the delete queue and the path lookup that feeds it. A lookup built over a tree turns paths
 * into nodes, and the queue collects those nodes, answering Added or Covered while it keeps a
 * running size and the queued paths. The tests then remove items by position and by path, and
 * check represents against both the live queue and a snapshot. The lookup tests cover groups,
 * synthetic entries, uneven path spellings, the folder memo, and reading only the folders on the
 * way through a saved scan.
 */
#include "cleanup/QVDeleteQueue.h"
#include "cleanup/QVScanNodeLookup.h"

#include "browser/QVBrowserTestTree.h"
#include "engine/store/QVScanStore.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace browser_test;

constexpr auto names = nodeNames;

QVScanNodePtr sampleTree()
{
    return tree("/d/root", {dir("a", {file("f", 100), file("g", 50), dir("b", {file("h", 7)})}),
                            dir("ab", {file("x", 3)}), file("r", 1000)});
}

TEST(QVDeleteQueue, CollectsCoversAndReplacesWhatAFolderHolds)
{
    QVScanNodeLookup lookup(sampleTree());
    QVDeleteQueue queue;
    auto collect = [&](const char *path) { return queue.collect(lookup.nodeAtPath(path)); };

    EXPECT_EQ(collect("/d/root/a/f"), QVDeleteQueue::Collected::Added);
    EXPECT_EQ(collect("/d/root/a/b/h"), QVDeleteQueue::Collected::Added);
    EXPECT_EQ(collect("/d/root/ab/x"), QVDeleteQueue::Collected::Added);
    EXPECT_EQ(collect("/d/root/r"), QVDeleteQueue::Collected::Added);
    EXPECT_EQ(queue.amount(), 100u + 7 + 3 + 1000);
    EXPECT_EQ(collect("/d/root/a/f"), QVDeleteQueue::Collected::Covered) << "queued already";

    // The folder takes the place of the items inside it, at the end; the
    // look-alike "ab" is not inside "a".
    EXPECT_EQ(collect("/d/root/a"), QVDeleteQueue::Collected::Added);
    // Collecting "a" drops f and h, which lie inside it, leaves x and r where they were, and
    // appends a. The sibling "ab" shares the prefix "a" but is not inside it, so x stays.
    EXPECT_EQ(names(queue.nodes()), (std::vector<std::string>{"x", "r", "a"}));
    // The folder counts its whole size, 157 = f 100 + g 50 + h 7. That replaces the 107 of f and
    // h, so the total goes from 1110 to 1160.
    EXPECT_EQ(queue.amount(), 3u + 1000 + 157);
    EXPECT_EQ(queue.paths(), (std::vector<std::string>{"/d/root/ab/x", "/d/root/r", "/d/root/a"}));

    // Both h and its folder b lie under the queued a, so each is Covered and neither the count nor
    // the amount changes.
    EXPECT_EQ(collect("/d/root/a/b/h"), QVDeleteQueue::Collected::Covered);
    EXPECT_EQ(collect("/d/root/a/b"), QVDeleteQueue::Collected::Covered);
    EXPECT_EQ(queue.count(), 3u);
    EXPECT_EQ(queue.amount(), 3u + 1000 + 157);
}

// A path is represented only when it equals a queued path or continues it past a separator. That
// makes "/d/root/a/bc" and "/d/root/rr" miss, and it makes ancestors, relative paths and the empty
// path miss too. Paths the tree doesn't hold, such as "deeper/still", still count.
TEST(QVDeleteQueue, RepresentsTheQueuedPathsAndWhatLiesBelowThem)
{
    QVScanNodeLookup lookup(sampleTree());
    QVDeleteQueue queue;
    queue.collect(lookup.nodeAtPath("/d/root/a/b"));
    queue.collect(lookup.nodeAtPath("/d/root/r"));
    const struct {
        const char *path;
        bool represented;
    } cases[] = {
        {"/d/root/a/b", true},  {"/d/root/a/b/h", true}, {"/d/root/a/b/deeper/still", true},
        {"/d/root/a/bc", false}, {"/d/root/a", false},    {"/d/root", false},
        {"/d/root/r", true},    {"/d/root/rr", false},   {"/", false},
        {"", false},            {"r", false},
    };
    // The snapshot is taken once, and the static setRepresents must agree with the live queue on
    // every case.
    const QVDeleteQueue::PathSet snapshot = queue.pathSet();
    for (const auto &c : cases) {
        EXPECT_EQ(queue.represents(c.path), c.represented) << c.path;
        EXPECT_EQ(QVDeleteQueue::setRepresents(snapshot, c.path), c.represented) << c.path;
    }
    // A node goes by its URL's standardized form.
    const QVScanNodePtr odd = QVScanNode::create("/d/root/./a//b/h/", false);
    EXPECT_TRUE(queue.representsNode(*odd));
    EXPECT_TRUE(QVDeleteQueue::setRepresentsNode(snapshot, *odd));
}

TEST(QVDeleteQueue, RemovesByPositionIgnoringPositionsThatNameNoItem)
{
    QVScanNodeLookup lookup(sampleTree());
    QVDeleteQueue queue;
    for (const char *path : {"/d/root/a/f", "/d/root/a/g", "/d/root/ab", "/d/root/r"})
        queue.collect(lookup.nodeAtPath(path));

    EXPECT_TRUE(queue.removeAt({}).empty());
    // The queue holds four items, at positions 0 to 3, so 4 and 1000 name nothing and nothing is
    // removed.
    EXPECT_TRUE(queue.removeAt({4, 1000}).empty());
    EXPECT_EQ(queue.count(), 4u);
    // Positions 3 and 1 name r and g, and 99 is skipped. The removed nodes come back in queue
    // order, not in the order the positions were given.
    EXPECT_EQ(names(queue.removeAt({3, 1, 99})), (std::vector<std::string>{"g", "r"}));
    EXPECT_EQ(names(queue.nodes()), (std::vector<std::string>{"f", "ab"}));
    // What remains is f (100) and ab, whose single file x is 3.
    EXPECT_EQ(queue.amount(), 103u);
    EXPECT_FALSE(queue.represents("/d/root/r")) << "a removed item is listed again";
    EXPECT_EQ(queue.indexOf(queue.nodes()[1].get()), 1);
    // A node that is not queued, here r after its removal, gives -1.
    EXPECT_EQ(queue.indexOf(lookup.nodeAtPath("/d/root/r").get()), -1);

    EXPECT_EQ(names(queue.removePaths({"/d/root/ab", "/d/root/elsewhere"})), std::vector<std::string>{"ab"});
    EXPECT_EQ(names(queue.removeAll()), std::vector<std::string>{"f"});
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.amount(), 0u);
    EXPECT_FALSE(queue.represents("/d/root/a/f"));

    // Every queued path at once, with one that was never queued: the
    // queue empties in order and takes the same items again afterwards.
    for (const char *path : {"/d/root/a/f", "/d/root/r", "/d/root/ab"})
        queue.collect(lookup.nodeAtPath(path));
    EXPECT_TRUE(queue.removePaths({}).empty());
    // The nodes come back in queue order (f, r, ab) whatever order the paths are given in, and the
    // unknown path is ignored.
    EXPECT_EQ(names(queue.removePaths({"/d/root/ab", "/d/root/r", "/d/root/a/f", "/d/root/elsewhere"})),
              (std::vector<std::string>{"f", "r", "ab"}));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.amount(), 0u);
    EXPECT_FALSE(queue.represents("/d/root/r"));
    // Once removed, a path is no longer covered and can be collected again as new.
    EXPECT_EQ(queue.collect(lookup.nodeAtPath("/d/root/r")), QVDeleteQueue::Collected::Added);
}

// Groups hold small items: a path finds them inside, but a group itself, or
// the synthetic entries, never answer for a path.
TEST(QVScanNodeLookup, FindsItemsInsideGroupsButNeverAGroupOrASyntheticEntry)
{
    Item hidden = file("hidden space\u2026", 40);
    // The flag makes this a synthetic entry, which the lookup must never return.
    hidden.virtualNode = true;
    const QVScanNodePtr root =
        tree("/v", {dir("docs", {file("big", 500), group({file("tiny", 2), group({file("tinier", 1)})})}), hidden,
                    file("f", 9)});
    // The file tinier sits two groups deep, yet it is found as a direct child path of docs. The
    // groups themselves have no path that finds them.
    QVScanNodeLookup lookup(root);
    const struct {
        const char *path;
        const char *found; // null: nothing
    } cases[] = {
        {"/v", "v"},
        {"/v/", "v"},
        {"/v/docs", "docs"},
        {"/v/docs/big", "big"},
        {"/v/docs/tiny", "tiny"},
        {"/v/docs/tinier", "tinier"},
        {"/v/./docs//big", "big"},
        {"/v/docs/smaller objects\u2026", nullptr},
        {"/v/hidden space\u2026", nullptr},
        {"/v/docs/big/inside", nullptr},
        {"/vx/docs", nullptr},
        {"/elsewhere", nullptr},
        {"", nullptr},
    };
    // A node's own path, found one step from its folder's (remembered
    // across the cases), answers as the whole path does.
    QVScanNodeLookup::FolderMemo folders;
    for (const auto &c : cases) {
        const QVScanNodePtr found = lookup.nodeAtPath(c.path);
        // The memo form must give the same node as the full-path form, including null, for every
        // case.
        EXPECT_EQ(lookup.nodeAtPathOf(*QVScanNode::create(c.path, false), folders), found) << c.path;
        if (!c.found) {
            EXPECT_EQ(found, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.path;
        EXPECT_EQ(found->name(), c.found) << c.path;
        // A node that is found is never an aggregate.
        EXPECT_FALSE(found->isAggregate());
    }
}

// A saved scan is read only along the path; a wide folder is indexed once
// and then answers for each of its items.
TEST(QVScanNodeLookup, ReadsOnlyTheFoldersOnThePathOfASavedScan)
{
    std::vector<Item> wide;
    for (int i = 0; i < 300; ++i)
        wide.push_back(file("w" + std::to_string(i), 10 + i));
    const QVScanNodePtr scanned =
        tree("/s", {dir("wide", wide), dir("other", {dir("deep", {file("z", 5)})}), file("top", 1)});
    qvtest::TempTree folder;
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(scanned, folder.pathOf("scan.sqlite"), &error));
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(folder.pathOf("scan.sqlite"), &error);
    ASSERT_TRUE(store);
    const QVScanNodePtr root = store->rootNode();
    QVScanNodeLookup lookup(root);

    // Stepping down by 7 from 299 samples names across the whole folder. The size 10 + i confirms
    // that each lookup found the right file.
    for (int i = 299; i >= 0; i -= 7) {
        const QVScanNodePtr found = lookup.nodeAtPath("/s/wide/w" + std::to_string(i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->size(), uint64_t(10 + i));
    }
    QVScanNodePtr other;
    for (QVScanNode *child : root->loadedChildren())
        if (child->name() == "other")
            other = QVScanNodePtr(child);
    ASSERT_TRUE(other);
    // Loading is lazy: "other" stays unread until a lookup path passes through it, as the next two
    // lines show.
    EXPECT_FALSE(other->childrenLoaded()) << "a folder off the path is not read";
    EXPECT_EQ(lookup.nodeAtPath("/s/other/deep/z")->size(), 5u);
    EXPECT_TRUE(other->childrenLoaded());
    // The files run w0 to w299, so w300 finds nothing.
    EXPECT_EQ(lookup.nodeAtPath("/s/wide/w300"), nullptr);

    // The scanned tree's own nodes (named under their parents) find their
    // counterparts in the saved one, the folders on the way walked once.
    QVScanNodeLookup::FolderMemo folders;
    // This lookup runs over the in-memory scanned tree, and its nodes are matched against the
    // saved tree.
    const QVScanNodePtr scannedWide = QVScanNodeLookup(scanned).nodeAtPath("/s/wide");
    ASSERT_TRUE(scannedWide);
    for (QVScanNode *item : scannedWide->loadedChildren()) {
        const QVScanNodePtr found = lookup.nodeAtPathOf(*item, folders);
        ASSERT_NE(found, nullptr) << item->name();
        EXPECT_EQ(found, lookup.nodeAtPath(item->url()));
        EXPECT_EQ(found->size(), item->size());
    }
    // All 300 items share the folder /s/wide, so the memo ends up holding just that one folder.
    EXPECT_EQ(folders.size(), 1u);
}

} // namespace
