#include "engine/QVScanNode.h"
#include "engine/QVScanTree.h"
#include "platform/QVDispatch.h"
#include "support/QVTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// /r/a/b/leaf.bin with a file beside each folder, walked nodes below the root.
QVScanNodePtr smallTree(QVScanNodePtr *leaf)
{
    QVScanNodePtr root = QVScanNode::create("/r", true);
    QVScanNode *folder = root.get();
    for (const char *name : {"a", "b"}) {
        QVScanNodePtr sibling = QVScanNode::createNamed(std::string(name) + ".txt", false);
        sibling->setSize(10);
        folder->addChild(sibling);
        QVScanNodePtr next = QVScanNode::createNamed(name, true);
        folder->addChild(next);
        folder = next.get();
    }
    QVScanNodePtr file = QVScanNode::createNamed("leaf.bin", false);
    file->setSize(4096);
    folder->addChild(file);
    *leaf = file;
    return root;
}

// Waits for the trees let go earlier to be freed, then counts the live ones.
uint64_t settledLiveTrees()
{
    EXPECT_TRUE(QVWaitForBackgroundWork());
    return QVScanTree::liveCount();
}

} // namespace

// A node held on its own keeps its whole tree: its parents and its path
// stay as they were, wherever the other holds went, and the tree goes with
// the last hold.
TEST(QVScanTree, AHeldNodeKeepsItsParentsAndPath)
{
    const uint64_t before = settledLiveTrees();
    QVScanNodePtr leaf;
    QVScanNodePtr root = smallTree(&leaf);
    const QVScanNode *parent = leaf->parent();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(settledLiveTrees(), before + 1) << "one tree for all its nodes";
    root = nullptr;
    EXPECT_EQ(settledLiveTrees(), before + 1) << "the held leaf keeps the tree";
    EXPECT_EQ(leaf->parent(), parent);
    EXPECT_EQ(leaf->url(), "/r/a/b/leaf.bin");
    EXPECT_EQ(leaf->parent()->parent()->parent()->url(), "/r");
    leaf = nullptr;
    EXPECT_EQ(settledLiveTrees(), before);
}

// Work on a pool that held the tree lets go of it last, after what it
// posted to the main thread has run: the node the main thread still holds
// (a queued file) keeps its parents, whatever thread held the tree last.
TEST(QVScanTree, TheLastHoldOnAPoolLeavesANodeHeldElsewhereWhole)
{
    QVScanNodePtr leaf;
    QVScanNodePtr root = smallTree(&leaf);
    auto postedRan = std::make_shared<std::atomic<bool>>(false);
    auto letGo = std::make_shared<qvtest::Gate>();
    QVDispatchUserInitiated([root, postedRan, letGo]() mutable {
        QVDispatchMain([postedRan] { *postedRan = true; });
        letGo->wait();
        root = nullptr; // the last hold on the tree but the leaf's
    });
    root = nullptr;
    ASSERT_TRUE(qvtest::spinUntil([&] { return postedRan->load(); }));
    letGo->open();
    ASSERT_TRUE(qvtest::waitUntilSettled(QVUserInitiatedPool()));
    ASSERT_NE(leaf->parent(), nullptr);
    EXPECT_EQ(leaf->url(), "/r/a/b/leaf.bin");
    EXPECT_EQ(leaf->parent()->nameView(), "b");
}

// Letting go of a tree on the main thread costs it nothing in proportion
// to the tree: it is freed on the release pool.
TEST(QVScanTree, TheMainThreadHandsATreeItLetsGoToThePool)
{
    ASSERT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    const uint64_t before = settledLiveTrees();
    QVScanNodePtr root = QVScanNode::create("/big", true);
    for (int i = 0; i < 20000; ++i)
        root->addChild(QVScanNode::createNamed("f" + std::to_string(i), false));
    // The release pool is kept busy, so the tree cannot be freed until the
    // test lets it: were it freed here, it would already be gone.
    auto busy = std::make_shared<qvtest::Gate>();
    for (int i = 0; i < QVReleasePool()->maxThreadCount(); ++i)
        QVDispatchRelease([busy] { busy->wait(); });
    root = nullptr;
    EXPECT_EQ(QVScanTree::liveCount(), before + 1) << "not freed on the main thread";
    busy->open();
    EXPECT_EQ(settledLiveTrees(), before);
}

// A subtree built on its own joins the tree it is added to, holds and all;
// a node that already has a parent in another tree cannot: its tree is
// someone else's.
TEST(QVScanTree, BuildingFromSeparateTreesJoinsThem)
{
    QVScanNodePtr root = QVScanNode::create("/j", true);
    QVScanNodePtr folder = QVScanNode::createNamed("sub", true);
    QVScanNodePtr file = QVScanNode::createNamed("f", false);
    folder->addChild(file);
    EXPECT_NE(&folder->tree(), &root->tree());
    root->addChild(folder);
    EXPECT_EQ(&folder->tree(), &root->tree());
    EXPECT_EQ(&file->tree(), &root->tree());
    EXPECT_EQ(root->tree().holdCount(), 3u) << "the holds came along";
    EXPECT_EQ(file->url(), "/j/sub/f");

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QVScanNodePtr elsewhere = QVScanNode::create("/e", true);
    EXPECT_DEATH(elsewhere->addChild(file), "cannot join");
}

// Children replaced while another thread reads them (a cleanup takes moved
// items out of the tree shown while a report walks it): the reader keeps
// the list it read, whole, for as long as it holds the tree.
TEST(QVScanTree, ReplacedChildrenStayReadableToWhoeverReadThem)
{
    QVScanNodePtr folder = QVScanNode::create("/c", true);
    for (int i = 0; i < 1000; ++i) {
        QVScanNodePtr child = QVScanNode::createNamed("f" + std::to_string(i), false);
        child->setSize(uint64_t(i + 1));
        folder->addChild(child);
    }
    const QVScanNodeSpan read = folder->storedChildren();
    for (int round = 0; round < 50; ++round) {
        QVScanNodeList kept = folder->children();
        kept.pop_back();
        folder->setChildren(kept);
    }
    EXPECT_EQ(folder->childCount(), 950u);
    ASSERT_EQ(read.size(), 1000u);
    uint64_t sum = 0;
    for (const QVScanNode *child : read)
        sum += child->size();
    EXPECT_EQ(sum, 1000u * 1001u / 2);
}

// A maker's hold on its answer tree (QVScanTreeRef) outlives the answer's
// nodes joining another tree: the hold stays good, the nodes live on in
// the tree they joined, and both trees go once the last hold does.
TEST(QVScanTree, AHoldOnATreeWhoseNodesJoinedAnotherStaysGood)
{
    const uint64_t before = settledLiveTrees();
    {
        QVScanNodePtr root = QVScanNode::create("/j", true);
        QVScanTree *answer = QVScanTree::make();
        QVScanTreeRef maker(answer);
        QVScanNodePtr made = QVScanNode::createNamed(*answer, "made", false);
        made->setSize(7);
        root->addChild(made);
        EXPECT_EQ(&made->tree(), &root->tree());
        EXPECT_EQ(maker->holdCount(), 1u) << "only the maker's hold is left on its tree";
        EXPECT_EQ(root->tree().holdCount(), 3u) << "the root, the node, and the maker's tree";

        QVScanTreeRef copy = maker;
        EXPECT_EQ(maker->holdCount(), 2u);
        root = nullptr;
        EXPECT_EQ(made->url(), "/j/made");
        made = nullptr;
        EXPECT_EQ(maker->holdCount(), 2u);
    }
    EXPECT_EQ(settledLiveTrees(), before);
}
