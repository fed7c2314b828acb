#include "platform/QVReleasedElsewhere.h"

#include "platform/QVDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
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
