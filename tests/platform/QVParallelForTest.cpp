#include "platform/QVParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace {

// Holds every task instead of running it: the range is done only by the
// threads the test lets take part.
std::vector<std::function<void()>> heldTasks;

void holdTask(std::function<void()> task)
{
    heldTasks.push_back(std::move(task));
}

} // namespace

// A thread that only looks in now and then (a worker between two folders)
// takes part through the participant: it does every index nobody has
// claimed, the owner's wait() then finds them done, and the pool's tasks
// that start late, or a participant called once the range is gone, do
// nothing more.
TEST(QVParallelFor, AParticipantDoesTheIndicesLeftAndNothingOnceTheRangeIsDone)
{
    heldTasks.clear();
    constexpr size_t count = 200;
    std::vector<std::atomic<int>> done(count);
    std::function<void()> participant;
    {
        QVParallelFor parallel(count, 3, [&](size_t index) { ++done[index]; }, holdTask);
        participant = parallel.participant();
        std::thread helper(participant);
        helper.join();
        parallel.wait();
    }
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(done[i].load(), 1) << "index " << i;
    EXPECT_FALSE(heldTasks.empty());
    for (const auto &task : heldTasks)
        task();
    participant();
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(done[i].load(), 1) << "index " << i;
    heldTasks.clear();
}

// An index that runs out of memory on a helper thread (where an exception
// would end the whole process) ends the range: the indices not yet claimed
// are given up, and the owner's wait() throws the failure once the indices
// claimed meanwhile are done. Every index runs at most once.
TEST(QVParallelFor, AnIndexThatRunsOutOfMemoryEndsTheRangeAndReachesTheOwner)
{
    heldTasks.clear();
    constexpr size_t count = 100;
    constexpr size_t failing = 3;
    std::vector<std::atomic<int>> done(count);
    QVParallelFor parallel(
        count, 2,
        [&](size_t index) {
            ++done[index];
            if (index == failing)
                throw std::bad_alloc();
        },
        holdTask);
    ASSERT_FALSE(heldTasks.empty());
    // A helper takes the first indices, and the failing one among them.
    std::thread helper(heldTasks.front());
    helper.join();
    EXPECT_THROW(parallel.wait(), std::bad_alloc);
    EXPECT_EQ(done[failing].load(), 1);
    for (size_t i = 0; i < count; ++i)
        EXPECT_LE(done[i].load(), 1) << "index " << i;
    EXPECT_EQ(done[failing + 1].load(), 0) << "an index after the failure was still done";
    heldTasks.clear();
}

namespace {

// Hands over the first helper, held like holdTask(), and runs out of memory
// handing over the next one.
void holdOneThenRunOutOfMemory(std::function<void()> task)
{
    if (!heldTasks.empty())
        throw std::bad_alloc();
    heldTasks.push_back(std::move(task));
}

} // namespace

// A helper that cannot be handed over (no memory for the task) fails the
// constructor, so no object is made and no destructor waits: before the
// failure goes on, the indices nobody claimed are given up (and those
// claimed waited for), so a helper handed over already, starting late,
// never calls the work whose captures the caller has let go of.
TEST(QVParallelFor, AHelperThatCannotBeHandedOverLeavesTheOthersNothingToDo)
{
    heldTasks.clear();
    constexpr size_t count = 50;
    std::atomic<int> done{0};
    EXPECT_THROW(QVParallelFor(count, 4, [&](size_t) { ++done; }, holdOneThenRunOutOfMemory), std::bad_alloc);
    ASSERT_EQ(heldTasks.size(), 1u);
    heldTasks.front()();
    EXPECT_EQ(done.load(), 0) << "a helper handed over before the failure still did indices";
    heldTasks.clear();
}
