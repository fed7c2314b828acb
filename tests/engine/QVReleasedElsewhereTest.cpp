#include "engine/QVReleasedElsewhere.h"

#include "engine/QVScanNode.h"
#include "engine/QVScanNodeAllocator.h"
#include "platform/QVDispatch.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

// Stands for a tree: records the thread that frees it, and how often.
struct FreedOn {
    std::atomic<int> times{0};
    std::atomic<std::thread::id> thread{};
};

struct Tree {
    FreedOn &freed;
    explicit Tree(FreedOn &freedOn) : freed(freedOn) {}
    ~Tree()
    {
        freed.thread = std::this_thread::get_id();
        ++freed.times;
    }
};

} // namespace

// The last reference let go of on this thread frees the tree on the pool,
// once, whether it was handed over directly or carried in a holder that
// was copied and moved along the way (as work posted to the main thread
// is); a reference still held elsewhere keeps it.
TEST(QVReleasedElsewhere, TheLastReferenceFreesItsTreeOnThePool)
{
    {
        FreedOn freed;
        auto tree = std::make_shared<Tree>(freed);
        QVReleaseElsewhere(std::move(tree));
        ASSERT_TRUE(QVWaitForBackgroundWork());
        EXPECT_EQ(freed.times.load(), 1);
        EXPECT_NE(freed.thread.load(), std::this_thread::get_id());
    }
    {
        FreedOn freed;
        std::function<void()> work;
        {
            QVReleasedElsewhere<std::shared_ptr<Tree>> holder(std::make_shared<Tree>(freed));
            work = [copy = holder, &freed] { EXPECT_EQ(&(*copy)->freed, &freed); };
            std::function<void()> moved = std::move(work);
            work = moved;
            work();
        }
        ASSERT_TRUE(QVWaitForBackgroundWork());
        EXPECT_EQ(freed.times.load(), 0) << "freed while the work still held it";
        work = nullptr;
        ASSERT_TRUE(QVWaitForBackgroundWork());
        EXPECT_EQ(freed.times.load(), 1);
        EXPECT_NE(freed.thread.load(), std::this_thread::get_id());
    }
}

// A scan tree with a node the main thread still holds is not taken apart
// on the pool: cutting that node loose there would race with the main
// thread walking its links. It comes back, the main thread cuts the node
// loose (it keeps its path and its own items), and the rest goes.
TEST(QVReleasedElsewhere, ANodeHeldHereIsCutLooseHere)
{
    QVScanNodePtr root = QVScanNode::create("/scan", true);
    QVScanNodePtr folder = QVScanNode::createNamed("folder", true);
    QVScanNodePtr held = QVScanNode::createNamed("held", true);
    held->addChild(QVScanNode::createNamed("inside.bin", false));
    folder->addChild(held);
    folder->addChild(QVScanNode::createNamed("other.bin", false));
    root->addChild(std::move(folder));
    QVReleaseElsewhere(std::move(root));
    ASSERT_TRUE(QVWaitForBackgroundWork());
    ASSERT_NE(held->parent(), nullptr) << "cut loose on the pool";
    EXPECT_EQ(held->parent()->name(), "folder");
    EXPECT_EQ(held->url(), "/scan/folder/held");
    ASSERT_TRUE(qvtest::drainMainThread());
    EXPECT_EQ(held->parent(), nullptr);
    EXPECT_EQ(held->url(), "/scan/folder/held");
    ASSERT_EQ(held->storedChildren().size(), 1u);
    EXPECT_EQ(held->storedChildren().front()->url(), "/scan/folder/held/inside.bin");
    EXPECT_TRUE(QVWaitForBackgroundWork());
}

// A scan tree nothing else holds is freed on the pool, with no turn of the
// main thread's loop: let go of alone, or with more of its nodes in what
// goes with it (as a chart layout holds them) after its root.
TEST(QVReleasedElsewhere, AScanTreeNothingElseHoldsIsFreedOnThePool)
{
    if (!QVScanNodeAllocator::usesSlabs())
        GTEST_SKIP() << "this build gives nodes to the general allocator: what the pool frees cannot be seen";
    for (const bool withItsNodes : {false, true}) {
        const size_t before = QVScanNodeAllocator::reservedBytes();
        QVScanNodeList released{QVScanNode::create("/scan", true)};
        for (int folder = 0; folder < 50; ++folder) {
            QVScanNodePtr child = QVScanNode::createNamed("folder" + std::to_string(1000 + folder), true);
            for (int file = 0; file < 2000; ++file)
                child->addChild(QVScanNode::createNamed("file" + std::to_string(100000 + file), false));
            if (withItsNodes)
                released.push_back(child);
            released.front()->addChild(std::move(child));
        }
        const size_t built = QVScanNodeAllocator::reservedBytes();
        ASSERT_GT(built, before + 100000 * sizeof(QVScanNode));
        QVReleaseElsewhere(std::move(released));
        ASSERT_TRUE(QVWaitForBackgroundWork());
        // At most a spare slab per size of node is left.
        EXPECT_LE(QVScanNodeAllocator::reservedBytes(), before + (built - before) / 4)
            << (withItsNodes ? "with its nodes" : "alone");
    }
}
