// Scans started from the overview: several at once, their progress in the
// rows and in the application's tile, cancelling, and how each ends.

#include "QVOverviewFixture.h"

#include "appearance/QVColors.h"
#include "platform/QVDispatch.h"
#include "support/QVAccessibleLabels.h"
#include "support/QVMissingFacility.h"
#include "platform/gui/QVLauncherProgress.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <sys/statvfs.h>

using qvtest::OverviewTest;
using qvtest::spinUntil;
using Controller = QVOverviewViewController;

TEST_F(OverviewTest, SeveralScansRunSideBySideAsOneBatch)
{
    const std::string a = tree.makeDir("alpha");
    const std::string b = tree.makeDir("beta");
    makeFiles(a, 20, 3000);
    makeFiles(b, 5, 100);
    Controller &overview = makeController();

    overview.scanURL(a);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(overview.statusLabel()->text(), QStringLiteral("1 scan running in background"));
    EXPECT_EQ(rowLine(folderRow(a), 1), QStringLiteral("Scanning\u2026"));
    EXPECT_EQ(folderButton(a)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(folderRow(a)->accessibleName(), QStringLiteral("alpha, Cancel"));
    overview.scanURL(b + "/");
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(overview.statusLabel()->text(), QStringLiteral("2 scans running in background"));
    EXPECT_EQ(qvtest::labelTextsUnheard(*overview.view()), QStringList()) << "the status reaches a screen reader";
    // A location already being scanned is not scanned twice.
    overview.scanURL(a);
    EXPECT_EQ(overview.runningScanCount(), 2u);
    EXPECT_EQ(overview.statusLabel()->text(), QStringLiteral("2 scans running in background"));
    EXPECT_TRUE(overview.progressIndicator()->isHidden());
    EXPECT_TRUE(overview.cancelButton()->isHidden());

    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() < 2; }));
    if (overview.runningScanCount() == 1) {
        EXPECT_EQ(overview.statusLabel()->text(), QStringLiteral("1 scan running in background"));
        EXPECT_TRUE(ends.empty());
    }
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    EXPECT_EQ(ends, std::vector<bool>{true});
    ASSERT_EQ(completed.size(), 2u);
    EXPECT_EQ(overview.statusLabel()->text(), QString());
    EXPECT_EQ(overview.launcherProgress(), nullptr);
    EXPECT_EQ(overview.folderResultsByPath().at(a)->size(), completed[0]->url() == a ? completed[0]->size() : completed[1]->size());
    EXPECT_EQ(overview.cachedRoot(), completed[1]);
    for (const std::string &path : {a, b}) {
        EXPECT_EQ(folderButton(path)->text(), QStringLiteral("View"));
        EXPECT_EQ(rowLine(folderRow(path), 1), QStringLiteral("local folder"));
    }
    EXPECT_EQ(overview.knownFolderPaths(), (std::vector<std::string>{a, b}));
}

TEST_F(OverviewTest, ACancelledScanLeavesNoResultAndSaysSo)
{
    const std::string big = tree.makeDir("big");
    makeFiles(big, 3000, 10);
    Controller &overview = makeController();
    overview.scanURL(big);
    QTest::mouseClick(folderButton(big), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(overview.folderResultsByPath().count(big), 0u);
    EXPECT_EQ(overview.statusLabel()->text(), QStringLiteral("Scan cancelled"));
    EXPECT_EQ(folderButton(big)->text(), QStringLiteral("Scan"));

    // The bar's cancel stops every running scan.
    overview.scanURL(big);
    overview.cancelScan(nullptr);
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    EXPECT_EQ(ends, (std::vector<bool>{false, false}));
}

// While a disk is scanned its button reads "Cancel"; a stray click on the
// row's name or on its gauge must not throw the scan away.
TEST_F(OverviewTest, WhileADiskIsScannedOnlyItsCancelButtonCancels)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    Controller &overview = makeController();
    ASSERT_TRUE(waitForVolumeFigures(disk->path()));
    QVURLButton *button = overview.volumeButtonForPath(disk->path());
    QVOverviewRowView *row = overview.volumeRows()[0];
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(overview.isScanningPath(disk->path()));
    EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(row->accessibleName(), QStringLiteral("disk, Cancel"));
    EXPECT_TRUE(button->gauge()->showsAnimatedStripes());

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mouseClick(button->gauge(), Qt::LeftButton);
    EXPECT_EQ(beeps, 0);
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    EXPECT_EQ(ends, std::vector<bool>{true});
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_TRUE(completed[0]->isVolumeRoot());
    EXPECT_EQ(button->text(), QStringLiteral("View"));
    EXPECT_EQ(row->accessibleName(), QStringLiteral("disk, View"));
    EXPECT_EQ(button->gauge()->fillColor(), QVSystemGreenColor());
    EXPECT_FALSE(button->gauge()->showsAnimatedStripes());
    EXPECT_FALSE(button->usedLabel()->isHidden());

    // With a result, the gauge and the row open it.
    QTest::mouseClick(button->gauge(), Qt::LeftButton);
    EXPECT_EQ(shown, std::vector<QVScanNodePtr>{completed[0]});

    // And the explicit Cancel does cancel. The pool's workers are held
    // busy until the click has arrived, so the walk cannot end before it.
    makeFiles(disk->path() + "/many", 2000, 1);
    auto gate = std::make_shared<qvtest::Gate>();
    QThreadPool *pool = QVUserInitiatedPool();
    const int workers = pool->maxThreadCount();
    for (int worker = 0; worker < workers; ++worker)
        QVDispatchUserInitiated([gate] { gate->wait(); });
    ASSERT_TRUE(spinUntil([&] { return gate->arrived() == workers; }, std::chrono::seconds(10)));
    overview.scanURL(disk->path(), button);
    QTest::mouseClick(button, Qt::LeftButton);
    gate->open();
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    EXPECT_EQ(ends, (std::vector<bool>{true, false}));
    EXPECT_EQ(overview.statusLabel()->text(), QStringLiteral("Scan cancelled"));
}

// After a disk's scan the gauge goes back to the disk's used space, and
// from then on follows the disk's figures as read, not the value saved
// when the scan started.
TEST_F(OverviewTest, TheDiskGaugeFollowsFreshFiguresAfterAScan)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    Controller &overview = makeController();
    ASSERT_TRUE(waitForVolumeFigures(disk->path()));
    QVURLButton *button = overview.volumeButtonForPath(disk->path());
    const double idle = button->gauge()->doubleValue();
    overview.scanURL(disk->path(), button);
    EXPECT_EQ(overview.volumeIdleValuesByPath().at(disk->path()), idle);
    EXPECT_EQ(button->gauge()->maxValue(), 1.0);
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    EXPECT_EQ(button->gauge()->doubleValue(), idle);
    EXPECT_EQ(button->gauge()->maxValue(), double(button->totalBytes()));
    EXPECT_TRUE(overview.volumeIdleValuesByPath().empty());

    // Space used since (a cleanup, a download) shows at the next refresh.
    makeFiles(disk->path() + "/later", 1, 2 * 1024 * 1024);
    struct statvfs space {};
    ASSERT_EQ(::statvfs(disk->path().c_str(), &space), 0);
    const double usedNow = double((space.f_blocks - space.f_bavail) * space.f_frsize);
    ASSERT_GT(usedNow, idle);
    overview.reloadVolumes();
    ASSERT_TRUE(spinUntil([&] {
        QVURLButton *fresh = overview.volumeButtonForPath(disk->path());
        return fresh && fresh->gauge()->doubleValue() == usedNow;
    }));
    overview.refreshCachedRow();
    EXPECT_EQ(overview.volumeButtonForPath(disk->path())->gauge()->doubleValue(), usedNow);
}

// The tile averages the scans that have an estimate (disks); folder scans
// have none, and a batch of folders alone shows activity, not 0 %.
TEST_F(OverviewTest, TheTileAveragesOnlyScansWithAnEstimate)
{
    const std::string folder = tree.makeDir("slow");
    makeFiles(folder, 2000, 10);
    Controller &overview = makeController();
    QSignalSpy progress(&overview, &Controller::scanProgressShown);
    overview.scanURL(folder);
    ASSERT_NE(overview.launcherProgress(), nullptr);
    EXPECT_TRUE(overview.launcherProgress()->isShown());
    EXPECT_FALSE(overview.launcherProgress()->progress().has_value());
    if (disk) {
        ASSERT_TRUE(waitForVolumeFigures(disk->path()));
        overview.scanURL(disk->path(), overview.volumeButtonForPath(disk->path()));
        ASSERT_TRUE(overview.launcherProgress()->progress().has_value());
        EXPECT_EQ(*overview.launcherProgress()->progress(), 0.0);
    }
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    EXPECT_EQ(overview.launcherProgress(), nullptr);

    // Every shown value goes up, never past 0.995; the folder's are activity.
    std::map<QString, double> last;
    for (const QList<QVariant> &report : progress) {
        const QString path = report[0].toString();
        const double value = report[1].toDouble();
        if (path == QString::fromStdString(folder)) {
            EXPECT_EQ(value, -1);
            continue;
        }
        EXPECT_GE(value, last[path]);
        EXPECT_LE(value, 0.995);
        last[path] = value;
    }
    EXPECT_GT(progress.count(), 0);
}
