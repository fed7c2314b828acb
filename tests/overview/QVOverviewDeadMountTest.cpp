// The overview beside mounts that never answer (a dead network mount, played
// by a FUSE file system whose server never replies): nothing it does at
// launch or on its own waits on them, and no background work of the rest of
// the program waits behind them.

#include "QVOverviewFixture.h"

#include "platform/QVBookmark.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "support/QVMissingFacility.h"

#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <unistd.h>

using qvtest::DeadMountWatchdog;
using qvtest::OverviewTest;
using qvtest::ScopedMount;
using qvtest::spinUntil;
using qvtest::drainMainThread;
using qvtest::threadsWaitingOnFuse;
using qvtest::waitUntilSettled;
using Controller = QVOverviewViewController;

namespace {

// A saved result of the folder at `path`, as restored at launch.
QVScanNodePtr savedFolderResult(const std::string &path)
{
    QVScanNodePtr root = QVScanNode::create(path, true);
    root->setScanDate(1700000000.0);
    root->setSourceFingerprint(42);
    root->setSourceItemCount(3);
    return root;
}

// Whether work handed to the utility pool (where saves, removals and the
// launch restore run) still gets a worker.
bool utilityPoolRunsWork()
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    QVDispatchUtility([ran] { *ran = true; });
    return spinUntil([&] { return ran->load(); }, std::chrono::seconds(10));
}

class OverviewOnDeadMountTest : public OverviewTest {
protected:
    void SetUp() override
    {
        OverviewTest::SetUp();
        std::string whyNot;
        dead = ScopedMount::mountUnansweredFuse(tree.pathOf("dead"), whyNot);
        if (!dead)
            QV_SKIP_WITHOUT_FACILITY() << whyNot;
        watchdog = std::make_unique<DeadMountWatchdog>(*dead, std::chrono::seconds(60));
    }

    void TearDown() override
    {
        if (watchdog) {
            EXPECT_FALSE(watchdog->fired()) << "something waited on the dead mount";
        }
        watchdog.reset();
        OverviewTest::TearDown();
        // The checks and grants still blocked on the mount fail with it.
        dead.reset();
    }

    std::unique_ptr<ScopedMount> dead;
    std::unique_ptr<DeadMountWatchdog> watchdog;
};

} // namespace

// Saved results of folders on a dead mount are checked at launch: the checks
// end as "not examined" once the mount has had its time, they hold up no
// worker of the pool that saves and removes scans (however many folders
// there are), and View then offers the saved result as one that may have
// changed instead of staying "Checking…".
TEST_F(OverviewOnDeadMountTest, FoldersOnADeadMountHoldUpNothingAndStillOfferTheirSavedResult)
{
    QVScanNodeList roots;
    for (int i = 0; i < QVUtilityPool()->maxThreadCount() + 1; ++i)
        roots.push_back(savedFolderResult(dead->path() + "/folder" + std::to_string(i)));
    const std::string first = roots.front()->url();
    Controller &overview = makeController();
    overview.setVolumeProbeTimeout(300);
    overview.restoreCachedScanRoots(roots);
    EXPECT_EQ(overview.checkingFolderPaths().size(), roots.size());
    ASSERT_TRUE(spinUntil([&] { return overview.checkingFolderPaths().empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(overview.staleFolderPaths().empty());
    EXPECT_TRUE(utilityPoolRunsWork());

    ASSERT_NE(folderButton(first), nullptr);
    EXPECT_EQ(folderButton(first)->text(), QStringLiteral("View"));
    QTest::mouseClick(folderButton(first), Qt::LeftButton);
    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("This folder may have changed"));
    EXPECT_EQ(folderButton(first)->text(), QStringLiteral("View"));
    EXPECT_TRUE(folderButton(first)->isEnabled());
    alert->buttons()[1]->click();
    EXPECT_EQ(shown, std::vector<QVScanNodePtr>{roots.front()});
    EXPECT_TRUE(utilityPoolRunsWork());
}

// Stored grants of a folder and of a disk whose file system stopped
// answering do not hold up the launch: the overview is built and handles
// events while they are asked. Once their time has run out they stay stored
// but unused in this run, and the disk's row is that of a disk not yet
// known.
TEST_F(OverviewTest, GrantsOnADeadMountDoNotHoldUpTheLaunch)
{
    const std::string folder = tree.makeDir("under/granted");
    std::string whyNot;
    auto diskMount = ScopedMount::mountTmpfs(tree.pathOf("under/disk"), "size=1m", whyNot);
    if (!diskMount)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs: " << whyNot;
    const std::string diskPath = diskMount->path();
    {
        QVSettingsFile::PathDictionary folders{{folder, QVBookmark::create(folder, QVBookmark::Kind::Folder, nullptr)}};
        QVSettingsFile::PathDictionary disks{{diskPath, QVBookmark::create(diskPath, QVBookmark::Kind::Disk, nullptr)}};
        ASSERT_FALSE(folders.begin()->second.toByteArray().isEmpty());
        ASSERT_FALSE(disks.begin()->second.toByteArray().isEmpty());
        defaults->setPathDictionary(folders, QLatin1String(QVFolderSecurityBookmarksKey));
        defaults->setPathDictionary(disks, QLatin1String(QVVolumeSecurityBookmarksKey));
    }
    auto dead = ScopedMount::mountUnansweredFuse(tree.pathOf("under"), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    std::optional<DeadMountWatchdog> watchdog(std::in_place, *dead, std::chrono::seconds(20));
    diskPaths = {diskPath};
    auto overview = std::make_unique<Controller>(*defaults);
    overview->setVolumeListProvider([this] { return diskPaths; });
    overview->setVolumeProbeTimeout(300);
    overview->view()->show();
    EXPECT_TRUE(overview->isRestoringGrants());
    ASSERT_TRUE(spinUntil([&] { return !overview->isRestoringGrants(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(watchdog->fired()) << "the launch waited on the dead mount";
    watchdog.reset();
    EXPECT_TRUE(overview->unlockedFolderURLs().empty());
    EXPECT_TRUE(overview->unlockedVolumeURLs().empty());
    EXPECT_EQ(defaults->pathDictionaryForKey(QLatin1String(QVFolderSecurityBookmarksKey)).count(folder), 1u);
    EXPECT_EQ(defaults->pathDictionaryForKey(QLatin1String(QVVolumeSecurityBookmarksKey)).count(diskPath), 1u);
    QVURLButton *button = overview->volumeButtonForPath(diskPath);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Scan"));
    overview.reset();
    dead.reset();
}

// Scans from the rows beside a dead mount. A folder on it does not answer
// the look taken before its walk: the scan ends with that error and holds
// no scanning worker. A folder with the dead mount inside is walked to its
// end past the mount, which it knows from the mount table: its result is
// its own size. A folder whose walk meets a dead mount it could not know
// of (one no mount table shows, as one mounted once the walk has started)
// is stuck in the kernel: Cancel ends its row all the same, and the walk,
// let go of, ends on its own once the mount goes. Either way a scan
// elsewhere still runs to its end.
TEST_F(OverviewOnDeadMountTest, ScansThatMeetADeadMountEndWhenTheirRowsSaySo)
{
    const std::string onDeadMount = dead->path() + "/papers";
    const std::string beside = tree.makeDir("beside");
    const std::string notes = tree.makeFile("beside/notes.txt", 4096);
    std::string whyNot;
    auto deadInside = ScopedMount::mountUnansweredFuse(tree.pathOf("beside/archive"), whyNot);
    if (!deadInside)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const int unlisted = qvtest::openDetachedMountCopy(tree.path(), whyNot);
    if (unlisted < 0)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string stuck = "/proc/self/fd/" + std::to_string(unlisted) + "/beside";
    const std::string elsewhere = tree.makeDir("elsewhere");
    makeFiles(elsewhere, 3, 4096);

    Controller &overview = makeController();
    overview.setVolumeProbeTimeout(300);
    for (const std::string &path : {onDeadMount, beside, stuck, elsewhere})
        overview.rememberFolderURL(path);
    overview.refreshCachedRow();
    const int idleWorkers = QVUserInitiatedPool()->activeThreadCount();

    QTest::mouseClick(folderButton(onDeadMount), Qt::LeftButton);
    EXPECT_TRUE(overview.isScanningPath(onDeadMount));
    ASSERT_TRUE(spinUntil([&] { return !overview.isScanningPath(onDeadMount); }, std::chrono::seconds(10)));
    EXPECT_EQ(overview.statusLabel()->text(),
              QStringLiteral("\u201C%1\u201D did not answer in time.").arg(QString::fromStdString(onDeadMount)));
    EXPECT_EQ(overview.folderResultsByPath().count(onDeadMount), 0u);
    EXPECT_EQ(folderButton(onDeadMount)->text(), QStringLiteral("Scan"));
    EXPECT_EQ(QVUserInitiatedPool()->activeThreadCount(), idleWorkers);

    const int stuckBefore = threadsWaitingOnFuse();
    QTest::mouseClick(folderButton(beside), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return overview.folderResultsByPath().count(beside) == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(overview.folderResultsByPath().at(beside)->size(),
              qvtest::allocatedBytes(beside) + qvtest::allocatedBytes(notes));
    EXPECT_EQ(threadsWaitingOnFuse(), stuckBefore);
    ASSERT_EQ(completed.size(), 1u);

    QTest::mouseClick(folderButton(stuck), Qt::LeftButton);
    // The walk has started and is held up by the mount inside the folder:
    // from there no result can come, and what came before it has arrived.
    ASSERT_TRUE(spinUntil([&] { return QVUserInitiatedPool()->activeThreadCount() > idleWorkers; },
                          std::chrono::seconds(10)));
    ASSERT_TRUE(spinUntil([&] { return threadsWaitingOnFuse() > stuckBefore; }, std::chrono::seconds(10)));
    ASSERT_TRUE(drainMainThread());
    ASSERT_TRUE(overview.isScanningPath(stuck));
    ASSERT_EQ(folderButton(stuck)->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(folderButton(stuck), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !overview.isScanningPath(stuck); }, std::chrono::seconds(10)));
    EXPECT_EQ(folderButton(stuck)->text(), QStringLiteral("Scan"));
    EXPECT_EQ(overview.statusLabel()->text(), QStringLiteral("Scan cancelled"));
    EXPECT_EQ(ends, (std::vector<bool>{false, true, false}));

    QTest::mouseClick(folderButton(elsewhere), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return overview.folderResultsByPath().count(elsewhere) == 1; },
                          std::chrono::seconds(20)));
    ASSERT_EQ(completed.size(), 2u);
    EXPECT_EQ(completed.back()->url(), elsewhere);

    // The stuck walk ends once the mount inside goes, and changes nothing.
    deadInside->abortConnection();
    ASSERT_TRUE(waitUntilSettled(QVUserInitiatedPool(), idleWorkers, std::chrono::seconds(10)));
    EXPECT_EQ(overview.folderResultsByPath().count(stuck), 0u);
    EXPECT_FALSE(overview.isScanningPath(stuck));
    EXPECT_EQ(completed.size(), 2u);
    ::close(unlisted);
}
