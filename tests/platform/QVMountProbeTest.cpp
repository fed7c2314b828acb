#include "platform/QVMountProbe.h"

#include "platform/QVVolumeInfo.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace qvtest {
namespace {

using Answers = std::vector<std::optional<QVMountRootFacts>>;

// Probes `roots` and runs the event loop until the answers are in.
Answers probe(const std::vector<std::string> &roots, int timeoutMs)
{
    std::optional<Answers> answers;
    QVMountProbe::probeMountRoots(roots, timeoutMs, [&](Answers got) { answers = std::move(got); });
    EXPECT_TRUE(spinUntil([&] { return answers.has_value(); }, std::chrono::seconds(30)));
    return answers.value_or(Answers());
}

TEST(QVMountProbeTest, AnswersAccessAndSpaceOfEachRoot)
{
    TempTree tree;
    const std::string folder = tree.makeDir("open");
    const Answers answers = probe({"/", folder, tree.pathOf("missing")}, 10000);
    ASSERT_EQ(answers.size(), 3u);
    for (const auto &answer : answers)
        ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answers[0]->accessible);
    uint64_t capacity = 0, available = 0;
    ASSERT_TRUE(QVVolumeInfo::readSpace("/", capacity, available));
    EXPECT_EQ(answers[0]->capacity, capacity);
    EXPECT_GT(answers[0]->capacity, 0u);
    EXPECT_TRUE(answers[1]->accessible);
    EXPECT_FALSE(answers[2]->accessible);
    EXPECT_EQ(answers[2]->capacity, 0u);
    EXPECT_TRUE(probe({}, 10000).empty());
}

// Two callers asking about the same path at nearly the same time (the
// overview reading its disks while Settings counts them) both get an
// answer: only a question stuck past its own time keeps the path
// from being asked again.
TEST(QVMountProbeTest, AQuestionUnderWayDoesNotSilenceAnotherCaller)
{
    TempTree tree;
    const std::string folder = tree.makeDir("busy");
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    const std::function<bool(const std::string &)> slowFirst = [&](const std::string &) {
        if (calls.fetch_add(1) == 0) {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    std::optional<std::vector<std::optional<bool>>> first, second;
    QVMountProbe::ask<bool>({folder}, slowFirst, 10000, [&](auto got) { first = std::move(got); });
    ASSERT_TRUE(spinUntil([&] { return calls.load() == 1; }, std::chrono::seconds(10)));
    QVMountProbe::ask<bool>({folder}, slowFirst, 10000, [&](auto got) { second = std::move(got); });
    ASSERT_TRUE(spinUntil([&] { return second.has_value(); }, std::chrono::seconds(10)));
    ASSERT_EQ(second->size(), 1u);
    EXPECT_TRUE((*second)[0].has_value()) << "the busy path was not asked again";
    release = true;
    ASSERT_TRUE(spinUntil([&] { return first.has_value(); }, std::chrono::seconds(10)));
    EXPECT_TRUE((*first)[0].has_value());
}

// Nothing waits for a question as the program ends: one answered once the
// application object has gone hands nothing over, and the program still
// ends cleanly. The child process plays that program.
TEST(QVMountProbeTest, AnAnswerAfterTheApplicationObjectWentIsDropped)
{
    if (isTestChild()) {
        // Keeps the process until the answer came, after main() returned.
        std::atexit([] { QVProbePool()->waitForDone(30000); });
        auto answerOnceTheApplicationWent = [](const std::string &) {
            while (QCoreApplication::instance())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return true;
        };
        QVMountProbe::ask<bool>({"/"}, answerOnceTheApplicationWent, 60000, [](std::vector<std::optional<bool>>) {
            ADD_FAILURE() << "answered with no application object";
        });
        return;
    }
    const ChildResult child = runCurrentTestInChild({});
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

// A mount whose server never answers, at "dead" in the test's tree.
class QVMountProbeOnDeadMount : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        dead = ScopedMount::mountUnansweredFuse(tree.pathOf("dead"), whyNot);
        if (!dead)
            QV_SKIP_WITHOUT_FACILITY() << whyNot;
    }

    TempTree tree;
    std::unique_ptr<ScopedMount> dead;
};

// A mount whose server never answers blocks every call on it: its root gets
// no answer once the timeout passes, the others are answered, and asking
// again while the first question is stuck answers at once without another
// worker waiting on it.
TEST_F(QVMountProbeOnDeadMount, GetsNoAnswerAndHoldsUpNothingElse)
{
    const std::string open = tree.makeDir("open");

    const Answers first = probe({dead->path(), open}, 300);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_FALSE(first[0].has_value());
    ASSERT_TRUE(first[1].has_value());
    EXPECT_TRUE(first[1]->accessible);

    const Answers again = probe({dead->path()}, 60000);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_FALSE(again[0].has_value()) << "answered at once, long before the timeout";

    // Once the mount is gone, the stuck call returns and the path can be
    // asked about again.
    dead.reset();
    const std::string path = tree.pathOf("dead");
    EXPECT_TRUE(spinUntil([&] {
        const Answers later = probe({path}, 5000);
        return later.size() == 1 && later[0].has_value();
    }, std::chrono::seconds(20)));
}

// A quit waits a bounded time for the work it lets finish, such as a save.
// Nothing stuck on a dead mount that keeps nothing holds it up: neither a
// question about the mount, nor a walk or a snapshot that looked at it.
// Work the quit does wait for that is stuck on the mount (an export to it)
// makes the wait give up at its bound instead of hanging.
TEST_F(QVMountProbeOnDeadMount, QuitWaitsForSavesButNeverHangs)
{
    constexpr int quitBoundMs = 20000;
    const auto lookAtTheMount = [path = dead->path()] {
        uint64_t capacity = 0, available = 0;
        QVVolumeInfo::readSpace(path, capacity, available);
    };

    bool probed = false;
    QVMountProbe::probeMountRoots({dead->path()}, 100, [&](Answers) { probed = true; });
    ASSERT_TRUE(spinUntil([&] { return probed; }, std::chrono::seconds(30)));
    const int waitingBefore = threadsWaitingOnFuse();
    QVDispatchWalk(lookAtTheMount);
    QVDispatchSnapshot(lookAtTheMount);
    ASSERT_TRUE(spinUntil([&] { return threadsWaitingOnFuse() == waitingBefore + 2; }, std::chrono::seconds(30)));
    // The save ends only once the quit is waiting (this thread sleeps on
    // its futex), so the wait is certainly tested against a save under way.
    const std::string saved = tree.pathOf("saved");
    const pid_t quitting = currentThreadId();
    std::atomic<bool> quitWasWaiting{false};
    QVDispatchUtility([saved, quitting, &quitWasWaiting] {
        QElapsedTimer looked;
        looked.start();
        while (!mutexAwaitedBy(quitting) && looked.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        quitWasWaiting = mutexAwaitedBy(quitting) != nullptr;
        std::ofstream(saved) << "scan";
    });
    EXPECT_TRUE(QVWaitForWorkToFinish(quitBoundMs)) << "the quit waited on the dead mount";
    EXPECT_TRUE(quitWasWaiting) << "the save ended before the quit waited for it";
    std::string written;
    std::ifstream(saved) >> written;
    EXPECT_EQ(written, "scan") << "the save finished before the quit went on";
    EXPECT_FALSE(QVBackgroundWorkIsIdle()) << "the stuck walk, snapshot and question are still there";

    std::atomic<bool> exportStarted{false};
    QVDispatchUserInitiated([&exportStarted, lookAtTheMount] {
        exportStarted = true;
        lookAtTheMount();
    });
    ASSERT_TRUE(spinUntil([&] { return exportStarted.load(); }, std::chrono::seconds(30)));
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(QVWaitForWorkToFinish(300)) << "an export to a dead mount cannot end";
    EXPECT_LT(waited.elapsed(), quitBoundMs);

    // Dropping the mount fails the stuck calls; everything ends.
    dead.reset();
    EXPECT_TRUE(QVWaitForWorkToFinish(quitBoundMs));
    EXPECT_TRUE(QVWaitForBackgroundWork(quitBoundMs));
    EXPECT_TRUE(spinUntil([] { return QVBackgroundWorkIsIdle(); }, std::chrono::seconds(30)));
}

} // namespace
} // namespace qvtest
