// Access grants and the Unlock Disk sheet: which stored grants survive a
// launch, what the disk row's button does in each state, and dropping
// items onto the unlock target, on real mounts and as an unprivileged user.

#include "QVFakeFileManager.h"
#include "QVOverviewFixture.h"

#include "overview/QVActionMenuButton.h"
#include "overview/QVVolumeUnlockDropView.h"
#include "platform/QVBookmark.h"
#include "platform/QVError.h"
#include "platform/QVPath.h"
#include "platform/gui/QVAlert.h"
#include "support/QVMissingFacility.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>

using qvtest::OverviewTest;
using qvtest::spinUntil;
using Controller = QVOverviewViewController;

namespace {

// The unlock panel's answer to an item from another disk, checked and
// dismissed.
void dismissDifferentDiskAlert(QVAlert *alert)
{
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("That is a different disk"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Drag disk from the file manager window onto the target."));
    alert->buttons()[0]->click();
}

QAction *menuItem(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

} // namespace

// Every kind of stored grant meets a launch: those that still name the same
// item stay (a disk that is merely not mounted included); another item at
// the path, a disk mounted elsewhere, a folder this user may not enter and
// data that is no grant are dropped. Keys come back standardized. The
// launch runs as an unprivileged user, so that refusal is real.
TEST_F(OverviewTest, StoredGrantsSurviveALaunchOnlyWhileTheyStillHold)
{
    if (qvtest::isNobodyChild()) {
        QVSettingsFile stored(QString::fromUtf8(::getenv("QV_TEST_DEFAULTS")));
        const std::string root = ::getenv("QV_TEST_ROOT");
        Controller overview(stored);
        // No disk rows: only the stored grants are under test.
        overview.setVolumeListProvider([] { return std::vector<std::string>(); });
        overview.view();
        EXPECT_TRUE(spinUntil([&] { return !overview.isRestoringGrants(); }));
        struct Case {
            const char *name;
            bool folder;
            bool kept;
            bool unlocked;
        };
        const Case cases[] = {
            {"kept", true, true, true},         {"stale", true, false, false},
            {"refused", true, false, false},    {"diskKept", false, true, true},
            {"diskUnmounted", false, true, false}, {"diskStale", false, false, false},
            {"diskMoved", false, false, false}, {"junk", false, false, false},
        };
        const QVariantMap folders = stored.dictionaryForKey(QLatin1String(QVFolderSecurityBookmarksKey));
        const QVariantMap disks = stored.dictionaryForKey(QLatin1String(QVVolumeSecurityBookmarksKey));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = root + "/" + c.name;
            EXPECT_EQ((c.folder ? folders : disks).contains(pathText(path)), c.kept);
            const auto &unlocked = c.folder ? overview.unlockedFolderURLs() : overview.unlockedVolumeURLs();
            EXPECT_EQ(unlocked.count(path), c.unlocked ? 1u : 0u);
        }
        EXPECT_EQ(folders.size() + disks.size(), 3);
        return;
    }
    const std::string root = tree.makeDir("grants");
    qvtest::openToEveryone(tree);
    ::chmod(root.c_str(), 0755);
    const std::string config = tree.makeDir("config");
    ::chmod(config.c_str(), 0777);
    const QString defaultsFile = QString::fromStdString(config + "/defaults.conf");
    auto grant = [](const std::string &path, QVBookmark::Kind kind) {
        const QByteArray data = QVBookmark::create(path, kind, nullptr);
        EXPECT_FALSE(data.isEmpty()) << path;
        return data;
    };
    QVariantMap folders, disks;
    // Stored under an unstandardized key: it comes back standardized.
    folders.insert(pathText(root + "/kept/"), grant(tree.makeDir("grants/kept"), QVBookmark::Kind::Folder));
    const std::string stale = tree.makeDir("grants/stale");
    folders.insert(pathText(stale), grant(stale, QVBookmark::Kind::Folder));
    ASSERT_EQ(std::rename(stale.c_str(), (stale + ".old").c_str()), 0);
    tree.makeDir("grants/stale");
    const std::string refused = tree.makeDir("grants/refused");
    folders.insert(pathText(refused), grant(refused, QVBookmark::Kind::Folder));
    ::chmod(refused.c_str(), 0700);

    std::string whyNot;
    auto kept = qvtest::ScopedMount::mountTmpfs(root + "/diskKept", "size=1m,mode=0755", whyNot);
    auto unmounted = qvtest::ScopedMount::mountTmpfs(root + "/diskUnmounted", "size=1m", whyNot);
    auto replaced = qvtest::ScopedMount::mountTmpfs(root + "/diskStale", "size=1m", whyNot);
    auto moved = qvtest::ScopedMount::mountTmpfs(root + "/diskMoved", "size=1m", whyNot);
    if (!kept || !unmounted || !replaced || !moved)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs: " << whyNot;
    for (const auto *mount : {kept.get(), unmounted.get(), replaced.get(), moved.get()})
        disks.insert(pathText(mount->path()), grant(mount->path(), QVBookmark::Kind::Disk));
    disks.insert(pathText(root + "/junk"), QByteArray("not a grant"));
    // Another file system over the first one (which stays mounted beneath,
    // so that the new one cannot be handed its device number).
    auto another = qvtest::ScopedMount::mountTmpfs(root + "/diskStale", "size=1m", whyNot);
    ASSERT_TRUE(another) << whyNot;
    const std::string movedTo = tree.makeDir("grants/diskMovedHere");
    ASSERT_EQ(::mount(moved->path().c_str(), movedTo.c_str(), nullptr, MS_MOVE, nullptr), 0);
    // Unmounted last, so no later mount takes its device number; the mount
    // point stays as an empty folder of the enclosing disk.
    unmounted.reset();
    {
        QVSettingsFile stored(defaultsFile);
        stored.setObject(folders, QLatin1String(QVFolderSecurityBookmarksKey));
        stored.setObject(disks, QLatin1String(QVVolumeSecurityBookmarksKey));
    }
    ::chmod(defaultsFile.toLocal8Bit().constData(), 0666);
    qvtest::expectPassesAsNobody({{"QV_TEST_ROOT", root}, {"QV_TEST_DEFAULTS", defaultsFile.toStdString()}});
    ::umount2(movedTo.c_str(), MNT_DETACH);
}

// The disk row's main button in each state: its title and what a click does.
TEST_F(OverviewTest, DiskButtonTitleAndActionFollowTheDiskState)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    qvtest::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.start());
    // Read on the probe threads, which may still run after this test.
    auto readable = std::make_shared<std::atomic<bool>>(true);
    Controller &overview = makeController();
    overview.setVolumeReader([readable](const std::string &path) {
        QVVolumeFigures figures = QVVolumeProbe::read(path);
        figures.readable = *readable;
        return figures;
    });
    overview.reloadVolumes();
    ASSERT_TRUE(waitForVolumeFigures(disk->path()));
    QVURLButton *button = overview.volumeButtonForPath(disk->path());

    // No result: "Scan" starts the scan; while it runs "Cancel" stops it.
    EXPECT_EQ(button->text(), QStringLiteral("Scan"));
    button->click();
    EXPECT_TRUE(overview.isScanningPath(disk->path()));
    EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
    // A result: "View" opens it.
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    button = overview.volumeButtonForPath(disk->path());
    EXPECT_EQ(button->text(), QStringLiteral("View"));
    button->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], overview.folderResultsByPath().at(disk->path()));
    EXPECT_EQ(overview.unlockPanel(), nullptr);

    // A disk this user cannot read: "Unlock" opens the Unlock Disk sheet,
    // with the disk shown in the file manager; a second request does nothing.
    *readable = false;
    overview.reloadVolumes();
    ASSERT_TRUE(spinUntil([&] {
        QVURLButton *b = overview.volumeButtonForPath(disk->path());
        return b && b->text() == QStringLiteral("Unlock");
    }));
    button = overview.volumeButtonForPath(disk->path());
    button->click();
    ASSERT_NE(overview.unlockPanel(), nullptr);
    EXPECT_EQ(overview.unlockPanel()->windowTitle(), QStringLiteral("Unlock Disk"));
    EXPECT_EQ(QVAttachedSheet(overview.view()->window()), overview.unlockPanel());
    QDialog *first = overview.unlockPanel();
    overview.beginUnlockForVolumeButton(button);
    EXPECT_EQ(overview.unlockPanel(), first);
    ASSERT_TRUE(spinUntil([&] { return !fileManager.calls().empty(); }));
    EXPECT_EQ(fileManager.calls()[0].method, QStringLiteral("ShowItems"));
    EXPECT_EQ(fileManager.calls()[0].uris, QStringList{QStringLiteral("file://") + pathText(disk->path())});
    auto *target = overview.unlockPanel()->findChild<QVVolumeUnlockDropView *>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->expectedVolumeURL(), disk->path());
    EXPECT_EQ(target->expectedVolumeName(), QStringLiteral("disk"));
    overview.cancelUnlock(nullptr);
    EXPECT_EQ(overview.unlockPanel(), nullptr);
    EXPECT_EQ(overview.unlockingVolumeButton(), nullptr);

    // Rescan from the row menu takes the same way.
    std::unique_ptr<QMenu> menu(overview.rowActionsMenu(button->actionMenuButton()));
    menuItem(menu.get(), QStringLiteral("Rescan"))->trigger();
    EXPECT_NE(overview.unlockPanel(), nullptr);
    EXPECT_FALSE(overview.isScanningPath(disk->path()));
    overview.cancelUnlock(nullptr);
}

// Items dropped onto the unlock target: one of another disk is refused with
// a beep and the panel stays; any item of the expected disk grants it, and
// the scan starts.
TEST_F(OverviewTest, DropOnTheUnlockTargetGrantsOnlyTheExpectedDisk)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    qvtest::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.start());
    Controller &overview = makeController();
    ASSERT_TRUE(waitForVolumeFigures(disk->path()));
    QVURLButton *button = overview.volumeButtonForPath(disk->path());

    // No unlock under way: a drop does nothing.
    overview.acceptDroppedVolumeURL(disk->path());
    EXPECT_TRUE(overview.unlockedVolumeURLs().empty());

    overview.beginUnlockForVolumeButton(button);
    QDialog *panel = overview.unlockPanel();
    ASSERT_NE(panel, nullptr);
    overview.acceptDroppedVolumeURL(tree.makeFile("elsewhere.txt", 10));
    dismissDifferentDiskAlert(waitForAlert(panel));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(overview.unlockPanel(), panel);
    EXPECT_TRUE(overview.unlockedVolumeURLs().empty());

    EXPECT_EQ(overview.folderResultsByPath().count(disk->path()), 0u);
    overview.acceptDroppedVolumeURL(disk->path() + "/data/f3");
    EXPECT_TRUE(spinUntil([&] { return overview.unlockPanel() == nullptr; }));
    EXPECT_EQ(overview.unlockedVolumeURLs().count(disk->path()), 1u);
    EXPECT_TRUE(defaults->dictionaryForKey(QLatin1String(QVVolumeSecurityBookmarksKey)).contains(pathText(disk->path())));
    // The grant is decided as events are handled, and the small disk's scan
    // may end within the same turn: its result shows it ran.
    EXPECT_TRUE(spinUntil([&] { return overview.folderResultsByPath().count(disk->path()) == 1; },
                          std::chrono::seconds(30)));
}

// An item dropped on the unlock target from a disk that never answers (a
// dead network mount) does not freeze the window: events are handled while
// its disk is asked, and once the time ran out it counts as another disk.
// The expected disk dropped next is still granted.
TEST_F(OverviewTest, AnItemFromADeadMountOnTheUnlockTargetDoesNotFreezeTheWindow)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    std::string whyNot;
    auto dead = qvtest::ScopedMount::mountUnansweredFuse(tree.pathOf("dead"), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    qvtest::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.start());
    Controller &overview = makeController();
    overview.setVolumeProbeTimeout(300);
    ASSERT_TRUE(waitForVolumeFigures(disk->path()));
    overview.beginUnlockForVolumeButton(overview.volumeButtonForPath(disk->path()));
    QDialog *panel = overview.unlockPanel();
    ASSERT_NE(panel, nullptr);

    overview.acceptDroppedVolumeURL(dead->path() + "/photos");
    bool eventsHandled = false;
    QTimer::singleShot(0, [&] { eventsHandled = true; });
    ASSERT_TRUE(spinUntil([&] { return eventsHandled; }, std::chrono::seconds(30)));
    dismissDifferentDiskAlert(waitForAlert(panel));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(overview.unlockPanel(), panel);
    EXPECT_TRUE(overview.unlockedVolumeURLs().empty());

    EXPECT_EQ(overview.folderResultsByPath().count(disk->path()), 0u);
    overview.acceptDroppedVolumeURL(disk->path());
    EXPECT_TRUE(spinUntil([&] { return overview.unlockPanel() == nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(overview.unlockedVolumeURLs().count(disk->path()), 1u);
    EXPECT_TRUE(spinUntil([&] { return overview.folderResultsByPath().count(disk->path()) == 1; },
                          std::chrono::seconds(30)));
    dead.reset();
}

// Grants asked of disks that never answer (dead network mounts) do not
// freeze the window: events are handled while the file system is asked,
// nothing is stored once the time ran out, and the user sees what a grant
// the system refused shows: the alert of the disk flows, and for a folder
// no grant (the folder itself is still listed). Each flow meets a dead
// mount of its own, so that each grant is really asked and times out.
TEST_F(OverviewTest, GrantsOnADeadMountDoNotFreezeTheWindow)
{
    std::string whyNot;
    auto unlocked = qvtest::ScopedMount::mountUnansweredFuse(tree.pathOf("unlocked"), whyNot);
    auto added = unlocked ? qvtest::ScopedMount::mountUnansweredFuse(tree.pathOf("added"), whyNot) : nullptr;
    auto folder = added ? qvtest::ScopedMount::mountUnansweredFuse(tree.pathOf("folder"), whyNot) : nullptr;
    if (!folder)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    qvtest::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.start());
    diskPaths = {unlocked->path()};
    Controller &overview = makeController();
    overview.setVolumeProbeTimeout(300);
    auto windowHandlesEvents = [] {
        bool handled = false;
        QTimer::singleShot(0, [&] { handled = true; });
        return spinUntil([&] { return handled; }, std::chrono::seconds(30));
    };
    const QString notGranted = QStringLiteral("the system did not grant access to this disk.");

    // Unlock Disk: the dead disk itself dropped on the target.
    ASSERT_TRUE(spinUntil([&] { return overview.volumeButtonForPath(unlocked->path()) != nullptr; }));
    overview.beginUnlockForVolumeButton(overview.volumeButtonForPath(unlocked->path()));
    QDialog *panel = overview.unlockPanel();
    ASSERT_NE(panel, nullptr);
    overview.acceptDroppedVolumeURL(unlocked->path());
    ASSERT_TRUE(windowHandlesEvents());
    QVAlert *alert = waitForAlert(panel);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Unable to Unlock Disk"));
    EXPECT_EQ(alert->informativeText(), notGranted);
    alert->buttons()[0]->click();
    EXPECT_EQ(overview.unlockPanel(), panel);
    overview.cancelUnlock(nullptr);

    // Add Hard Disk: a removed disk chosen again is granted without first
    // asking whether it is listed.
    overview.setURLRemovedFromOverview(added->path(), true);
    overview.completeAddingVolumeURL(added->path());
    ASSERT_TRUE(windowHandlesEvents());
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Unable to Add Hard Disk"));
    EXPECT_EQ(alert->informativeText(), notGranted);
    alert->buttons()[0]->click();
    EXPECT_TRUE(overview.isURLRemovedFromOverview(added->path()));

    EXPECT_TRUE(overview.unlockedVolumeURLs().empty());
    EXPECT_TRUE(defaults->dictionaryForKey(QLatin1String(QVVolumeSecurityBookmarksKey)).isEmpty());

    // A folder: a removed one chosen again is likewise granted at once.
    overview.setURLRemovedFromOverview(folder->path(), true);
    overview.addFolderUnlessAlreadyAdded(folder->path());
    ASSERT_TRUE(windowHandlesEvents());
    EXPECT_TRUE(spinUntil([&] { return overview.knownFolderPaths() == std::vector<std::string>{folder->path()}; },
                          std::chrono::seconds(30)));
    EXPECT_TRUE(overview.unlockedFolderURLs().empty());
    EXPECT_TRUE(defaults->dictionaryForKey(QLatin1String(QVFolderSecurityBookmarksKey)).isEmpty());
    EXPECT_EQ(beeps, 0);
}

// A disk whose top folder this user may not enter: its row offers Unlock,
// and the grant fails with the system's reason while the panel stays open.
// Adding it through Add Hard Disk fails the same way and stores nothing.
TEST_F(OverviewTest, AnUnreadableDiskCannotBeUnlockedAndSaysWhy)
{
    if (!qvtest::isNobodyChild()) {
        qvtest::openToEveryone(tree);
        std::string whyNot;
        auto closed = qvtest::ScopedMount::mountTmpfs(tree.pathOf("closed"), "size=1m,mode=0700", whyNot);
        if (!closed)
            QV_SKIP_WITHOUT_FACILITY() << "no tmpfs: " << whyNot;
        qvtest::expectPassesAsNobody({{"QV_TEST_DISK", closed->path()}, {"QV_TEST_OTHER", tree.path()}});
        return;
    }
    qvtest::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.start());
    const std::string closed = ::getenv("QV_TEST_DISK");
    diskPaths = {closed};
    Controller &overview = makeController();
    ASSERT_TRUE(spinUntil([&] {
        QVURLButton *b = overview.volumeButtonForPath(closed);
        return b && b->text() == QStringLiteral("Unlock");
    }));
    EXPECT_TRUE(overview.configurePermissionsButton()->isVisibleTo(overview.view()));
    overview.volumeButtonForPath(closed)->click();
    QDialog *panel = overview.unlockPanel();
    ASSERT_NE(panel, nullptr);
    overview.acceptDroppedVolumeURL(closed);
    QVAlert *alert = waitForAlert(panel);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Unable to Unlock Disk"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("the system did not activate access to this disk. (%1)").arg(QVErrnoDescription(EACCES)));
    alert->buttons()[0]->click();
    EXPECT_EQ(overview.unlockPanel(), panel);
    EXPECT_TRUE(overview.unlockedVolumeURLs().empty());
    EXPECT_TRUE(defaults->dictionaryForKey(QLatin1String(QVVolumeSecurityBookmarksKey)).isEmpty());
    overview.cancelUnlock(nullptr);

    // Removed, then chosen again in Add Hard Disk: refused, and still off.
    overview.setURLRemovedFromOverview(closed, true);
    overview.reloadVolumes();
    overview.completeAddingVolumeURL(closed);
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Unable to Add Hard Disk"));
    EXPECT_TRUE(alert->informativeText().contains(QVErrnoDescription(EACCES)));
    alert->buttons()[0]->click();
    EXPECT_TRUE(overview.isURLRemovedFromOverview(closed));
    EXPECT_TRUE(overview.volumeRows().empty());
}

// The first time the overview is shown it offers, once, to unlock the
// startup disk when this user cannot read it, as soon as that is known; with
// no row for "/" the first disk stands for it. A readable "/" is never
// offered, whatever other disks are listed. The launch runs as an
// unprivileged user, so that the unreadable disk is real.
TEST_F(OverviewTest, TheFirstShowingOffersToUnlockAnUnreadableStartupDiskOnce)
{
    if (!qvtest::isNobodyChild()) {
        qvtest::openToEveryone(tree);
        std::string whyNot;
        auto closed = qvtest::ScopedMount::mountTmpfs(tree.pathOf("closed"), "size=1m,mode=0700", whyNot);
        if (!closed)
            QV_SKIP_WITHOUT_FACILITY() << "no tmpfs: " << whyNot;
        qvtest::expectPassesAsNobody({{"QV_TEST_DISK", closed->path()}});
        return;
    }
    qvtest::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.start());
    const std::string closed = ::getenv("QV_TEST_DISK");
    const std::string open = tree.makeDir("open");
    diskPaths = {closed, open};
    Controller &overview = makeController();
    ASSERT_TRUE(spinUntil([&] { return overview.unlockPanel() != nullptr; }, std::chrono::seconds(30)));
    ASSERT_NE(overview.unlockingVolumeButton(), nullptr);
    EXPECT_EQ(overview.unlockingVolumeButton()->URL(), closed);
    overview.cancelUnlock(nullptr);
    overview.view()->hide();
    overview.view()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(overview.unlockPanel(), nullptr);

    controller.reset();
    diskPaths = {closed, "/"};
    Controller &again = makeController();
    ASSERT_TRUE(waitForVolumeFigures("/"));
    ASSERT_TRUE(spinUntil([&] { return again.volumeButtonForPath(closed)->text() == QStringLiteral("Unlock"); }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.unlockPanel(), nullptr);
    EXPECT_EQ(beeps, 0);
}

// Linux grants no Full Disk Access of its own, but the overview still
// honours an answer of "no": a readable disk then asks for it instead of
// opening the Unlock sheet, and Configure Permissions stays visible.
TEST_F(OverviewTest, WithoutFullDiskAccessTheDiskAsksForIt)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    bool granted = false;
    int openedSettings = 0;
    Controller &overview = makeController();
    overview.setFullDiskAccessProvider([&] { return granted; });
    overview.setOpenFullDiskAccessSettingsHandler([&] { ++openedSettings; });
    ASSERT_TRUE(waitForVolumeFigures(disk->path()));
    overview.updatePermissionButtonVisibility();
    EXPECT_TRUE(overview.configurePermissionsButton()->isVisibleTo(overview.view()));

    QVURLButton *button = overview.volumeButtonForPath(disk->path());
    overview.scanVolumeButton(button);
    EXPECT_EQ(overview.unlockPanel(), nullptr);
    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Full Disk Access is required"));
    EXPECT_EQ(alert->buttons()[0]->text(), QStringLiteral("Open Full Disk Access\u2026"));
    alert->buttons()[0]->click();
    EXPECT_EQ(openedSettings, 1);
    EXPECT_FALSE(overview.isScanningPath(disk->path()));

    granted = true;
    overview.updatePermissionButtonVisibility();
    EXPECT_FALSE(overview.configurePermissionsButton()->isVisibleTo(overview.view()));
}
