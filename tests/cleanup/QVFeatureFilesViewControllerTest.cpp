// The file-finder sheet on a real window: its rows, their selection, the
// hand-over to the Delete Queue, duplicate groups in a nested sheet, name
// search as the user types, errors of the saved scan, preview and closing.

#include "cleanup/QVFeatureFilesViewController.h"

#include "QVCleanupTestSupport.h"
#include "appearance/QVSpinner.h"
#include "cleanup/QVFeatureFilesModel.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVPreviewPanel.h"
#include "platform/gui/QVSheet.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVAccessibleLabels.h"
#include "support/QVTestSupport.h"
#include "widgets/QVKeyTableView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using namespace cleanup_test;
using Mode = QVFeatureFilesMode;

// Fixture that shows each controller as a sheet on a real host window and counts the beeps and
// closes the tests compare against. TearDown undoes SetUp's global changes, so one test's locale,
// beep handler or late background work does not reach the next.
class FeatureFilesSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The status texts compared below are formatted through the default locale, so it is fixed
        // here and restored in TearDown.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Refusals are checked by counting beeps; the handler captures `this`, which is why
        // TearDown clears it first.
        QVSetBeepHandler([this] { ++beeps; });
        // The sheet needs a shown parent window to attach to.
        host.resize(1000, 760);
        host.show();
    }
    void TearDown() override
    {
        QVSetBeepHandler({});
        // `sheet` is a QPointer, so it is null here if the window was already deleted, and then
        // ending it is skipped.
        if (sheet)
            sheet->endSheet();
        // The controller goes before the window its view was placed in.
        finder.reset();
        // Deleting a null pointer does nothing, so this also holds when the sheet is already gone.
        delete sheet.data();
        // Searches and list gathering run in the background; waiting and then delivering their
        // queued events lets no late answer arrive during the next test.
        QVWaitForBackgroundWork();
        QCoreApplication::processEvents();
        QLocale::setDefault(QLocale::system());
    }

    // Shows `controller` as a sheet on the host window, as the browser
    // does, and waits until its list is gathered.
    QVFeatureFilesViewController &show(std::unique_ptr<QVFeatureFilesViewController> controller)
    {
        // Each call replaces the controller held. The looping tests close the previous sheet
        // before calling again.
        finder = std::move(controller);
        sheet = new QVSheetWindow(QStringLiteral("Finder"), QSize(720, 520));
        sheet->setContentView(finder->view());
        // The close handler may run after the window is deleted, so it only ends the sheet while
        // the weak pointer still holds it.
        QPointer<QVSheetWindow> weak(sheet);
        // `closes` counts closes of the finder's own sheet. The duplicate-group test expects it to
        // stay 0 when only the nested sheet closes.
        finder->setCloseHandler([this, weak] {
            ++closes;
            if (weak)
                weak->endSheet();
        });
        // Dismissing the sheet, as Escape does in the last test, goes through the controller's
        // close, so the close handler above runs and counts it.
        sheet->setDismissHandler([this] { finder->close(nullptr); });
        QVBeginSheet(sheet, &host);
        // The list is gathered in the background while the spinner animates. Pumping events until
        // it stops means the rows are in place when the test reads them, and a timeout fails the
        // test without stopping it.
        EXPECT_TRUE(qvtest::spinUntil([this] { return !finder->progress()->isAnimating(); }));
        return *finder;
    }

    // Controller over a scanned root in the given mode, with an empty list as the third argument.
    // The Delete Queue search test passes its queued paths there instead.
    QVFeatureFilesViewController &showMode(Mode mode, const QVScanNodePtr &root)
    {
        return show(std::make_unique<QVFeatureFilesViewController>(root, mode, std::vector<std::string>()));
    }

    // The selection is cleared first, so only the listed rows end up selected. Whole rows are
    // selected through their first cell, and the order given does not decide the order the rows
    // are handed on.
    void selectRows(std::initializer_list<int> rows)
    {
        QItemSelectionModel *selection = finder->tableView()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(finder->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QString status() const { return finder->statusLabel()->text(); }

    QWidget host;
    std::unique_ptr<QVFeatureFilesViewController> finder;
    QPointer<QVSheetWindow> sheet;
    int beeps = 0;
    int closes = 0;
};

// Sizes fall by one with each index, so no two files are equal in size and file0 is the largest.
QVScanNodeList manyFiles(size_t count)
{
    QVScanNodeList files;
    for (size_t i = 0; i < count; ++i)
        files.push_back(sized("/data/file" + std::to_string(i), 1000000 - i));
    return files;
}

// Of the four files, the zero-byte one is dropped and the rest are ordered by size, largest first:
// a (900), then b and c (500 each). The heading is the given title followed by " Files". No
// spinner shows for a preset list, and its limit is 1000 rows.
TEST_F(FeatureFilesSheetTest, APresetListShowsAtOnceWithoutItsEmptyFiles)
{
    QVScanNodeList files = {sized("/v/b.mov", 500), sized("/v/empty.mov", 0), sized("/v/a.mov", 900),
                            sized("/v/c.mov", 500)};
    QVFeatureFilesViewController &f =
        show(QVFeatureFilesViewController::withFiles(files, QStringLiteral("Videos"), sized("/v", 1900, true)));
    EXPECT_EQ(f.headingLabel()->text(), QStringLiteral("Videos Files"));
    EXPECT_EQ(pathsOf(f.results()), (std::vector<std::string>{"/v/a.mov", "/v/b.mov", "/v/c.mov"}));
    EXPECT_FALSE(f.progress()->isVisible());
    EXPECT_EQ(status(), QStringLiteral("3 files"));
    EXPECT_EQ(f.resultLimit(), 1000u);
}

// Refreshing rebuilds the rows, which clears the selection and hides the move button with it.
TEST_F(FeatureFilesSheetTest, EveryRebuildOfTheRowsClearsTheSelection)
{
    QVFeatureFilesViewController &f = show(QVFeatureFilesViewController::withFiles(manyFiles(20), std::nullopt, nullptr));
    selectRows({2, 3});
    ASSERT_EQ(f.selectedResultNodes().size(), 2u);
    EXPECT_TRUE(f.moveButton()->isVisible());
    f.refreshResults();
    EXPECT_TRUE(f.selectedResultNodes().empty());
    EXPECT_FALSE(f.tableView()->selectionModel()->hasSelection());
    EXPECT_FALSE(f.moveButton()->isVisible());
    // The button sends nothing afterwards.
    int handed = 0;
    f.setMoveHandler([&handed](const QVScanNodeList &nodes, QVMoveAccepted done) {
        handed += int(nodes.size());
        done(nodes);
    });
    // With nothing selected, the handler is never called, so `handed` stays 0 and all 20 rows
    // remain.
    f.moveSelectedFiles(nullptr);
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(f.results().size(), 20u);
}

TEST_F(FeatureFilesSheetTest, AddingToTheDeleteQueueRemovesOnlyTheRowsTheQueueAccepted)
{
    const QVScanNodeList files = manyFiles(650);
    QVFeatureFilesViewController &f = show(QVFeatureFilesViewController::withFiles(files, std::nullopt, nullptr));
    // A preset list's limit is 1000, so all 650 rows show.
    ASSERT_EQ(f.results().size(), 650u);
    // A big-files list of 650 shows 500; adding 3 of them leaves 497 rows
    // and no "Top": the list is not refilled.
    f.refreshResults();
    // Copy of the rows as shown, taken before the move changes `results()`.
    const QVScanNodeList shown = f.results();

    QVScanNodeList handed;
    f.setMoveHandler([&handed](const QVScanNodeList &nodes, QVMoveAccepted done) {
        handed = nodes;
        // The queue refuses the second.
        done(QVScanNodeList{nodes[0], nodes[2]});
    });
    selectRows({5, 1, 9});
    QTest::keyClick(f.tableView(), Qt::Key_Return);
    f.moveButton()->click();
    // The rows are handed in row order, not in the order {5, 1, 9} they were selected.
    EXPECT_EQ(handed, (QVScanNodeList{shown[1], shown[5], shown[9]}));
    EXPECT_EQ(f.results().size(), 648u);
    EXPECT_NE(std::find(f.results().begin(), f.results().end(), shown[5]), f.results().end());
    EXPECT_EQ(std::find(f.results().begin(), f.results().end(), shown[1]), f.results().end());
    // Accepted files leave the full list as well as the rows shown.
    EXPECT_EQ(f.allFiles().size(), 648u);
    EXPECT_FALSE(f.moveButton()->isVisible());
    // The count carries no "Top", since the list was never cut.
    EXPECT_EQ(status(), QStringLiteral("648 files"));
}

TEST_F(FeatureFilesSheetTest, ThreeOfFiveHundredRowsLeaveFourHundredNinetySeven)
{
    qvtest::TempTree tree;
    std::vector<TreeFile> list;
    for (int i = 0; i < 650; ++i)
        list.push_back({"f" + std::to_string(i), uint64_t(1000000 - i)});
    // Big-files mode caps the list at 500 rows, and the status says "Top" while the cap has cut
    // it.
    QVFeatureFilesViewController &f = showMode(Mode::BigFiles, buildTree(tree.path(), list));
    ASSERT_EQ(f.results().size(), 500u);
    EXPECT_EQ(status(), QStringLiteral("Top 500 files"));
    selectRows({0, 1, 2});
    f.moveSelectedFiles(nullptr); // without a handler the rows just leave
    EXPECT_EQ(f.results().size(), 497u);
    // Three rows left, and none are refilled from the other 150, so the line counts the 497 that
    // remain and drops "Top".
    EXPECT_EQ(status(), QStringLiteral("497 files"));
}

// A duplicate group opens in a nested sheet; what the user queues from it
// leaves both lists, and a file left without a twin leaves the main list.
TEST_F(FeatureFilesSheetTest, ADuplicateGroupShrinksInBothSheetsAsItsFilesAreQueued)
{
    qvtest::TempTree tree;
    // Three files share the same 9000 bytes, and a fourth is made from a different seed. Only the
    // three form a group, so `results()` holds 3 rows.
    const std::string photo = qvtest::randomBytes(9000, 3);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        tree.makeFileWithContent(name, photo);
    tree.makeFileWithContent("unique.bin", qvtest::randomBytes(9000, 4));
    const QVScanNodePtr root = qvtest::scannedTree(tree.path());
    ASSERT_NE(root, nullptr);
    QVFeatureFilesViewController &f = showMode(Mode::Duplicates, root);
    ASSERT_EQ(f.results().size(), 3u);
    EXPECT_EQ(f.model()->duplicatesText(*f.results()[0]), QStringLiteral("3 duplicates"));
    QVScanNodeList queued;
    // The nested group controller's moves also reach this handler: queuing from the group in the
    // steps below fills `queued`.
    f.setMoveHandler([&queued](const QVScanNodeList &nodes, QVMoveAccepted done) {
        queued.insert(queued.end(), nodes.begin(), nodes.end());
        done(nodes);
    });

    // The context menu offers the group of the first selected row.
    selectRows({1});
    // Built from the first selected row. The second action names that row's group size, here 3.
    QMenu *menu = f.resultContextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Preview", "Show 3 Duplicates", "-", "Add to Delete Queue", "Show in File Manager"}));
    EXPECT_TRUE(menu->actions()[1]->isEnabled());

    // The group opens as a sheet on the finder's own sheet, not on the host.
    f.showDuplicateGroup(nullptr);
    QVFeatureFilesViewController *group = f.duplicateGroupController();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(f.duplicateGroupSheet(), nullptr);
    EXPECT_EQ(QVSheetParent(f.duplicateGroupSheet()), sheet.data());
    EXPECT_EQ(f.duplicateGroupSheet()->windowTitle(), QStringLiteral("3 Duplicates"));
    // The group controller gathers its rows in the background, so the test waits for all 3.
    ASSERT_TRUE(qvtest::spinUntil([&] { return group->results().size() == 3; }));
    EXPECT_EQ(group->headingLabel()->text(), QStringLiteral("Matching Duplicates"));
    EXPECT_EQ(group->model()->columns().size(), 3u); // name, folder, size
    // A second group sheet is refused with a beep.
    f.showDuplicateGroup(nullptr);
    EXPECT_EQ(beeps, 1);

    const QVScanNodePtr first = group->results()[0];
    group->tableView()->selectionModel()->select(group->model()->index(0, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // First move: the queued file leaves the group's list and the main list, and each of the two
    // left now reads "2 duplicates".
    group->moveSelectedFiles(nullptr);
    EXPECT_EQ(queued, (QVScanNodeList{first}));
    EXPECT_EQ(group->results().size(), 2u);
    ASSERT_EQ(f.results().size(), 2u);
    for (const QVScanNodePtr &node : f.results())
        EXPECT_EQ(f.model()->duplicatesText(*node), QStringLiteral("2 duplicates"));

    group->tableView()->selectionModel()->select(group->model()->index(0, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Second move: the last file has no twin, so it leaves the main list but stays in the group's
    // own sheet.
    group->moveSelectedFiles(nullptr);
    EXPECT_EQ(group->results().size(), 1u); // stays listed in its own sheet
    EXPECT_TRUE(f.results().empty());

    // Closing the group only detaches the nested sheet; the finder's sheet stays, so `closes` is
    // still 0.
    group->close(nullptr);
    EXPECT_EQ(f.duplicateGroupSheet(), nullptr);
    EXPECT_EQ(QVAttachedSheet(sheet), nullptr);
    EXPECT_EQ(closes, 0); // the finder's own sheet stays
}

TEST_F(FeatureFilesSheetTest, AFileWithoutAGroupOffersNoDuplicates)
{
    // A root with no duplicates gives no rows; with no selection there is no context menu, and
    // asking for a group beeps and opens nothing.
    QVFeatureFilesViewController &f = show(std::make_unique<QVFeatureFilesViewController>(
        sized("/x", 10, true), Mode::Duplicates, std::vector<std::string>()));
    EXPECT_EQ(status(), QStringLiteral("0 files"));
    EXPECT_EQ(f.resultContextMenu(), nullptr); // no selection, no menu
    f.showDuplicateGroup(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(f.duplicateGroupSheet(), nullptr);
}

TEST(FeatureFilesModelTest, TheLocationColumnShowsTheReasonElseTheFolderElseADash)
{
    QVFeatureFilesModel model;
    model.setColumns(true, false);
    std::unordered_map<std::string, QString> reasons = {{"/home/a/.DS_Store", QStringLiteral("DS_Store File Removal")}};
    // The map is passed by address and stays alive for every call below.
    model.setCleanupReasons(&reasons);
    // A path found in the reasons map shows its reason in place of the folder.
    EXPECT_EQ(model.locationText(*sized("/home/a/.DS_Store", 1)), QStringLiteral("DS_Store File Removal"));
    EXPECT_EQ(model.locationText(*sized("/home/a/b.txt", 1)), QStringLiteral("/home/a"));
    // A file directly under the root shows "/" as its folder, and a path with no slash shows a
    // dash.
    EXPECT_EQ(model.locationText(*sized("/top.txt", 1)), QStringLiteral("/"));
    EXPECT_EQ(model.locationText(*sized("loose.txt", 1)), QStringLiteral("\u2014"));
    const QVScanNodePtr clone = sized("/home/a/clone.img", 1);
    clone->setAPFSClone(true);
    EXPECT_EQ(model.nameText(*clone), QStringLiteral("\u25CB  clone.img"));
    // A line feed in a name or a folder shows as the lists show it, on the
    // screen and to a reader alike.
    const QVScanNodePtr feed = sized("/home/a\nb/line\nfeed", 1);
    // Each line feed in the name and the folder shows as the visible line-feed symbol.
    EXPECT_EQ(model.nameText(*feed), QStringLiteral("\u25CF  line\u240Afeed"));
    EXPECT_EQ(model.locationText(*feed), QStringLiteral("/home/a\u240Ab"));
    model.setRows({feed});
    // Every column, in both the display and the accessible role, must be free of raw line feeds,
    // and column 0 must equal `nameText`.
    for (int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole)}) {
        SCOPED_TRACE(role);
        for (int column = 0; column < model.columnCount(); ++column)
            EXPECT_FALSE(model.data(model.index(0, column), role).toString().contains(QLatin1Char('\n'))) << column;
        EXPECT_EQ(model.data(model.index(0, 0), role).toString(), model.nameText(*feed));
    }
}

TEST_F(FeatureFilesSheetTest, ASearchAnswersTheNewestTextFromTheDatabase)
{
    qvtest::TempTree tree;
    std::vector<TreeFile> list = {{"docs/Q3 Report.pdf", 9000}, {"clip.mov", 8000}, {"clip.mov.txt", 7000},
                                  {"abc", 6000}, {"abbc", 5000}};
    // The root is backed by a saved database at that path, so the search reads names from it.
    const QVScanNodePtr stored = storedTree(buildTree("/data/search", list), tree.pathOf("search.sqlite"));
    ASSERT_NE(stored, nullptr);
    QVFeatureFilesViewController &f = showMode(Mode::Search, stored);
    EXPECT_TRUE(f.searchField()->isVisible());
    // Before anything is typed, the status line prompts for a pattern.
    EXPECT_EQ(status(), QStringLiteral("Enter a filename or wildcard to search."));
    // Two keystrokes in a row: only the answer to the second counts.
    QTest::keyClicks(f.searchField(), QStringLiteral("a"));
    // The field now holds "a?c". `?` stands for one character, so "abc" matches and "abbc" does
    // not; the answer to "a" alone must not replace it.
    QTest::keyClicks(f.searchField(), QStringLiteral("?c"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !f.progress()->isAnimating(); }));
    // Waiting for the background work and delivering its events gives a late answer to "a" the
    // chance to land, so the check below would catch it.
    QVWaitForBackgroundWork();
    QCoreApplication::processEvents();
    ASSERT_EQ(f.results().size(), 1u);
    EXPECT_EQ(f.results()[0]->name(), "abc");
    EXPECT_EQ(status(), QStringLiteral("1 file"));

    // Matching ignores case and covers the whole name: "clip.mov" matches "*.MOV", "clip.mov.txt"
    // does not.
    f.searchField()->setText(QStringLiteral("*.MOV"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !f.progress()->isAnimating(); }));
    ASSERT_EQ(f.results().size(), 1u);
    EXPECT_EQ(f.results()[0]->name(), "clip.mov");

    // Text of spaces only empties the list at once, with no wait for a search.
    f.searchField()->setText(QStringLiteral("   "));
    EXPECT_TRUE(f.results().empty());
    EXPECT_EQ(status(), QStringLiteral("0 files"));
}

// Every button of the search sheet, the search field's own clear button
// among them, has a name for assistive technology.
TEST_F(FeatureFilesSheetTest, EveryButtonOfTheSearchSheetHasAName)
{
    QVFeatureFilesViewController &f = showMode(Mode::Search, buildTree("/data/search", {{"abc", 6000}}));
    QTest::keyClicks(f.searchField(), QStringLiteral("ab"));
    // The clear button is a child button of the field that shows once there is text, which is why
    // "ab" was typed first.
    const QList<QAbstractButton *> clearButtons = f.searchField()->findChildren<QAbstractButton *>();
    ASSERT_FALSE(clearButtons.isEmpty()) << "the field shows no clear button";
    QList<QAbstractButton *> buttons = clearButtons;
    // Every button visible in the view is added, skipping the clear buttons already listed.
    for (QAbstractButton *button : f.view()->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(f.view()) && !buttons.contains(button))
            buttons.append(button);
    }
    for (QAbstractButton *button : buttons) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        // A name made only of spaces counts as none.
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
            << button->metaObject()->className() << " in " << button->parentWidget()->metaObject()->className();
    }
}

// A scan in memory is searched as a saved one is: from the index of its
// names, on a pool, however many files it holds.
TEST_F(FeatureFilesSheetTest, ASearchOfManyFilesInMemoryAnswersFromThePool)
{
    std::vector<TreeFile> list;
    // 30,000 files spread over 30 folders; only the file with index 12345 ends in ".MOV".
    for (int i = 0; i < 30000; ++i)
        list.push_back({"d" + std::to_string(i % 30) + "/file" + std::to_string(i) + (i == 12345 ? ".MOV" : ".txt"),
                        uint64_t(1000 + i)});
    QVFeatureFilesViewController &f = showMode(Mode::Search, buildTree("/data/many", list));
    // Search mode gathers nothing before a pattern is typed.
    EXPECT_TRUE(f.allFiles().empty());
    f.searchField()->setText(QStringLiteral("*.mov"));
    // The single match arrives from the background, and the spinner has stopped by then.
    ASSERT_TRUE(qvtest::spinUntil([&] { return f.results().size() == 1; }));
    EXPECT_EQ(f.results()[0]->name(), "file12345.MOV");
    EXPECT_FALSE(f.progress()->isAnimating());
}

// The failure is said once, after the rows; later recounts count them.
TEST_F(FeatureFilesSheetTest, AnUnreadableSavedScanIsSaidInTheStatusLine)
{
    qvtest::TempTree tree;
    const std::string database = tree.pathOf("broken.sqlite");
    const QVScanNodePtr stored = storedTree(buildTree("/data/x", {{"a.bin", 5000}}), database);
    ASSERT_NE(stored, nullptr);
    {
        // The rename goes through a separate connection, which this block closes before the
        // store's own connection runs a statement under its lock.
        qvtest::RawDatabase raw(database);
        raw.exec("ALTER TABLE items RENAME TO gone");
    }
    {
        std::lock_guard guard(stored->scanStore()->lock());
        sqlite3_exec(stored->scanStore()->database(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    // Each mode is shown in turn over the same broken store. The status starts with the error,
    // every label stays audible to a screen reader, and no rows show.
    for (const Mode mode : {Mode::BigFiles, Mode::Recommendations, Mode::Duplicates}) {
        SCOPED_TRACE(QVFeatureFilesTexts::sheetTitle(mode).toStdString());
        showMode(mode, stored);
        EXPECT_TRUE(status().startsWith(QStringLiteral("Unable to read the saved scan: "))) << status().toStdString();
        EXPECT_EQ(qvtest::labelTextsUnheard(*finder->view()), QStringList()) << "the error reaches a screen reader";
        EXPECT_TRUE(finder->results().empty());
        // Said once: a later recount counts the rows again.
        finder->refreshResults();
        EXPECT_EQ(status(), mode == Mode::Recommendations ? QStringLiteral("0 recommendations")
                                                          : QStringLiteral("0 files"));
        // Closed before the next pass, whose `show` replaces the controller.
        finder->closeSheet(nullptr);
    }
}

// A duplicate list the 500-row limit cut says so, also when dropping the
// group it would have cut short leaves fewer than 500 rows: 499 copies of
// one file and a pair of another make 501 duplicates, of which the pair
// cannot show whole.
TEST_F(FeatureFilesSheetTest, ADuplicateListCutByItsLimitSaysTop)
{
    qvtest::TempTree tree;
    const std::string large = qvtest::randomBytes(8192, 21);
    for (int i = 0; i < 499; ++i)
        tree.makeFileWithContent("large/" + std::to_string(i), large);
    const std::string small = qvtest::randomBytes(3000, 22);
    tree.makeFileWithContent("small/a", small);
    tree.makeFileWithContent("small/b", small);
    const QVScanNodePtr scanned = qvtest::scannedTree(tree.path());
    ASSERT_NE(scanned, nullptr);
    qvtest::TempTree databases;
    QVError error;
    // The scan is written to a database and reopened, so the same check runs once over the tree in
    // memory and once over its stored copy.
    ASSERT_TRUE(QVScanStore::writeRootNode(scanned, databases.pathOf("scan.sqlite"), &error));
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(databases.pathOf("scan.sqlite"), &error);
    ASSERT_TRUE(store);
    for (const auto &[where, root] : {std::pair{"in memory", scanned}, std::pair{"in the database", store->rootNode()}}) {
        SCOPED_TRACE(where);
        QVFeatureFilesViewController &f = showMode(Mode::Duplicates, root);
        // 499 copies plus the pair make 501, one more than the 500-row limit; the pair cannot show
        // whole, so it is dropped and 499 rows remain, still marked "Top".
        EXPECT_EQ(f.results().size(), 499u);
        EXPECT_EQ(status(), QStringLiteral("Top 499 files"));
        // What the user takes out is not refilled: the line counts the rest.
        selectRows({0});
        f.moveSelectedFiles(nullptr);
        // After a move the line counts the 498 left, without "Top".
        EXPECT_EQ(status(), QStringLiteral("498 files"));
        finder->closeSheet(nullptr);
    }
}

// Search leaves out what the Delete Queue holds: a queued file, and every
// file inside a queued folder, whether the names come from the database or
// from the tree in memory.
TEST_F(FeatureFilesSheetTest, ASearchLeavesOutWhatTheDeleteQueueHolds)
{
    qvtest::TempTree tree;
    const std::vector<TreeFile> list = {{"report-keep.pdf", 9000}, {"queued/report-a.pdf", 8000},
                                        {"queued/deep/report-b.pdf", 7000}, {"report-queued.pdf", 6000},
                                        {"queuedness/report-c.pdf", 5000}};
    const QVScanNodePtr memory = buildTree("/data/search", list);
    const QVScanNodePtr stored = storedTree(buildTree("/data/search", list), tree.pathOf("search.sqlite"));
    ASSERT_NE(stored, nullptr);
    // A queued folder removes every file below it, even "deep/report-b.pdf". "queuedness" only
    // starts with the same letters and is not inside it, so "report-c.pdf" stays; the queued file
    // is removed by its exact path.
    const std::vector<std::string> queued = {"/data/search/queued", "/data/search/report-queued.pdf"};
    for (const auto &[where, root] : {std::pair{"in memory", memory}, std::pair{"in the database", stored}}) {
        SCOPED_TRACE(where);
        QVFeatureFilesViewController &f =
            show(std::make_unique<QVFeatureFilesViewController>(root, Mode::Search, queued));
        f.searchField()->setText(QStringLiteral("report"));
        // The search starts only after the text is set, so the test waits for both the spinner to
        // stop and rows to be present.
        ASSERT_TRUE(qvtest::spinUntil([&] { return !f.progress()->isAnimating() && !f.results().empty(); }));
        QVWaitForBackgroundWork();
        QCoreApplication::processEvents();
        EXPECT_EQ(sortedPaths(f.results()),
                  (std::vector<std::string>{"/data/search/queuedness/report-c.pdf", "/data/search/report-keep.pdf"}));
        // Two of the five "report" files remain.
        EXPECT_EQ(status(), QStringLiteral("2 files"));
        finder->closeSheet(nullptr);
    }
}

// A search whose rows cannot be read shows the count of what came back,
// without the saved scan's failure message.
TEST_F(FeatureFilesSheetTest, ASearchThatCannotReadItsRowsShowsItsCount)
{
    qvtest::TempTree tree;
    const std::string database = tree.pathOf("search.sqlite");
    const QVScanNodePtr stored = storedTree(buildTree("/data/search", {{"abc", 6000}, {"abd", 5000}}), database);
    ASSERT_NE(stored, nullptr);
    QVFeatureFilesViewController &f = showMode(Mode::Search, stored);
    // The table is renamed after the sheet is shown: Search mode reads nothing up front, so only
    // the search meets the broken database.
    qvtest::RawDatabase(database).exec("ALTER TABLE items RENAME TO gone");
    f.searchField()->setText(QStringLiteral("ab"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !f.progress()->isAnimating(); }));
    QVWaitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.results().empty());
    // The status shows the count of what came back, with no failure text.
    EXPECT_EQ(status(), QStringLiteral("0 files"));
}

// Tab leaves the list for the sheet's buttons and comes round; it never
// stays in the list's cells.
TEST_F(FeatureFilesSheetTest, TabReachesEveryControlOfTheSheet)
{
    QVFeatureFilesViewController &f = showMode(Mode::Search, buildTree("/data/tab", {{"abc", 6000}, {"abd", 5000}}));
    QTest::keyClicks(f.searchField(), QStringLiteral("ab"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return f.results().size() == 2; }));
    // The move button shows only with a selection, so one row is selected to put it in the tab
    // order.
    selectRows({0});
    ASSERT_TRUE(f.moveButton()->isVisible());
    QWidget *window = sheet->window();
    // Focus and Tab keys act only in the active window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Tab starts from the search field; after four presses the fifth name read is "Search" again,
    // showing Tab came round.
    f.searchField()->setFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int i = 0; i < 5; ++i) {
        reached.append(QApplication::focusWidget()->accessibleName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(reached, (QStringList{"Search", "Files", "Close", "Add to Delete Queue", "Search"}));
}

// Preview of several files shows each in turn: Next and Previous (and the
// arrow keys) go through them and come round.
TEST_F(FeatureFilesSheetTest, APreviewOfSeveralFilesShowsEachInTurn)
{
    qvtest::TempTree tree;
    const std::string one = tree.makeFileWithContent("one.txt", "first\n");
    const std::string two = tree.makeFileWithContent("two.txt", "second, longer\n");
    const std::string three = tree.makeFileWithContent("three.txt", "third and longest one\n");
    QVFeatureFilesViewController &f = show(QVFeatureFilesViewController::withFiles(
        {sized(one, 300), sized(two, 200), sized(three, 100)}, std::nullopt, sized(tree.path(), 600, true)));
    // Rows are ordered by size (300, 200, 100), so rows 0 and 2 are the files "one" and "three".
    selectRows({0, 2});
    f.previewSelectedFiles(nullptr);
    QVPreviewPanel *panel = f.previewPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(f.previewNodes().size(), 2u);
    EXPECT_EQ(panel->itemCount(), 2u);
    EXPECT_EQ(panel->itemPath(), one);
    EXPECT_TRUE(panel->nextButton()->isVisible());
    panel->nextButton()->click();
    EXPECT_EQ(panel->itemPath(), three);
    // The file's text is loaded after the item changes, hence the wait for the panel to show text.
    ASSERT_TRUE(qvtest::spinUntil([&] { return panel->content() == QVPreviewPanel::Content::Text; }));
    EXPECT_EQ(panel->shownText(), QStringLiteral("third and longest one\n"));
    // From "three", the last item, Right comes round to "one"; Left from "one" goes back to
    // "three".
    QTest::keyClick(panel, Qt::Key_Right);
    EXPECT_EQ(panel->itemPath(), one);
    QTest::keyClick(panel, Qt::Key_Left);
    EXPECT_EQ(panel->itemPath(), three);
    panel->previousButton()->click();
    EXPECT_EQ(panel->itemPath(), one);

    // One file: no way to another.
    selectRows({1});
    f.previewSelectedFiles(nullptr);
    EXPECT_EQ(panel->itemPath(), two);
    EXPECT_FALSE(panel->nextButton()->isVisible());
}

TEST_F(FeatureFilesSheetTest, ClosingTheSheetClosesItsPreview)
{
    qvtest::TempTree tree;
    const std::string text = tree.makeFileWithContent("notes.txt", "Quarterly figures\n");
    // Both files are 4096 bytes, so their row order is not fixed by size; the rows below are
    // chosen by path.
    const std::string program = tree.makeFileWithContent("tool.bin", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(64, '\0'));
    QVFeatureFilesViewController &f = show(QVFeatureFilesViewController::withFiles(
        {sized(text, 4096), sized(program, 4096)}, std::nullopt, sized(tree.path(), 8192, true)));
    // A program is nothing to preview.
    selectRows({f.results()[0]->url() == program ? 0 : 1});
    // Previewing this file is refused with a beep, and no panel is made.
    f.previewSelectedFiles(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(f.previewPanel(), nullptr);

    selectRows({f.results()[0]->url() == text ? 0 : 1});
    // Space on the list opens the preview of the selected row.
    QTest::keyClick(f.tableView(), Qt::Key_Space);
    ASSERT_NE(f.previewPanel(), nullptr);
    EXPECT_TRUE(f.previewPanel()->isVisible());
    EXPECT_EQ(f.previewPanel()->itemPath(), text);

    // Escape dismisses the sheet. The dismiss handler closes the controller, which counts one
    // close, hides the preview and leaves no sheet attached to the host.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(f.previewPanel()->isVisible());
    EXPECT_EQ(QVAttachedSheet(&host), nullptr);
}

} // namespace
