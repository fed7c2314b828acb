// The Add Hard Disk sheet: which disks it offers and in what order, its
// rows and keys, and bringing a removed disk back.

#include "QVOverviewFixture.h"

#include "overview/QVActionMenuButton.h"
#include "overview/QVAddDiskCellView.h"
#include "overview/QVAddDiskViewController.h"
#include "platform/QVBookmark.h"
#include "platform/QVDispatch.h"
#include "platform/QVMountTable.h"
#include "platform/gui/QVAlert.h"
#include "support/QVMissingFacility.h"

#include <QAccessible>
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

using qvtest::OverviewTest;
using qvtest::spinUntil;
using qvtest::waitUntilSettled;
using Controller = QVOverviewViewController;

namespace {

// The disks Add Hard Disk offers, once the file system has answered.
std::vector<std::string> offeredDisks(Controller &overview)
{
    std::optional<std::vector<std::string>> offered;
    overview.availableVolumeURLsForAdding([&](std::vector<std::string> disks) { offered = std::move(disks); });
    EXPECT_TRUE(spinUntil([&] { return offered.has_value(); }, std::chrono::seconds(30)));
    return offered.value_or(std::vector<std::string>{});
}

// Presses Add Hard Disk and waits for its sheet, which opens once the
// file system has answered.
QDialog *openAddHardDisk(Controller &overview)
{
    overview.addHardDisk(nullptr);
    spinUntil([&] { return overview.addHardDiskSheet() != nullptr; }, std::chrono::seconds(30));
    return overview.addHardDiskSheet();
}

// The name a screen reader speaks for the list's row.
QString spokenRow(const QVAddDiskViewController &chooser, int row)
{
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(chooser.tableView());
    QAccessibleInterface *item = list ? list->child(row) : nullptr;
    return item ? item->text(QAccessible::Name) : QStringLiteral("(no item %1)").arg(row);
}

// Waits for the sheet to go, as it does once a choice was answered.
bool sheetClosed(Controller &overview)
{
    return spinUntil([&] { return overview.addHardDiskSheet() == nullptr; }, std::chrono::seconds(30));
}

} // namespace

// The disks come from the mount table as the application reads it: a
// mount the desktop hides is never offered, the startup disk comes first
// and the rest follow in name order (numbers by value, case ignored).
TEST_F(OverviewTest, AddHardDiskOffersTheDisksNotShownInNameOrder)
{
    std::string table = "36 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
    int minor = 16;
    std::vector<std::string> removed = {"/"};
    for (const char *name : {"Zeta", "disk10", "apple", "disk9", "hidden"}) {
        const std::string path = tree.makeDir(name);
        const bool hidden = std::string(name) == "hidden";
        table += std::to_string(40 + minor) + " 36 8:" + std::to_string(minor) + " / " + path
            + (hidden ? " rw,x-gvfs-hide" : " rw") + " - ext4 /dev/sdx" + std::to_string(minor) + " rw\n";
        removed.push_back(path);
        minor += 16;
    }
    QStringList stored;
    for (const std::string &path : removed)
        stored.append(pathText(path));
    defaults->setObject(stored, QString::fromLatin1(QVRemovedOverviewPathsKey));
    Controller &overview = makeController();
    overview.setVolumeListProvider([table] {
        std::vector<std::string> paths;
        for (const QVMountEntry &entry : QVMountTable::parse(table).disks())
            paths.push_back(entry.mountPoint);
        return paths;
    });
    overview.reloadVolumes();
    // Held by the reader too: a probe that answers after its time-out still
    // counts once this test has moved on.
    auto reads = std::make_shared<std::atomic<int>>(0);
    overview.setVolumeReader([reads](const std::string &) {
        ++*reads;
        return QVVolumeFigures{};
    });
    EXPECT_TRUE(overview.volumeRows().empty());
    const std::vector<std::string> offered = {"/", tree.pathOf("apple"), tree.pathOf("disk9"), tree.pathOf("disk10"),
                                              tree.pathOf("Zeta")};
    EXPECT_EQ(offeredDisks(overview), offered);

    QDialog *sheet = openAddHardDisk(overview);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add Hard Disk"));
    EXPECT_EQ(QVAttachedSheet(overview.view()->window()), sheet);
    QVAddDiskViewController *chooser = overview.addHardDiskController();
    ASSERT_EQ(chooser->tableView()->count(), 5);
    EXPECT_TRUE(chooser->emptyLabel()->isHidden());
    // Figures that never arrive leave "Unknown capacity" before the kind.
    ASSERT_TRUE(spinUntil([&] { return *reads == 5; }));
    ASSERT_TRUE(waitUntilSettled(QVProbePool()));
    EXPECT_EQ(chooser->cellForRow(0)->accessibleName(), QStringLiteral("Startup Disk, Unknown capacity, startup disk"));
    EXPECT_EQ(chooser->cellForRow(0)->detailLabel()->fullText(), QStringLiteral("Unknown capacity \u2022 startup disk"));
    EXPECT_EQ(chooser->cellForRow(1)->accessibleName(), QStringLiteral("apple, Unknown capacity, internal volume"));
    // A reader meets the rows as the list's items, named as their cells.
    EXPECT_EQ(spokenRow(*chooser, 0), QStringLiteral("Startup Disk, Unknown capacity, startup disk"));
    EXPECT_EQ(spokenRow(*chooser, 1), QStringLiteral("apple, Unknown capacity, internal volume"));
    // Known figures fill the row in.
    QVVolumeFigures figures;
    figures.known = true;
    figures.name = "Archive";
    figures.totalBytes = 2000000000;
    chooser->setVolumeFigures(tree.pathOf("Zeta"), figures);
    EXPECT_EQ(chooser->cellForRow(4)->nameLabel()->fullText(), QStringLiteral("Archive"));
    EXPECT_EQ(chooser->cellForRow(4)->detailLabel()->fullText(),
              QStringLiteral("%1 \u2022 internal volume").arg(QVAddDiskViewController::capacityText(2000000000)));
    EXPECT_EQ(spokenRow(*chooser, 4),
              QStringLiteral("Archive, %1, internal volume").arg(QVAddDiskViewController::capacityText(2000000000)));

    // A second press brings the same sheet forward.
    overview.addHardDisk(nullptr);
    EXPECT_EQ(overview.addHardDiskSheet(), sheet);

    // Open waits for a selection; Return without one does nothing.
    EXPECT_FALSE(chooser->openButton()->isEnabled());
    QTest::keyClick(chooser->tableView(), Qt::Key_Return);
    EXPECT_EQ(overview.addHardDiskSheet(), sheet);
    chooser->tableView()->setCurrentRow(1);
    EXPECT_TRUE(chooser->openButton()->isEnabled());
    // Escape is Cancel.
    QTest::keyClick(chooser->tableView(), Qt::Key_Escape);
    EXPECT_EQ(overview.addHardDiskSheet(), nullptr);
    EXPECT_TRUE(overview.volumeRows().empty());

    // Return opens the selected disk: it is granted, listed and no longer removed.
    ASSERT_NE(openAddHardDisk(overview), nullptr);
    chooser = overview.addHardDiskController();
    chooser->tableView()->setCurrentRow(1);
    QTest::keyClick(chooser->tableView(), Qt::Key_Return);
    EXPECT_TRUE(sheetClosed(overview));
    EXPECT_FALSE(overview.isURLRemovedFromOverview(tree.pathOf("apple")));
    EXPECT_NE(overview.volumeButtonForPath(tree.pathOf("apple")), nullptr);
    EXPECT_TRUE(defaults->dictionaryForKey(QLatin1String(QVVolumeSecurityBookmarksKey)).contains(pathText(tree.pathOf("apple"))));

    // A double click opens too.
    ASSERT_NE(openAddHardDisk(overview), nullptr);
    chooser = overview.addHardDiskController();
    ASSERT_EQ(chooser->volumeURLs(), (std::vector<std::string>{"/", tree.pathOf("disk9"), tree.pathOf("disk10"),
                                                                tree.pathOf("Zeta")}));
    chooser->tableView()->setCurrentRow(2);
    emit chooser->tableView()->itemDoubleClicked(chooser->tableView()->item(2));
    EXPECT_TRUE(sheetClosed(overview));
    EXPECT_NE(overview.volumeButtonForPath(tree.pathOf("disk10")), nullptr);
    EXPECT_EQ(overview.volumeRows().size(), 2u);
}

// A real extra disk removed from the overview is offered again and comes
// back when chosen; with nothing left to offer the sheet is not shown.
TEST_F(OverviewTest, ARemovedDiskIsOfferedAgainAndComesBack)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    Controller &overview = makeController();
    ASSERT_TRUE(waitForVolumeFigures(disk->path()));
    overview.addHardDisk(nullptr);
    EXPECT_EQ(overview.addHardDiskSheet(), nullptr);
    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("All available hard disks have already been added."));
    alert->buttons()[0]->click();

    std::unique_ptr<QMenu> menu(
        overview.rowActionsMenu(overview.volumeButtonForPath(disk->path())->actionMenuButton()));
    for (QAction *item : menu->actions())
        if (item->text() == QStringLiteral("Remove"))
            item->trigger();
    waitForAlert()->buttons()[0]->click();
    EXPECT_TRUE(overview.volumeRows().empty());
    EXPECT_EQ(offeredDisks(overview), std::vector<std::string>{disk->path()});

    ASSERT_NE(openAddHardDisk(overview), nullptr);
    QVAddDiskViewController *chooser = overview.addHardDiskController();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !chooser->cellForRow(0)->detailLabel()->fullText().startsWith(QStringLiteral("Unknown")); }));
    EXPECT_EQ(chooser->cellForRow(0)->nameLabel()->fullText(), QStringLiteral("disk"));
    // Chosen while a drop brought it back meanwhile: told, not added twice.
    overview.setURLRemovedFromOverview(disk->path(), false);
    overview.reloadVolumes();
    chooser->tableView()->setCurrentRow(0);
    chooser->openButton()->click();
    EXPECT_TRUE(sheetClosed(overview));
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Choose a different hard disk."));
    alert->buttons()[0]->click();
    EXPECT_EQ(overview.volumeRows().size(), 1u);

    // Removed again, then chosen: listed once more and granted.
    overview.setURLRemovedFromOverview(disk->path(), true);
    overview.reloadVolumes();
    ASSERT_NE(openAddHardDisk(overview), nullptr);
    chooser = overview.addHardDiskController();
    chooser->tableView()->setCurrentRow(0);
    chooser->openButton()->click();
    ASSERT_TRUE(sheetClosed(overview));
    EXPECT_FALSE(overview.isURLRemovedFromOverview(disk->path()));
    ASSERT_NE(overview.volumeButtonForPath(disk->path()), nullptr);
    EXPECT_EQ(overview.unlockedVolumeURLs().count(disk->path()), 1u);
}

// A disk row on a disk that never answers (a dead network mount) neither
// freezes the window nor keeps another disk out: the window handles events
// while the disks are compared, and once the dead one's time ran out the
// new disk is offered by Add Hard Disk and, dropped, is listed and scanned.
// The dead disk itself, spelt as its row, still counts as added.
TEST_F(OverviewTest, ADiskRowOnADeadMountHoldsUpNoOtherDisk)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    std::string whyNot;
    auto dead = qvtest::ScopedMount::mountUnansweredFuse(tree.pathOf("dead"), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    diskPaths = {dead->path()};
    Controller &overview = makeController();
    overview.setVolumeProbeTimeout(300);
    ASSERT_NE(overview.volumeButtonForPath(dead->path()), nullptr);
    // Mounted after the rows were built.
    diskPaths = {dead->path(), disk->path()};

    auto eventsHandled = [] {
        bool handled = false;
        QTimer::singleShot(0, [&handled] { handled = true; });
        return spinUntil([&handled] { return handled; }, std::chrono::seconds(30));
    };
    overview.addHardDisk(nullptr);
    ASSERT_TRUE(eventsHandled());
    ASSERT_TRUE(spinUntil([&] { return overview.addHardDiskController() != nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(overview.addHardDiskController()->volumeURLs(), std::vector<std::string>{disk->path()});
    overview.dismissAddHardDiskSheet();

    overview.scanDroppedURL(disk->path());
    ASSERT_TRUE(eventsHandled());
    ASSERT_TRUE(spinUntil([&] { return overview.volumeButtonForPath(disk->path()) != nullptr; },
                          std::chrono::seconds(30)));
    EXPECT_TRUE(spinUntil([&] { return overview.folderResultsByPath().count(disk->path()) == 1; },
                          std::chrono::seconds(30)));

    std::optional<bool> deadAdded;
    overview.isVolumeURLAlreadyAdded(dead->path() + "/", [&](bool added) { deadAdded = added; });
    ASSERT_TRUE(spinUntil([&] { return deadAdded.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(*deadAdded);
    dead.reset();
}
