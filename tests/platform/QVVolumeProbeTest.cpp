#include "platform/QVVolumeProbe.h"

#include "platform/QVDispatch.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>


TEST(QVVolumeProbe, ReadsADisksFiguresOffTheMainThread)
{
    qvtest::TempTree tree;
    std::string whyNot;
    auto disk = qvtest::ScopedMount::mountTmpfs(tree.pathOf("disk"), "size=8m", whyNot);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    std::optional<QVVolumeFigures> answer;
    QVVolumeProbe::probe(disk->path(), [&](const QVVolumeFigures &figures) { answer = figures; });
    EXPECT_FALSE(answer) << "answered before the call returned";
    ASSERT_TRUE(qvtest::spinUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->known);
    EXPECT_TRUE(answer->readable);
    EXPECT_EQ(answer->totalBytes, 8u * 1024 * 1024);
    EXPECT_LE(answer->availableBytes, answer->totalBytes);
    EXPECT_EQ(answer->name, "disk");
}

// A read that does not come back (a dead network share) is answered
// "unknown" when the time is up, and the same mount is not read again
// while that read hangs.
TEST(QVVolumeProbe, AStuckReadIsAnsweredUnknownAndNotRepeated)
{
    auto gate = std::make_shared<qvtest::Gate>();
    const QVVolumeProbe::Reader stuck = [gate](const std::string &) {
        gate->wait();
        return QVVolumeFigures{true, "late", 100, 50, true};
    };
    const std::string mountPoint = "/qv-test/dead-share";
    std::vector<QVVolumeFigures> answers;
    QVVolumeProbe::probe(mountPoint, [&](const QVVolumeFigures &figures) { answers.push_back(figures); }, 50, stuck);
    ASSERT_TRUE(qvtest::spinUntil([&] { return !answers.empty(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(answers[0].known);
    EXPECT_EQ(gate->passed(), 0);

    QVVolumeProbe::probe(mountPoint, [&](const QVVolumeFigures &figures) { answers.push_back(figures); }, 5000, stuck);
    ASSERT_TRUE(qvtest::spinUntil([&] { return answers.size() == 2; }, std::chrono::seconds(2)));
    EXPECT_FALSE(answers[1].known);
    EXPECT_EQ(gate->arrived(), 1);

    gate->open();
    ASSERT_TRUE(qvtest::spinUntil([&] { return gate->passed() == 1; }, std::chrono::seconds(10)));
    // The late figures reach nobody: each probe answers once. Once the read
    // has ended and what it posted has run, a third answer would be here.
    ASSERT_TRUE(qvtest::waitUntilSettled(QVProbePool()));
    EXPECT_EQ(answers.size(), 2u);
}
