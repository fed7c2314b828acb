// The folder lists and the row menu: stars, "already added", Forget,
// Remove (with scans under way), and the file manager reached over a
// private session bus.

#include "QVFakeFileManager.h"
#include "QVOverviewFixture.h"

#include "overview/QVActionMenuButton.h"
#include "overview/QVFavoriteButton.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "platform/gui/QVAlert.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSystem.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <optional>

#include <unistd.h>

using qvtest::OverviewTest;
using qvtest::spinUntil;
using Controller = QVOverviewViewController;

namespace {

QStringList menuTitles(QMenu *menu)
{
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-")
                                            : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return titles;
}

QAction *menuItem(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

QStringList texts(const std::vector<std::string> &paths)
{
    QStringList list;
    for (const std::string &path : paths)
        list.append(QString::fromStdString(path));
    return list;
}

} // namespace

class RowActionsTest : public OverviewTest {
protected:
    QVActionMenuButton *actionsOf(const std::string &path) const
    {
        if (QVURLButton *disk = controller->volumeButtonForPath(path))
            return disk->actionMenuButton();
        QVResultButton *folder = folderButton(path);
        return folder ? folder->actionMenuButton() : nullptr;
    }

    // Runs the row menu item `title` of the row of `path`.
    void choose(const std::string &path, const QString &title)
    {
        QVActionMenuButton *actions = actionsOf(path);
        ASSERT_NE(actions, nullptr) << path;
        std::unique_ptr<QMenu> menu(controller->rowActionsMenu(actions));
        QAction *item = menuItem(menu.get(), title);
        ASSERT_NE(item, nullptr) << title.toStdString();
        item->trigger();
    }

    std::vector<std::string> folderRowPaths() const
    {
        std::vector<std::string> paths;
        for (const QPointer<QVOverviewRowView> &row : controller->folderRows())
            if (auto *button = row ? qobject_cast<QVResultButton *>(row->primaryButton()) : nullptr)
                paths.push_back(button->URL());
        return paths;
    }

    // The answer to "already added?", with the event loop running until it comes.
    static bool alreadyAdded(Controller &overview, const std::string &path)
    {
        std::optional<bool> answer;
        overview.isFolderURLAlreadyAdded(path, [&](bool added) { answer = added; });
        EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(30))) << path;
        return answer.value_or(false);
    }
};

TEST_F(RowActionsTest, RowMenusListTheirItemsInOrderWithTheirStates)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    const std::string folder = tree.makeDir("Projects");
    Controller &overview = makeController();
    overview.rememberFolderURL(folder);
    overview.refreshCachedRow();

    std::unique_ptr<QMenu> menu(overview.rowActionsMenu(actionsOf(folder)));
    EXPECT_EQ(menuTitles(menu.get()),
              QStringList({"Rescan", "-", "Star \u201CProjects\u201D", "Show in File Manager", "Get Info", "-",
                           "Forget Scan Result (off)", "Remove"}));
    overview.setURLFavorite(folder, true);
    menu.reset(overview.rowActionsMenu(actionsOf(folder)));
    EXPECT_EQ(menuItem(menu.get(), QStringLiteral("Unstar \u201CProjects\u201D"))->isEnabled(), true);

    // A disk row has no star; while it is scanned Rescan is off, and with a
    // result Forget is on.
    overview.scanURL(disk->path(), overview.volumeButtonForPath(disk->path()));
    menu.reset(overview.rowActionsMenu(actionsOf(disk->path())));
    EXPECT_EQ(menuTitles(menu.get()), QStringList({"Rescan (off)", "-", "Show in File Manager", "Get Info", "-",
                                                   "Forget Scan Result (off)", "Remove"}));
    // Rescan while scanning does nothing.
    menuItem(menu.get(), QStringLiteral("Rescan"))->trigger();
    EXPECT_EQ(overview.runningScanCount(), 1u);
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    EXPECT_EQ(begins, 1);
    menu.reset(overview.rowActionsMenu(actionsOf(disk->path())));
    EXPECT_TRUE(menuItem(menu.get(), QStringLiteral("Rescan"))->isEnabled());
    EXPECT_TRUE(menuItem(menu.get(), QStringLiteral("Forget Scan Result"))->isEnabled());
}

// A folder's name shows in its row menu as it is written: an "&" in it is
// text, never a mnemonic that swallows it.
TEST_F(RowActionsTest, AnAmpersandInAFolderNameShowsInItsRowMenu)
{
    const std::string folder = tree.makeDir("Tom & Jerry");
    Controller &overview = makeController();
    overview.rememberFolderURL(folder);
    overview.refreshCachedRow();
    std::unique_ptr<QMenu> menu(overview.rowActionsMenu(actionsOf(folder)));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu.get());
    ASSERT_NE(accessible, nullptr);
    QStringList shown;
    for (int i = 0; i < accessible->childCount(); ++i)
        shown.append(accessible->child(i)->text(QAccessible::Name));
    EXPECT_TRUE(shown.contains(QStringLiteral("Star \u201CTom & Jerry\u201D"))) << shown.join(" | ").toStdString();
}

// Starred folders come first, in the order they were starred; a path is
// never stored twice, whatever spelling it was starred under.
TEST_F(RowActionsTest, StarsKeepTheirOrderAndEachPathOnce)
{
    const std::string a = tree.makeDir("a"), b = tree.makeDir("b"), c = tree.makeDir("c");
    Controller &overview = makeController();
    for (const std::string &folder : {a, b, c})
        overview.rememberFolderURL(folder);
    overview.refreshCachedRow();
    EXPECT_EQ(folderRowPaths(), (std::vector<std::string>{a, b, c}));

    overview.toggleFavoriteButton(folderRow(c)->findChild<QVFavoriteButton *>());
    choose(b, QStringLiteral("Star \u201Cb\u201D"));
    overview.setURLFavorite(c + "/./", true);
    EXPECT_EQ(overview.favoriteFolderPaths(), (std::vector<std::string>{c, b}));
    EXPECT_EQ(defaults->stringArrayForKey(QString::fromLatin1(QVFavoriteFolderPathsKey)), texts({c, b}));
    EXPECT_EQ(folderRowPaths(), (std::vector<std::string>{c, b, a}));
    EXPECT_EQ(folderRow(c)->findChild<QVFavoriteButton *>()->accessibleName(), QStringLiteral("Unstar folder"));

    choose(c, QStringLiteral("Unstar \u201Cc\u201D"));
    EXPECT_EQ(overview.favoriteFolderPaths(), (std::vector<std::string>{b}));
    EXPECT_EQ(folderRowPaths(), (std::vector<std::string>{b, a, c}));

    // Duplicates and junk stored by hand are read once, standardized.
    defaults->setObject(QVariantList{QString::fromStdString(a + "/"), 3, QString::fromStdString(a), QString()},
                        QString::fromLatin1(QVFavoriteFolderPathsKey));
    EXPECT_EQ(overview.favoriteFolderPaths(), (std::vector<std::string>{a}));
}

// Each time the application becomes active the rows are brought up to date
// in place: the star that had the keyboard focus keeps it, so a Space
// pressed just then stars its folder; the starred row moves to the top with
// its controls, and Tab still walks the rows as they are shown.
TEST_F(RowActionsTest, AKeyPressedAsTheApplicationBecomesActiveReachesTheFocusedStar)
{
    const std::string a = tree.makeDir("a"), b = tree.makeDir("b");
    Controller &overview = makeController();
    for (const std::string &folder : {a, b})
        overview.rememberFolderURL(folder);
    overview.refreshCachedRow();
    QWidget *window = overview.view()->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QPointer<QVFavoriteButton> star = folderRow(b)->findChild<QVFavoriteButton *>();
    star->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), star.data());

    overview.refreshAccessState();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Delivered as the window system delivers it: to the window's focus.
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(overview.favoriteFolderPaths(), std::vector<std::string>{b}) << "the press was lost";
    ASSERT_FALSE(star.isNull()) << "the focused star was replaced";
    EXPECT_EQ(QApplication::focusWidget(), star.data());
    EXPECT_EQ(star->accessibleName(), QStringLiteral("Unstar folder"));
    EXPECT_EQ(folderRowPaths(), (std::vector<std::string>{b, a}));
    EXPECT_EQ(folderRow(b)->findChild<QVFavoriteButton *>(), star.data());

    // Tab from the moved star: its row's buttons, then the row below.
    const std::vector<QWidget *> stops = {folderButton(b), actionsOf(b), folderRow(a)->findChild<QVFavoriteButton *>(),
                                          folderButton(a)};
    for (QWidget *expected : stops) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
}

// A folder whose name is not UTF-8 keeps its bytes in every stored list and
// in its grant: added, starred, unstarred and removed, it is the one row it
// is, also after each relaunch, and never the folder whose UTF-8 name reads
// the same on screen.
TEST_F(RowActionsTest, AFolderNamedWithBytesThatAreNotUTF8KeepsItsRowAcrossRelaunches)
{
    const std::string folder = tree.makeDir("caf\xe9");
    const std::string lookalike = tree.makeDir("caf\xef\xbf\xbd");
    const auto relaunch = [this] {
        controller.reset();
        defaults = std::make_unique<QVSettingsFile>(QString::fromStdString(tree.pathOf("defaults.conf")));
        Controller &overview = makeController();
        EXPECT_TRUE(spinUntil([&] { return !overview.isRestoringGrants(); }));
        return &overview;
    };
    const auto menuItemStartingWith = [this](const std::string &path, const QString &start) {
        std::unique_ptr<QMenu> menu(controller->rowActionsMenu(actionsOf(path)));
        for (QAction *action : menu->actions())
            if (action->text().startsWith(start))
                return action->text();
        return QString();
    };
    Controller *overview = &makeController();
    overview->addFolderUnlessAlreadyAdded(folder);
    ASSERT_TRUE(spinUntil([&] { return overview->knownFolderPaths().size() == 1; }));
    overview->rememberFolderURL(lookalike);
    overview->refreshCachedRow();
    EXPECT_EQ(overview->unlockedFolderURLs().count(folder), 1u);

    overview = relaunch();
    EXPECT_EQ(folderRowPaths(), (std::vector<std::string>{folder, lookalike}));
    EXPECT_EQ(overview->unlockedFolderURLs().count(folder), 1u) << "the grant did not survive the relaunch";

    choose(folder, menuItemStartingWith(folder, QStringLiteral("Star ")));
    EXPECT_EQ(overview->favoriteFolderPaths(), std::vector<std::string>{folder});
    EXPECT_EQ(folderRowPaths(), (std::vector<std::string>{folder, lookalike}));
    overview = relaunch();
    EXPECT_EQ(overview->favoriteFolderPaths(), std::vector<std::string>{folder});
    EXPECT_EQ(folderRowPaths(), (std::vector<std::string>{folder, lookalike}));
    EXPECT_EQ(folderRow(folder)->findChild<QVFavoriteButton *>()->accessibleName(), QStringLiteral("Unstar folder"));
    EXPECT_EQ(folderRow(lookalike)->findChild<QVFavoriteButton *>()->accessibleName(), QStringLiteral("Star folder"));

    choose(folder, menuItemStartingWith(folder, QStringLiteral("Unstar ")));
    EXPECT_TRUE(overview->favoriteFolderPaths().empty());
    overview = relaunch();
    EXPECT_TRUE(overview->favoriteFolderPaths().empty());
    EXPECT_EQ(folderRowPaths(), (std::vector<std::string>{folder, lookalike}));

    choose(folder, QStringLiteral("Remove"));
    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    alert->buttons()[0]->click();
    EXPECT_EQ(folderRowPaths(), std::vector<std::string>{lookalike});
    EXPECT_EQ(overview->removedOverviewPaths(), std::vector<std::string>{folder});
    overview = relaunch();
    EXPECT_EQ(folderRowPaths(), std::vector<std::string>{lookalike});
    EXPECT_TRUE(overview->isURLRemovedFromOverview(folder));
    EXPECT_FALSE(overview->isURLRemovedFromOverview(lookalike));
}

// A folder reached through a symbolic link or another spelling of its path
// is the folder already listed; a removed folder may be added again.
TEST_F(RowActionsTest, AnotherWayToTheSameFolderCountsAsAlreadyAdded)
{
    const std::string folder = tree.makeDir("photos/2024");
    const std::string link = tree.pathOf("shortcut");
    ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
    Controller &overview = makeController();
    overview.rememberFolderURL(folder);
    for (const std::string &spelling : {folder, folder + "/", tree.pathOf("photos/./2024"),
                                        tree.pathOf("photos/2024/../2024"), link, link + "/"}) {
        SCOPED_TRACE(spelling);
        EXPECT_TRUE(alreadyAdded(overview, spelling));
    }
    EXPECT_FALSE(alreadyAdded(overview, tree.pathOf("photos")));
    EXPECT_FALSE(alreadyAdded(overview, tree.pathOf("missing")));

    // Dropped by way of a linked folder above it (a link itself is no
    // folder to drop).
    const std::string linkedParent = tree.pathOf("album");
    ASSERT_EQ(::symlink(tree.pathOf("photos").c_str(), linkedParent.c_str()), 0);
    overview.refreshCachedRow();
    overview.scanDroppedURL(linkedParent + "/2024");
    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("\u201C2024\u201D is already added"));
    alert->buttons()[0]->click();
    const int beepsBefore = beeps;
    overview.scanDroppedURL(link);
    EXPECT_TRUE(spinUntil([&] { return beeps == beepsBefore + 1; }));
    EXPECT_EQ(overview.knownFolderPaths().size(), 1u);

    choose(folder, QStringLiteral("Remove"));
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    alert->buttons()[0]->click();
    EXPECT_TRUE(overview.isURLRemovedFromOverview(folder));
    EXPECT_FALSE(alreadyAdded(overview, link));
    overview.scanDroppedURL(folder);
    EXPECT_TRUE(spinUntil([&] { return !overview.isURLRemovedFromOverview(folder); }));
    EXPECT_EQ(overview.knownFolderPaths(), (std::vector<std::string>{folder}));
    EXPECT_NE(folderRow(folder), nullptr);
}

// A listed folder on a disk that never answers (a dead network mount)
// neither freezes the window nor keeps another folder out: the window
// handles events while the disks are asked, and the new folder is added
// once the dead one's time ran out. The same spelling of the dead folder
// still counts as added, without asking its disk.
TEST_F(RowActionsTest, AListedFolderOnADeadMountDoesNotHoldUpAddingAnother)
{
    std::string whyNot;
    auto dead = qvtest::ScopedMount::mountUnansweredFuse(tree.pathOf("dead"), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string folder = tree.makeDir("music");
    Controller &overview = makeController();
    overview.setVolumeProbeTimeout(300);
    overview.rememberFolderURL(dead->path());

    overview.scanDroppedURL(folder);
    bool eventsHandled = false;
    QTimer::singleShot(0, [&] { eventsHandled = true; });
    ASSERT_TRUE(spinUntil([&] { return eventsHandled; }, std::chrono::seconds(30)));
    EXPECT_TRUE(spinUntil([&] { return overview.knownFolderPaths().size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(overview.knownFolderPaths(), (std::vector<std::string>{dead->path(), folder}));

    EXPECT_TRUE(alreadyAdded(overview, dead->path() + "/"));
    dead.reset();
}

// The row actions button, which shows only a drawn chevron, stands level
// with its row's main button and as tall, on disk and folder rows alike.
TEST_F(RowActionsTest, TheActionsButtonIsLevelWithItsRowsMainButton)
{
    const std::string folder = tree.makeDir("docs");
    Controller &overview = makeController();
    overview.rememberFolderURL(folder);
    overview.refreshCachedRow();
    std::vector<std::string> rows = {folder};
    if (disk)
        rows.push_back(disk->path());
    for (const std::string &path : rows) {
        QVActionMenuButton *actions = actionsOf(path);
        ASSERT_NE(actions, nullptr) << path;
        ASSERT_NE(actions->primaryButton(), nullptr) << path;
        QWidget *main = actions->primaryButton();
        ASSERT_TRUE(spinUntil([&] { return actions->isVisible() && main->isVisible(); })) << path;
        const QRect mainFrame(main->mapTo(overview.view(), QPoint()), main->size());
        const QRect actionsFrame(actions->mapTo(overview.view(), QPoint()), actions->size());
        EXPECT_EQ(actionsFrame.top(), mainFrame.top()) << path;
        EXPECT_EQ(actionsFrame.height(), mainFrame.height()) << path;
    }
}

TEST_F(RowActionsTest, ForgetHandsTheRowsResultOverAndDropsIt)
{
    const std::string folder = tree.makeDir("docs");
    makeFiles(folder, 3, 1000);
    std::vector<QVScanNodePtr> forgotten;
    Controller &overview = makeController();
    overview.setForgetResultHandler([&](QVScanNodePtr root) { forgotten.push_back(root); });
    overview.scanURL(folder);
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    const QVScanNodePtr result = overview.folderResultsByPath().at(folder);
    EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("View"));

    choose(folder, QStringLiteral("Forget Scan Result"));
    ASSERT_EQ(forgotten.size(), 1u);
    EXPECT_EQ(forgotten[0], result);
    // The application asks the user first: nothing changes until it answers.
    EXPECT_EQ(overview.folderResultsByPath().count(folder), 1u);

    overview.forgetCachedScanRoot(result);
    EXPECT_EQ(overview.folderResultsByPath().count(folder), 0u);
    EXPECT_EQ(overview.cachedRoot(), nullptr);
    EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("Scan"));
    EXPECT_EQ(overview.knownFolderPaths(), (std::vector<std::string>{folder}));
}

// Remove asks first and says that saved scans are deleted. Cancel, and a
// removal whose saved scans cannot all be deleted, change nothing; a
// removal that works takes the location off every list, also after a
// relaunch.
TEST_F(RowActionsTest, RemoveChangesNothingUntilTheSavedScansAreGone)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    const std::string folder = tree.makeDir("Music");
    std::vector<std::string> asked;
    std::optional<QVError> answer = QVError{QStringLiteral("test"), 5, QStringLiteral("The disk is read-only.")};
    Controller &overview = makeController();
    overview.setRemoveScansForURLHandler([&](const std::string &location, Controller::RemoveScansCompletion done) {
        asked.push_back(location);
        done(answer);
    });
    overview.rememberFolderURL(folder);
    overview.setURLFavorite(folder, true);
    overview.scanURL(folder);
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    const QVScanNodePtr result = overview.folderResultsByPath().at(folder);

    choose(folder, QStringLiteral("Remove"));
    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Are you sure you want to remove Music?"));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("saved scan"))) << alert->informativeText().toStdString();
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("deleted")));
    alert->buttons()[1]->click();
    EXPECT_TRUE(asked.empty());

    choose(folder, QStringLiteral("Remove"));
    waitForAlert()->buttons()[0]->click();
    ASSERT_EQ(asked, std::vector<std::string>{folder});
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Unable to Remove Music"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The disk is read-only."));
    alert->buttons()[0]->click();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "after Cancel and a failed Remove" : "after a successful one");
        const bool removed = pass == 1;
        EXPECT_EQ(overview.isURLRemovedFromOverview(folder), removed);
        EXPECT_EQ(overview.knownFolderPaths().empty(), removed);
        EXPECT_EQ(overview.favoriteFolderPaths().empty(), removed);
        EXPECT_EQ(overview.folderResultsByPath().count(folder), removed ? 0u : 1u);
        EXPECT_EQ(folderRow(folder) == nullptr, removed);
        EXPECT_EQ(overview.cachedRoot() == result, !removed);
        if (pass == 0) {
            answer.reset();
            choose(folder, QStringLiteral("Remove"));
            waitForAlert()->buttons()[0]->click();
        }
    }

    // A disk leaves the list and stays off after the overview is made anew.
    choose(disk->path(), QStringLiteral("Remove"));
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Are you sure you want to remove disk?"));
    alert->buttons()[0]->click();
    EXPECT_EQ(overview.volumeButtonForPath(disk->path()), nullptr);
    controller.reset();
    Controller &relaunched = makeController();
    EXPECT_TRUE(relaunched.volumeRows().empty());
    EXPECT_TRUE(relaunched.folderRows().empty());
}

// Rows may be brought up to date or built anew (the disks listed again)
// while a row's menu or its Remove question is still up: what the user
// then chooses acts on the row's location all the same.
TEST_F(RowActionsTest, MenuChoicesAndRemoveActOnTheLocationAfterTheRowsAreRebuilt)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    const std::string folder = tree.makeDir("Archive");
    makeFiles(folder, 3, 100);
    Controller &overview = makeController();
    ASSERT_TRUE(waitForVolumeFigures(disk->path()));
    overview.rememberFolderURL(folder);
    overview.refreshCachedRow();

    std::unique_ptr<QMenu> folderMenu(overview.rowActionsMenu(actionsOf(folder)));
    std::unique_ptr<QMenu> diskMenu(overview.rowActionsMenu(actionsOf(disk->path())));
    overview.refreshAccessState();
    overview.reloadVolumes();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    menuItem(folderMenu.get(), QStringLiteral("Star \u201CArchive\u201D"))->trigger();
    EXPECT_EQ(overview.favoriteFolderPaths(), std::vector<std::string>{folder});
    menuItem(folderMenu.get(), QStringLiteral("Rescan"))->trigger();
    EXPECT_TRUE(overview.isScanningPath(folder));
    menuItem(diskMenu.get(), QStringLiteral("Rescan"))->trigger();
    EXPECT_TRUE(overview.isScanningPath(disk->path()));
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));

    choose(folder, QStringLiteral("Remove"));
    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    overview.refreshAccessState();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    alert->buttons()[0]->click();
    EXPECT_TRUE(overview.isURLRemovedFromOverview(folder));
    EXPECT_EQ(folderRow(folder), nullptr);
}

// Removing a location while its scan runs stops the scan, and a result
// that was already on its way is neither shown nor handed on to be saved.
TEST_F(RowActionsTest, RemoveDropsTheResultOfAScanUnderWay)
{
    const std::string folder = tree.makeDir("busy");
    makeFiles(folder, 20, 100);
    Controller::RemoveScansCompletion pending;
    Controller &overview = makeController();
    overview.setRemoveScansForURLHandler([&](const std::string &, Controller::RemoveScansCompletion done) {
        pending = std::move(done);
    });
    overview.rememberFolderURL(folder);
    overview.refreshCachedRow();
    overview.scanURL(folder);
    // The walk ends and posts its result, which the main thread has not
    // taken yet when the user confirms.
    QVUserInitiatedPool()->waitForDone();
    choose(folder, QStringLiteral("Remove"));
    waitForAlert()->buttons()[0]->click();
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(overview.folderResultsByPath().count(folder), 0u);
    EXPECT_EQ(overview.cachedRoot(), nullptr);
    // The saved scans are deleted only now: nothing of this scan can follow.
    ASSERT_TRUE(pending);
    pending(std::nullopt);
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(folderRow(folder), nullptr);
    EXPECT_EQ(ends, std::vector<bool>{false});
}

// Get Info and Show in File Manager reach the file manager over D-Bus
// without waiting for it; every byte of the path arrives, and a refusal or
// a missing file manager is told to the user.
TEST_F(RowActionsTest, FileManagerCallsCarryThePathBytesAndReportFailures)
{
    const std::string name = std::string("it's \"q\" \\ back slash\nline \xff\xfe end");
    const std::string folder = tree.makeDir(name);
    Controller &overview = makeController();
    overview.rememberFolderURL(folder);
    overview.refreshCachedRow();

    // No file manager on the bus yet: the user is told so in words of the
    // desktop, not of the bus, and gets the item's folder where something
    // can open it.
    const QString missing = QStringLiteral("No file manager that can show item properties is installed.");
    std::optional<qvtest::FileURLOpener> opener(std::in_place);
    choose(folder, QStringLiteral("Get Info"));
    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Unable to Show Info"));
    EXPECT_EQ(alert->informativeText(), missing + QStringLiteral(" The item's folder was opened instead."));
    alert->buttons()[0]->click();
    ASSERT_EQ(opener->opened().size(), 1u);
    EXPECT_EQ(opener->opened()[0].toString(QUrl::FullyEncoded), QStringLiteral("file://") + QString::fromLatin1(QVToByteArray(tree.path()).toPercentEncoding("/")));
    opener.reset();

    qvtest::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.start());
    choose(folder, QStringLiteral("Get Info"));
    // The call has gone out but the window did not wait for the answer.
    EXPECT_TRUE(fileManager.calls().empty());
    choose(folder, QStringLiteral("Show in File Manager"));
    ASSERT_TRUE(spinUntil([&] { return fileManager.calls().size() == 2; }));
    const QString uri = QStringLiteral("file://") + QString::fromLatin1(QVToByteArray(folder).toPercentEncoding("/"));
    EXPECT_EQ(fileManager.calls()[0].method, QStringLiteral("ShowItemProperties"));
    EXPECT_EQ(fileManager.calls()[0].uris, QStringList{uri});
    EXPECT_EQ(fileManager.calls()[1].method, QStringLiteral("ShowItems"));
    EXPECT_EQ(fileManager.calls()[1].uris, QStringList{uri});
    EXPECT_TRUE(uri.contains(QStringLiteral("%22q%22%20%5C%20back%20slash%0Aline%20%FF%FE")));
    EXPECT_EQ(QVFromByteArray(QByteArray::fromPercentEncoding(uri.mid(7).toLatin1())), folder);
    EXPECT_EQ(waitForAlert(), nullptr) << "no alert after a call that worked";

    fileManager.refuseWith(QStringLiteral("The item has no properties window."));
    choose(folder, QStringLiteral("Get Info"));
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Unable to Show Info"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The item has no properties window."));
    alert->buttons()[0]->click();
}
