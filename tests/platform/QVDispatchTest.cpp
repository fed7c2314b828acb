#include "platform/QVDispatch.h"

#include "platform/QVFileFacts.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <thread>

namespace {

using qvtest::spinUntil;

// A quit lets a save finish, and waits for nothing stuck on a mount that
// never answers: neither a walk nor a snapshot that looked at it.
TEST(QVDispatch, AQuitWaitsForSavesButNotForWalksStuckOnADeadMount)
{
    constexpr int quitBoundMs = 20000;
    qvtest::TempTree tree;
    std::string whyNot;
    auto dead = qvtest::ScopedMount::mountUnansweredFuse(tree.pathOf("dead"), whyNot);
    if (!dead)
        GTEST_SKIP() << whyNot;
    const int waitingBefore = qvtest::threadsWaitingOnFuse();
    const auto lookAtTheMount = [path = dead->path()] {
        QVFileFacts facts;
        QVReadFileFacts(AT_FDCWD, path.c_str(), facts);
    };
    QVDispatchWalk(lookAtTheMount);
    QVDispatchSnapshot(lookAtTheMount);
    ASSERT_TRUE(spinUntil([&] { return qvtest::threadsWaitingOnFuse() == waitingBefore + 2; },
                          std::chrono::seconds(10)));
    const std::string saved = tree.pathOf("saved");
    QVDispatchUtility([saved] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::ofstream(saved) << "scan";
    });

    EXPECT_TRUE(QVWaitForWorkToFinish(quitBoundMs)) << "the quit waited on the dead mount";
    std::string written;
    std::ifstream(saved) >> written;
    EXPECT_EQ(written, "scan") << "the save finished before the quit went on";
    EXPECT_FALSE(QVBackgroundWorkIsIdle()) << "the stuck walk and snapshot are still there";

    // Dropping the mount fails the stuck calls; everything ends.
    dead.reset();
    EXPECT_TRUE(QVWaitForBackgroundWork(quitBoundMs));
    EXPECT_TRUE(spinUntil([] { return QVBackgroundWorkIsIdle(); }, std::chrono::seconds(10)));
}

} // namespace
