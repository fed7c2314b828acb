// The overview's scan runner on its own: one scan per location, and a walk
// stuck on a dead mount that is let go of while its location is scanned
// again.

#include "engine/QVDirectoryScanner.h"
#include "overview/QVOverviewScanRunner.h"
#include "platform/QVDispatch.h"
#include "settings/QVSettingsFile.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

using qvtest::ScopedMount;
using qvtest::spinUntil;
using Runner = QVOverviewScanRunner;

// A folder whose walk meets a mount that never answers, one the walk could
// not know of beforehand (here one that no mount table shows, as one
// mounted once the walk has read the table), is stuck in the kernel:
// Cancel ends its scan after the location's time all the same. The user
// may scan the folder again while that walk still hangs; when the mount
// goes, both walks end, and only the new scan's end is reported, with its
// tree.
TEST(OverviewScanRunner, AFolderCanBeScannedAgainWhileItsCancelledWalkStillHangs)
{
    qvtest::TempTree tree;
    tree.makeFile("outer/notes.txt", 4096);
    std::string whyNot;
    auto dead = ScopedMount::mountUnansweredFuse(tree.pathOf("outer/archive"), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const int unlisted = qvtest::openDetachedMountCopy(tree.path(), whyNot);
    if (unlisted < 0)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string outer = "/proc/self/fd/" + std::to_string(unlisted) + "/outer";
    QVSettingsFile defaults(QString::fromStdString(tree.pathOf("defaults.conf")));
    Runner runner(defaults);
    runner.setLocationTimeout(300);
    std::vector<Runner::Outcome> ends;
    runner.setEndHandler([&](const std::string &path, const Runner::Outcome &outcome) {
        EXPECT_EQ(path, outer);
        ends.push_back(outcome);
    });
    QThreadPool *walks = QVUserInitiatedPool();
    const int busyBefore = walks->activeThreadCount();

    ASSERT_TRUE(runner.start(outer, Runner::Kind::Folder, 0));
    EXPECT_FALSE(runner.start(outer, Runner::Kind::Folder, 0)) << "a location is scanned once at a time";
    ASSERT_TRUE(spinUntil([&] { return walks->activeThreadCount() > busyBefore; }, std::chrono::seconds(10)));
    runner.cancel(outer);
    ASSERT_TRUE(spinUntil([&] { return ends.size() == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(ends[0].cancelled);
    EXPECT_EQ(ends[0].root, nullptr);
    EXPECT_FALSE(runner.isScanning(outer));
    EXPECT_GT(walks->activeThreadCount(), busyBefore) << "the stuck walk was waited for";

    ASSERT_TRUE(runner.start(outer, Runner::Kind::Folder, 0));
    dead->abortConnection();
    ASSERT_TRUE(spinUntil([&] { return ends.size() == 2; }, std::chrono::seconds(20)));
    // Both walks have ended, and what they handed to the main thread has arrived.
    ASSERT_TRUE(qvtest::waitUntilSettled(walks, busyBefore));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_FALSE(ends[1].cancelled);
    ASSERT_NE(ends[1].root, nullptr);
    EXPECT_EQ(ends[1].root->url(), outer);
    EXPECT_EQ(runner.runningCount(), 0u);
    ::close(unlisted);
}
