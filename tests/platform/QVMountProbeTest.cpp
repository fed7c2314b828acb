#include "platform/QVMountProbe.h"

#include "platform/QVVolumeInfo.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

// A mount whose server never answers blocks every call on it: its root gets
// no answer once the timeout passes, the others are answered, and asking
// again while the first question is stuck answers at once without another
// worker waiting on it.
TEST(QVMountProbeTest, DeadMountGetsNoAnswerAndHoldsUpNothingElse)
{
    TempTree tree;
    std::string whyNot;
    auto dead = ScopedMount::mountUnansweredFuse(tree.pathOf("dead"), whyNot);
    if (!dead)
        GTEST_SKIP() << whyNot;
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

} // namespace
} // namespace qvtest
