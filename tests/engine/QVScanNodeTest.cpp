/*
 * Exercises QVScanNode: how names and URLs come from a node's own path or from its parent chain,
 * how QVScanNodeCompare orders siblings, how sortRecursively folds a folder's small children into
 * a trailing "smaller objects…" aggregate, and how lazy child loaders behave across threads. The
 * helpers build folders whose size is exactly the sum of their files, so every grouping threshold
 * can be worked out from known totals. The threaded tests use qvtest::Gate and mutexAwaitedBy to
 * force one interleaving instead of relying on timing. Each of these waits has a 60-second
 * deadline, so a hang fails the test rather than stalling it.
 */
#include "engine/QVScanNode.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A lone non-directory node with no parent, given its full path and a size.
QVScanNodePtr file(const std::string &path, uint64_t size)
{
    QVScanNodePtr node = QVScanNode::create(path, false);
    node->setSize(size);
    return node;
}

// Children are named f0, f1, … in the order given, and the folder's size is set to their sum. For
// example, sizes {10, 30, 20} give a folder of 60 bytes with f0, f1 and f2.
QVScanNodePtr folderWithChildren(const std::string &path, const std::vector<uint64_t> &sizes,
                                 bool volumeRoot = false)
{
    QVScanNodePtr folder = QVScanNode::create(path, true);
    folder->setVolumeRoot(volumeRoot);
    uint64_t total = 0;
    int i = 0;
    for (uint64_t size : sizes) {
        folder->addChild(file(path + "/f" + std::to_string(i++), size));
        total += size;
    }
    folder->setSize(total);
    return folder;
}

// Child names in their current order, so a sort result can be compared as one vector.
std::vector<std::string> names(const QVScanNodeList &nodes)
{
    std::vector<std::string> result;
    for (const auto &n : nodes)
        result.push_back(n->name());
    return result;
}

// Returns the first aggregate child, or null when the folder has none. It does not depend on the
// group being sorted last.
const QVScanNode *groupOf(const QVScanNodePtr &folder)
{
    for (const auto &child : folder->children())
        if (child->isAggregate())
            return child.get();
    return nullptr;
}

} // namespace

// A node made from a full path takes its last component as its name, while "/" keeps "/" as its
// name. A fresh node has size 0, no dates, no issues, no parent, and counts as loaded with no
// children.
TEST(QVScanNode, InitialValuesAndNaming)
{
    QVScanNodePtr node = QVScanNode::create("/a/b/report.txt", false);
    EXPECT_EQ(node->name(), "report.txt");
    EXPECT_EQ(node->url(), "/a/b/report.txt");
    EXPECT_EQ(node->size(), 0u);
    EXPECT_FALSE(node->isDirectory());
    EXPECT_FALSE(node->modificationDate().has_value());
    EXPECT_FALSE(node->scanDate().has_value());
    EXPECT_TRUE(node->scanIssues().empty());
    EXPECT_TRUE(node->children().empty());
    EXPECT_TRUE(node->childrenLoaded());
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_EQ(QVScanNode::create("/", true)->name(), "/");
}

// Nodes made by createNamed get their URL from the parent's URL plus their name. Under "/" no
// second slash is added, so the result is "/home" and not "//home".
TEST(QVScanNode, DerivedURLsFollowParents)
{
    QVScanNodePtr root = QVScanNode::create("/data", true);
    QVScanNodePtr sub = QVScanNode::createNamed("sub", true);
    root->addChild(sub);
    QVScanNodePtr leaf = QVScanNode::createNamed("leaf\xff.bin", false);
    sub->addChild(leaf);
    EXPECT_EQ(leaf->url(), "/data/sub/leaf\xff.bin");
    EXPECT_EQ(&leaf->tree(), &root->tree()) << "a node added to a parent joins its tree";
    QVScanNodePtr slashRoot = QVScanNode::create("/", true);
    QVScanNodePtr home = QVScanNode::createNamed("home", true);
    slashRoot->addChild(home);
    EXPECT_EQ(home->url(), "/home");
}

// A "smaller objects…" group of walked nodes stands at its folder's URL,
// its members at the folder's URL plus their names; both keep them when
// the tree is released while they are held elsewhere, and when renamed.
TEST(QVScanNode, GroupsOfWalkedNodesKeepTheirFolderLocation)
{
    QVScanNodePtr keptGroup;
    QVScanNodePtr keptMember;
    {
        QVScanNodePtr root = QVScanNode::create("/data", true);
        QVScanNodePtr folder = QVScanNode::createNamed("sub", true);
        root->addChild(folder);
        uint64_t total = 0;
        // f0 is 1,000,000 bytes and f1..f11 are 11..21 bytes, for a total of 1,000,176. The eleven
        // small files fall under the threshold and are grouped, while f0 stays at top level.
        for (int i = 0; i < 12; ++i) {
            QVScanNodePtr child = QVScanNode::createNamed("f" + std::to_string(i), false);
            child->setSize(i == 0 ? 1000000 : 10 + i);
            total += child->size();
            folder->addChild(child);
        }
        folder->setSize(total);
        root->setSize(total);
        ASSERT_TRUE(root->sortRecursively());
        // The aggregate sorts last among the folder's children, so back() is the group.
        keptGroup = folder->children().back();
        ASSERT_TRUE(keptGroup->isAggregate());
        EXPECT_EQ(keptGroup->url(), "/data/sub");
        keptMember = keptGroup->children().front();
        EXPECT_EQ(keptMember->url(), "/data/sub/" + keptMember->name());
    }
    // Root and folder are released once the block ends. The held group and member must still
    // report the same locations.
    EXPECT_EQ(keptGroup->url(), "/data/sub");
    EXPECT_EQ(keptMember->url(), "/data/sub/" + keptMember->name());
    // A group's URL is its folder's URL, so renaming the group does not move it.
    keptGroup->setName("renamed");
    EXPECT_EQ(keptGroup->url(), "/data/sub");
}

TEST(QVScanNode, RenamingADerivedNodeKeepsItsLocation)
{
    QVScanNodePtr root = QVScanNode::create("/mnt/disk", true);
    QVScanNodePtr child = QVScanNode::createNamed("x", true);
    root->addChild(child);
    // The URL stays built from the name "x" that the child had when it was added, not from the new
    // name.
    child->setName("Label");
    EXPECT_EQ(child->url(), "/mnt/disk/x");
}

// In order, the cases check that: a virtual node sorts after a real one whatever the sizes; an
// aggregate sorts after a regular node; a larger size comes first; equal sizes compare names
// numerically (file2 before file10) and without regard to case (alpha before Beta); identical
// nodes compare equal.
TEST(QVScanNode, CompareOrdersVirtualAggregateSizeThenName)
{
    auto make = [](const char *name, uint64_t size, bool aggregate, bool virt) {
        QVScanNodePtr n = QVScanNode::create(std::string("/r/") + name, false);
        n->setSize(size);
        n->setAggregate(aggregate);
        n->setVirtualNode(virt);
        return n;
    };
    struct Case {
        QVScanNodePtr a, b;
        int expectedSign;
    } cases[] = {
        {make("a", 1, false, true), make("b", 100, false, false), 1},
        {make("a", 100, true, false), make("b", 1, false, false), 1},
        {make("a", 5, false, false), make("b", 9, false, false), 1},
        {make("file2", 5, false, false), make("file10", 5, false, false), -1},
        {make("Beta", 5, false, false), make("alpha", 5, false, false), 1},
        {make("same", 5, false, false), make("same", 5, false, false), 0},
    };
    for (const Case &c : cases) {
        const int result = QVScanNodeCompare(*c.a, *c.b);
        // (result > 0) - (result < 0) reduces any int to -1, 0 or 1, so only the sign of the
        // comparison is checked.
        EXPECT_EQ((result > 0) - (result < 0), c.expectedSign) << c.a->name() << " vs " << c.b->name();
    }
}

// Worked cases: with only eight children no group forms, even though seven are under 5,000. A
// single candidate (4,997) is not grouped. 5,000 and 4,998 make a group of 2. 5,000, 4,999 and 1
// make a group of 3. At a volume root, only 500 and 1 reach the 500 threshold, while 501 stays
// out.
TEST(QVScanNode, GroupingThresholdsAndCounts)
{
    // Folder of 1,000,000 bytes: threshold 5,000 in a folder, 500 at a volume root.
    struct Case {
        const char *what;
        std::vector<uint64_t> sizes;
        bool volumeRoot;
        size_t expectedGrouped; // children of the group, 0 for no group
    } cases[] = {
        {"eight children never group", {992000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, false, 0},
        // Each folder sums to 1,000,000 bytes: threshold 5,000.
        {"nine with only one candidate", {900000, 20000, 20000, 20000, 20000, 5001, 5001, 5001, 4997}, false, 0},
        {"equal to threshold is a candidate", {900000, 20000, 20000, 20000, 20000, 5001, 5001, 5000, 4998}, false, 2},
        {"several candidates", {900000, 20000, 20000, 20000, 20000, 10000, 5000, 4999, 1}, false, 3},
        {"volume root threshold", {990000, 4000, 2000, 1000, 1000, 500, 501, 998, 1}, true, 2},
    };
    for (const Case &c : cases) {
        QVScanNodePtr folder = folderWithChildren("/f", c.sizes, c.volumeRoot);
        // ASSERT stops the case, because a sort reporting false would leave nothing meaningful to
        // check.
        ASSERT_TRUE(folder->sortRecursively()) << c.what;
        const QVScanNode *group = groupOf(folder);
        if (c.expectedGrouped == 0) {
            EXPECT_EQ(group, nullptr) << c.what;
            EXPECT_EQ(folder->children().size(), c.sizes.size()) << c.what;
        } else {
            ASSERT_NE(group, nullptr) << c.what;
            EXPECT_EQ(group->children().size(), c.expectedGrouped) << c.what;
            EXPECT_EQ(group->name(), "smaller objects\u2026");
            EXPECT_EQ(group->url(), "/f");
            uint64_t sum = 0;
            for (const auto &g : group->children()) {
                sum += g->size();
                EXPECT_EQ(g->parent(), group) << c.what;
                // rfind with position 0 only matches at the start, so this checks that each
                // member's URL begins with "/f/".
                EXPECT_EQ(g->url().rfind("/f/", 0), 0u) << g->url();
            }
            EXPECT_EQ(group->size(), sum) << c.what;
            EXPECT_EQ(folder->children().back().get(), group) << "aggregates sort last";
        }
    }
}

// Nine children in all: the 1-byte f7 plus a 2-byte file whose name varies. The case list expects
// "Library" to stay at top level at a volume root but not in a plain folder, lowercase "library"
// to be grouped even at a volume root, and "home" to stay at top level.
TEST(QVScanNode, VisibleNamesClonesAndZeroSizedCandidates)
{
    auto build = [](bool volumeRoot, const char *tinyName) {
        QVScanNodePtr root = folderWithChildren("/v", {900000, 20000, 20000, 20000, 20000, 10000, 10000, 1}, volumeRoot);
        QVScanNodePtr tiny = file(std::string("/v/") + tinyName, 2);
        root->addChild(tiny);
        root->setSize(root->size() + 2);
        root->sortRecursively();
        return root;
    };
    auto isTopLevel = [](const QVScanNodePtr &root, const char *name) {
        for (const auto &c : root->children())
            if (c->name() == name)
                return true;
        return false;
    };
    EXPECT_TRUE(isTopLevel(build(true, "Library"), "Library"));
    EXPECT_FALSE(isTopLevel(build(false, "Library"), "Library"));
    EXPECT_FALSE(isTopLevel(build(true, "library"), "library"));
    EXPECT_TRUE(isTopLevel(build(true, "home"), "home"));

    // The candidates here are the 1- and 2-byte files plus a zero-sized clone, and the clone must
    // stay directly under the folder rather than join the group.
    QVScanNodePtr withClone = folderWithChildren("/c", {900000, 20000, 20000, 20000, 20000, 10000, 10000, 1, 2});
    QVScanNodePtr clone = file("/c/clone", 0);
    clone->setAPFSClone(true);
    withClone->addChild(clone);
    withClone->sortRecursively();
    EXPECT_TRUE(clone->parent() == withClone.get());

    // The two small children are zero-sized and are not treated as candidates, so no group forms
    // and all nine children remain.
    QVScanNodePtr zeros = folderWithChildren("/z", {900000, 20000, 20000, 20000, 20000, 10000, 10000, 0, 0});
    zeros->sortRecursively();
    EXPECT_EQ(groupOf(zeros), nullptr);
    EXPECT_EQ(zeros->children().size(), 9u);
}

// The folder holds f0=10, f1=30, f2=20, an empty aggregate, and a ten-child aggregate named "e".
// After sorting, the empty aggregate is gone and "e" is last. Inside "e", the nine small children
// are ordered by size but not regrouped.
TEST(QVScanNode, SortDropsEmptyAggregatesAndNeverRegroupsAnAggregate)
{
    QVScanNodePtr folder = folderWithChildren("/e", {10, 30, 20});
    QVScanNodePtr emptyGroup = QVScanNode::create("/e", true);
    emptyGroup->setAggregate(true);
    folder->addChild(emptyGroup);
    QVScanNodePtr aggregate = folderWithChildren("/e", {1, 9, 2, 8, 3, 7, 4, 6, 5, 1000});
    aggregate->setAggregate(true);
    folder->addChild(aggregate);
    folder->setSize(folder->size() + aggregate->size());
    ASSERT_TRUE(folder->sortRecursively());
    EXPECT_EQ(names(folder->children()), (std::vector<std::string>{"f1", "f2", "f0", "e"}));
    EXPECT_EQ(aggregate->children().size(), 10u);
    EXPECT_EQ(aggregate->children().front()->size(), 1000u);
    EXPECT_EQ(aggregate->children().back()->size(), 1u);
}

// The cancel check returns true at once, so sortRecursively reports false. The order stays f0, f1,
// f2 instead of the size order f2, f1, f0.
TEST(QVScanNode, CancelledSortReturnsFalseAndLeavesChildren)
{
    QVScanNodePtr folder = folderWithChildren("/k", {1, 2, 3});
    EXPECT_FALSE(folder->sortRecursively([] { return true; }));
    EXPECT_EQ(names(folder->children()), (std::vector<std::string>{"f0", "f1", "f2"}));
}

// The second reader asks while the first is inside the loader: the loader
// does not return until that reader is blocked waiting for it, so the two
// always overlap, however the threads are scheduled.
TEST(QVScanNode, LazyLoaderRunsOnceAcrossThreads)
{
    QVScanNodePtr folder = QVScanNode::create("/lazy", true);
    std::atomic<int> calls{0};
    // Holds the second reader's thread id once it is about to call children(). The loader waits
    // until that thread is blocked on a mutex.
    std::atomic<pid_t> secondReader{0};
    qvtest::Gate insideLoader;
    folder->setLazyChildrenLoader([&] {
        ++calls;
        insideLoader.open();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((secondReader == 0 || !qvtest::mutexAwaitedBy(secondReader)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE(secondReader != 0 && qvtest::mutexAwaitedBy(secondReader))
            << "the second reader never waited for the loader";
        return QVScanNodeList{QVScanNode::create("/lazy/a", false), QVScanNode::create("/lazy/b", false)};
    });
    // A pending loader makes the folder count as not loaded until children() runs it.
    EXPECT_FALSE(folder->childrenLoaded());
    size_t seen1 = 0, seen2 = 0;
    std::thread t1([&] { seen1 = folder->children().size(); });
    std::thread t2([&] {
        // t2 asks only after the loader has started in t1, so its call has to wait rather than run
        // the loader a second time.
        insideLoader.wait();
        secondReader = qvtest::currentThreadId();
        seen2 = folder->children().size();
    });
    t1.join();
    t2.join();
    // The loader ran exactly once, and both readers saw its two children.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(seen1, 2u);
    EXPECT_EQ(seen2, 2u);
    EXPECT_TRUE(folder->childrenLoaded());
    // Children returned by a loader are given the folder as their parent.
    for (const auto &child : folder->children())
        EXPECT_EQ(child->parent(), folder.get());
}

TEST(QVScanNode, LoaderReturningNothingAndSetChildrenDiscardingTheLoader)
{
    QVScanNodePtr empty = QVScanNode::create("/n", true);
    // A loader returning an empty list still marks the folder loaded.
    empty->setLazyChildrenLoader([] { return QVScanNodeList(); });
    EXPECT_TRUE(empty->children().empty());
    EXPECT_TRUE(empty->childrenLoaded());

    QVScanNodePtr replaced = QVScanNode::create("/r", true);
    bool called = false;
    replaced->setLazyChildrenLoader([&called] {
        called = true;
        return QVScanNodeList{};
    });
    // setChildren replaces the pending loader, which is dropped without ever running.
    replaced->setChildren({QVScanNode::create("/r/x", false)});
    EXPECT_EQ(replaced->children().size(), 1u);
    EXPECT_FALSE(called);
}

TEST(QVScanNode, VeryDeepTreesSortAndDestroyWithoutRecursion)
{
    QVScanNodePtr root = QVScanNode::create("/deep", true);
    QVScanNode *cursor = root.get();
    // Builds a chain of 100,000 nested folders of 1 byte each, deep enough that recursive sorting
    // or destruction would exhaust the stack.
    for (int i = 0; i < 100000; ++i) {
        QVScanNodePtr child = QVScanNode::createNamed("d", true);
        child->setSize(1);
        QVScanNode *raw = child.get();
        cursor->addChild(std::move(child));
        cursor = raw;
    }
    EXPECT_TRUE(root->sortRecursively());
    // Releasing the only outside reference destroys the whole chain.
    root = nullptr; // must not overflow the stack
    SUCCEED();
}

// A deep chain where every folder groups its small files, with a folder in
// the middle that has a location of its own: each group is placed where
// its folder is, and its files below it. (The sort finds the folder's
// location from its parent's as it goes down; climbing to the root for
// every group made deep trees take quadratic time.)
TEST(QVScanNode, GroupsOfDeepTreesKeepTheirFoldersLocation)
{
    constexpr int depth = 3000;
    constexpr int movedLevel = 1500;
    QVScanNodePtr root = QVScanNode::create("/deep", true);
    QVScanNode *cursor = root.get();
    for (int level = 0; level < depth; ++level) {
        // Each level gets a size of (3000 − level) × 1000 + 8, eight 1-byte files, and one
        // subfolder. For example, level 0 is 3,000,008 bytes. The files fall under the threshold
        // and are grouped.
        cursor->setSize(uint64_t(depth - level) * 1000 + 8);
        for (int i = 0; i < 8; ++i) {
            QVScanNodePtr file = QVScanNode::createNamed("f" + std::to_string(i), false);
            file->setSize(1);
            cursor->addChild(std::move(file));
        }
        // The folder at level 1500 has an absolute path of its own, so the derived URLs below it
        // restart from "/other/place".
        QVScanNodePtr next = level + 1 == movedLevel ? QVScanNode::create("/other/place", true)
                                                     : QVScanNode::createNamed("d", true);
        QVScanNode *raw = next.get();
        cursor->addChild(std::move(next));
        cursor = raw;
    }
    // The last folder has no children and only a size.
    cursor->setSize(1000);
    ASSERT_TRUE(root->sortRecursively());

    std::string expected = "/deep";
    const QVScanNode *folder = root.get();
    for (int level = 0; level < depth; ++level) {
        const QVScanNodeSpan children = folder->storedChildren();
        // After sorting, each level holds just the subfolder and then the group of eight files.
        ASSERT_EQ(children.size(), 2u) << level;
        const QVScanNode *group = children[1];
        ASSERT_TRUE(group->isAggregate()) << level;
        ASSERT_EQ(group->url(), expected) << level;
        ASSERT_EQ(group->storedChildren().front()->url(), expected + "/f0") << level;
        folder = children[0];
        // Past the moved level, the expected location continues from "/other/place" instead of
        // "/deep/d/…".
        expected = level + 1 == movedLevel ? "/other/place" : expected + "/d";
    }
    root = nullptr;
}

namespace {

// Runs `work` on a thread of its own and waits until it has returned or
// sleeps on a mutex; answers whether it returned. The thread is joined
// once `release` has let whatever it waits for go.
bool returnsWithoutWaiting(const std::function<void()> &work, const std::function<void()> &release)
{
    std::atomic<pid_t> worker{0};
    std::atomic<bool> returned{false};
    std::thread thread([&] {
        worker = qvtest::currentThreadId();
        work();
        returned = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Stops waiting when work has returned, when the worker is blocked on a mutex, or when the
    // deadline passes.
    while (!returned && (worker == 0 || !qvtest::mutexAwaitedBy(worker)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The answer is taken before release(), so a return that only follows the release does not
    // count.
    const bool answer = returned;
    release();
    thread.join();
    return answer;
}

} // namespace

// A folder read long ago gets new children (a cleanup took items out)
// while a pool holds the tree's load lock for another folder's long read:
// nothing is pending here, so nothing waits for that read.
TEST(QVScanNode, SetChildrenWaitsForNoOtherFoldersRead)
{
    const QVScanNodePtr root = QVScanNode::create("/t", true);
    const QVScanNodePtr readLongAgo = QVScanNode::createNamed("old", true);
    readLongAgo->setLazyChildrenLoader([] { return QVScanNodeList{QVScanNode::createNamed("a", false)}; });
    const QVScanNodePtr beingRead = QVScanNode::createNamed("new", true);
    qvtest::Gate reading;
    qvtest::Gate readMayEnd;
    beingRead->setLazyChildrenLoader([&] {
        reading.open();
        readMayEnd.wait();
        return QVScanNodeList{};
    });
    root->addChild(readLongAgo);
    root->addChild(beingRead);
    // Runs readLongAgo's loader now, so that folder is already loaded before the other read
    // starts.
    ASSERT_EQ(readLongAgo->childCount(), 1u);
    // This thread runs beingRead's loader, which blocks until readMayEnd opens while holding the
    // tree's load lock.
    std::thread pool([&] { beingRead->childCount(); });
    // Waits until that loader is running, so the lock is held during the next step.
    reading.wait();

    // setChildren on an already loaded folder is expected to finish while the other folder's read
    // still holds the lock.
    EXPECT_TRUE(returnsWithoutWaiting([&] { readLongAgo->setChildren({}); }, [&] { readMayEnd.open(); }));
    pool.join();
    EXPECT_EQ(readLongAgo->childCount(), 0u);
}

// New children replacing a pending loader: until the new list is out, a
// reader on another thread still finds the loader pending (and would wait
// for the lock), never "loaded" with the loader's empty list.
TEST(QVScanNode, SetChildrenMarksTheFolderLoadedOnlyOnceItsListIsOut)
{
    const QVScanNodePtr folder = QVScanNode::create("/p", true);
    bool loaderRan = false;
    folder->setLazyChildrenLoader([&loaderRan] {
        loaderRan = true;
        return QVScanNodeList{};
    });
    // A child of another tree joins the folder's under the tree's own lock:
    // held here, it keeps setChildren() between its start and its end.
    const QVScanNodePtr joining = QVScanNode::create("/elsewhere/j", false);
    qvtest::Gate holding;
    qvtest::Gate mayLetGo;
    std::thread holder([&] {
        // updateFacts keeps the tree's lock until mayLetGo opens, which stalls setChildren partway
        // through.
        folder->tree().updateFacts([&](QVScanFacts &) {
            holding.open();
            mayLetGo.wait();
        });
    });
    holding.wait();
    bool loadedWithoutList = false;
    // The release step runs while setChildren is blocked. At that moment the folder must not look
    // loaded with an empty stored list.
    const bool returned = returnsWithoutWaiting([&] { folder->setChildren({joining}); },
                                                [&] {
                                                    loadedWithoutList =
                                                        folder->childrenLoaded() && folder->storedChildren().empty();
                                                    mayLetGo.open();
                                                });
    holder.join();
    // If setChildren never blocked, the sample was taken outside the window and proves nothing.
    EXPECT_FALSE(returned) << "the change never waited: the test shows nothing";
    EXPECT_FALSE(loadedWithoutList);
    EXPECT_TRUE(folder->childrenLoaded());
    EXPECT_EQ(names(folder->children()), std::vector<std::string>{"j"});
    // The loader was replaced, never run.
    EXPECT_FALSE(loaderRan);
}
