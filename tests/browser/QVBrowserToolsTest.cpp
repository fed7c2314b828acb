// The browser's Tools menu, its sheet slot, the hand-over of chosen files
// to the Delete Queue, and the File-Type Breakdown and Scan Issues reports
// it opens.

#include "browser/QVScanBrowserViewController.h"
#include "support/QVCollectNow.h"

#include "cleanup/QVFeatureFilesViewController.h"

#include "QVBrowserTestTree.h"
#include "cleanup/QVFeatureFilesModel.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVFileOperations.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/gui/QVSheet.h"
#include "platform/gui/QVSheetWindow.h"
#include "reports/QVExportSavePanel.h"
#include "reports/QVFileTypeReportViewController.h"
#include "reports/QVGuidedCleanupViewController.h"
#include "reports/QVLoadingReportViewController.h"
#include "reports/QVRunningExports.h"
#include "reports/QVScanHistoryViewController.h"
#include "reports/QVStorageGrowthViewController.h"
#include "reports/QVToolsMenu.h"
#include "reports/QVVisualTableModel.h"
#include "reports/QVVisualTableReportViewController.h"
#include "support/QVBrowserFixture.h"
#include "support/QVTestSupport.h"
#include "widgets/QVKeyTableView.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace browser_test;

// A sheet controller with nothing in it, so the browser's report slot can be filled and checked on
// its own rules without any real report behind it.
class PlainReport : public QVSheetController {
protected:
    // Each call hands back a fresh empty widget, which the sheet machinery takes as the view to
    // show.
    QWidget *loadView() override { return new QWidget; }
};

// Every browser opens at one fixed size with its view placed in a visible main window, so report
// sheets have a window to hang on.
class BrowserToolsTest : public qvtest::BrowserFixture {
protected:
    // Passes the fixed 1100 by 760 size to the fixture's open, which hands the browser's view to
    // show below.
    QVScanBrowserViewController &open(const QVScanNodePtr &root) { return BrowserFixture::open(root, QSize(1100, 760)); }
    // The browser fills a main window, on which its report sheets open.
    void show(QWidget *view, QSize size) override
    {
        // The view must sit in a shown window before a sheet is presented; the presenting test
        // proves a hidden window makes presentation fail.
        window.setCentralWidget(view);
        window.resize(size);
        window.show();
    }

    // The menu the Tools button pops up.
    QMenu *openToolsMenu()
    {
        // Clicking the Tools button is what builds the menu; it is then looked up as a child of
        // the browser's view, so this yields null when the click built none.
        browser->specialFeaturesButton()->click();
        return browser->view()->findChild<QMenu *>();
    }

    // Shared by all tests of the fixture; sheets and the export panel are checked to have it as
    // their parent.
    QMainWindow window;
};

// docs holds a.txt and b.txt, summing to 12288 bytes, beside c.bin at 16384, so c.bin is the
// biggest file and lies outside docs.
QVScanNodePtr sampleTree(const std::string &path)
{
    return tree(path, {dir("docs", {file("a.txt", 4096), file("b.txt", 8192)}), file("c.bin", 16384)});
}

// Each kind of scan runs the whole menu check on its own freshly opened browser.
TEST_F(BrowserToolsTest, ToolsMenuEnablesBuiltEntriesAndScanIssuesOnlyForAScanWithIssues)
{
    const struct {
        const char *name;
        bool volume;
        bool issues;
    } scans[] = {
        {"disk scan with issues", true, true},
        {"folder scan with issues", false, true},
        {"folder scan without issues", false, false},
    };
    for (const auto &scan : scans) {
        SCOPED_TRACE(scan.name);
        QVScanNodePtr root = sampleTree(scan.volume ? "/media/disk" : "/data/folder");
        // The disk scan's root becomes a whole volume of 1,000,000,000 bytes with 400,000,000 both
        // free and available.
        if (scan.volume) {
            root->setVolumeRoot(true);
            root->setVolumeCapacity(1'000'000'000);
            root->setVolumeAvailableSpace(400'000'000);
            root->setVolumeFreeSpace(400'000'000);
        }
        // The issue's path need not lie inside the scan; what turns on Scan Issues is only that
        // the root carries at least one issue.
        if (scan.issues)
            root->setScanIssues({{"/data/folder/locked", "Permission denied"}});
        open(root);
        QMenu *menu = openToolsMenu();
        ASSERT_NE(menu, nullptr);
        const QList<QAction *> actions = menu->actions();
        // The menu mirrors the entries table one for one, separators included, so entries[i] can
        // be matched against actions[i].
        ASSERT_EQ(actions.size(), qsizetype(QVToolsMenu::entries.size()));
        for (size_t i = 0; i < QVToolsMenu::entries.size(); ++i) {
            const QVToolsMenuEntry &entry = QVToolsMenu::entries[i];
            QAction *action = actions[qsizetype(i)];
            EXPECT_EQ(action->isSeparator(), entry.isSeparator());
            if (entry.isSeparator())
                continue;
            // Built entries are the only ones that may be enabled; an entry not built stays
            // disabled whatever the scan.
            const bool built = entry.availability == QVToolsMenuEntry::Availability::Built;
            // An entry marked built must reach an action of the browser.
            if (built) {
                EXPECT_TRUE(QVToolsMenu::targetHasAction(browser.get(), entry.action)) << entry.action;
            }
            // Only the ScanHasIssues condition is tested, so every other condition must hold for
            // all three scans; for the folder scan without issues every built entry but Scan
            // Issues ends up enabled.
            const bool conditionHolds = entry.condition != QVToolsMenuEntry::Condition::ScanHasIssues || scan.issues;
            EXPECT_EQ(action->isEnabled(), built && conditionHolds) << entry.title;
        }
        // The menu is closed and the browser dropped so the next pass's findChild meets only the
        // new browser's menu.
        menu->close();
        browser.reset();
    }
}

TEST_F(BrowserToolsTest, PresentsOneReportAtATimeOnItsWindowAndNoneWithoutOne)
{
    QVScanBrowserViewController &b = open(sampleTree("/data/folder"));
    // The first report is accepted and its sheet takes the main window as parent.
    ASSERT_TRUE(b.presentVisualReportController(std::make_unique<PlainReport>(), QStringLiteral("Scan Issues"),
                                                QSize(820, 590)));
    QVSheetWindow *sheet = b.specialFeaturesSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QVSheetParent(sheet), &window);
    // A second report is refused while the first is up, and the first stays in the slot.
    EXPECT_FALSE(b.presentVisualReportController(std::make_unique<PlainReport>(), QStringLiteral("Other"),
                                                 QSize(820, 590)));
    // Closing the report through its own controller empties the sheet slot.
    b.visualReportController()->close(nullptr);
    EXPECT_EQ(b.specialFeaturesSheet(), nullptr);

    // With the window hidden nothing can host a sheet, so presentation is refused even though the
    // slot is free.
    window.hide();
    EXPECT_FALSE(b.presentVisualReportController(std::make_unique<PlainReport>(), QStringLiteral("Scan Issues"),
                                                 QSize(820, 590)));
}

// The finder entries open the finder of their mode below the current
// folder, titled after it, leaving out what the Delete Queue holds.
TEST_F(BrowserToolsTest, FinderEntriesOpenTheirFinderBelowTheCurrentFolder)
{
    QVScanBrowserViewController &b = open(sampleTree("/data/folder"));
    const QVScanNodePtr docs = childNamed(b.scanRoot(), "docs");
    // c.bin is queued before moving into docs; every finder must still list it as excluded
    // although it lies outside docs.
    ASSERT_TRUE(qvtest::collectNow(b, "/data/folder/c.bin"));
    b.navigateToNode(docs, true);
    // Entry text, expected mode and sheet title; the title differs from the entry text for Search,
    // which drops the ellipsis, for Duplicates and for Recommendations.
    const struct {
        const char *entry;
        QVFeatureFilesMode mode;
        const char *title;
    } entries[] = {
        {"Find Big Files", QVFeatureFilesMode::BigFiles, "Find Big Files"},
        {"Search\u2026", QVFeatureFilesMode::Search, "Search"},
        {"Find Duplicates", QVFeatureFilesMode::Duplicates, "Duplicate Files"},
        {"Clean Up Recommendations", QVFeatureFilesMode::Recommendations, "Cleanup Recommendations"},
    };
    for (const auto &e : entries) {
        SCOPED_TRACE(e.title);
        QMenu *menu = openToolsMenu();
        ASSERT_NE(menu, nullptr);
        QAction *item = nullptr;
        // Actions are matched by their text; if two shared a text the last one would win.
        for (QAction *action : menu->actions())
            if (action->text() == QString::fromUtf8(e.entry))
                item = action;
        ASSERT_NE(item, nullptr);
        // Triggering opens the finder at once, so it is already in the slot on the next line.
        item->trigger();
        menu->close();
        QVFeatureFilesViewController *finder = b.specialFeaturesController();
        ASSERT_NE(finder, nullptr);
        EXPECT_EQ(finder->mode(), e.mode);
        EXPECT_EQ(finder->rootNode(), docs);
        EXPECT_EQ(finder->excludedPaths(), (std::vector<std::string>{"/data/folder/c.bin"}));
        EXPECT_EQ(b.specialFeaturesSheet()->windowTitle(), QString::fromUtf8(e.title));
        // A finder fills the slot as the special-features controller, not as a visual report, so
        // the report accessor stays null.
        EXPECT_EQ(b.visualReportController(), nullptr);
        // A second finder is refused while this one is up.
        EXPECT_FALSE(b.presentSpecialFeaturesMode(QVFeatureFilesMode::BigFiles));
        EXPECT_EQ(b.specialFeaturesController(), finder);
        // Closing each finder frees the slot; without it the next entry of the loop would be
        // refused.
        finder->closeSheet(nullptr);
        EXPECT_EQ(b.specialFeaturesSheet(), nullptr);
    }
}

// Files chosen in a finder reach the Delete Queue; what the queue refuses
// stays listed.
TEST_F(BrowserToolsTest, AFinderHandsChosenFilesToTheDeleteQueue)
{
    QVScanBrowserViewController &b = open(sampleTree("/data/folder"));
    ASSERT_TRUE(b.presentSpecialFeaturesMode(QVFeatureFilesMode::BigFiles));
    QVFeatureFilesViewController *finder = b.specialFeaturesController();
    // The finder gathers in the background; the three files are c.bin at 16384, b.txt at 8192 and
    // a.txt at 4096, the biggest listed first.
    ASSERT_TRUE(qvtest::spinUntil([&] { return finder->results().size() == 3; }));
    EXPECT_EQ(finder->results()[0]->name(), "c.bin");
    // Selecting row 0 picks c.bin, which the move button then hands over.
    finder->tableView()->selectionModel()->select(finder->model()->index(0, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    finder->moveButton()->click();
    ASSERT_EQ(b.collectedNodes().size(), 1u);
    EXPECT_EQ(b.collectedNodes()[0]->url(), "/data/folder/c.bin");
    // The file the queue took leaves the finder's list, so two remain.
    EXPECT_EQ(finder->results().size(), 2u);
}

TEST_F(BrowserToolsTest, MoveHandlerQueuesNodesInOrderAndAnswersThoseTheQueueAccepted)
{
    QVScanBrowserViewController &b = open(sampleTree("/data/folder"));
    const QVScanNodePtr docs = childNamed(b.scanRoot(), "docs");
    const QVScanNodePtr a = childNamed(docs, "a.txt");
    const QVScanNodePtr c = childNamed(b.scanRoot(), "c.bin");
    const QVScanNodePtr elsewhere = QVScanNode::create("/elsewhere/x.bin", false);
    elsewhere->setSize(4096);

    // The handler is held apart from the browser and is called again after the browser is
    // destroyed.
    const QVMoveHandler handOver = b.moveHandler();
    // c, then docs; a lies in docs, now queued, so the queue holds it too;
    // a node outside the scan has no place in it and is refused.
    const QVScanNodeList accepted = qvtest::moveNow(handOver, {c, docs, a, elsewhere});
    // Answers keep the order given and include a, covered by the queued docs, while the queue
    // itself keeps only c and docs.
    EXPECT_EQ(accepted, (QVScanNodeList{c, docs, a}));
    EXPECT_EQ(b.collectedNodes(), (QVScanNodeList{c, docs}));
    // An empty hand-over answers with nothing.
    EXPECT_TRUE(qvtest::moveNow(handOver, {}).empty());

    browser.reset();
    // Once the browser is gone the handler accepts nothing, even c, which it took before.
    EXPECT_TRUE(qvtest::moveNow(handOver, {c}).empty());
}

TEST_F(BrowserToolsTest, FileTypesBreakDownTheCurrentFolderAndHandFilesToTheQueue)
{
    // media holds one video of 90000 bytes and two images of 40000 and 30000; notes.txt lies
    // outside media.
    QVScanBrowserViewController &b = open(tree("/data/folder", {dir("media", {file("a.mp4", 90000), file("b.jpg", 40000),
                                                                             file("c.jpg", 30000)}),
                                                               file("notes.txt", 8192)}));
    const QVScanNodePtr media = childNamed(b.scanRoot(), "media");
    // The breakdown covers the folder shown, so navigating first makes media its scope.
    b.navigateToNode(media, true);
    b.showFileTypes(nullptr);
    ASSERT_NE(b.specialFeaturesSheet(), nullptr);
    EXPECT_EQ(b.specialFeaturesSheet()->windowTitle(), "File-Type Breakdown");
    auto *report = qobject_cast<QVFileTypeReportViewController *>(b.visualReportController());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->scope(), media);
    // Segments are gathered in the background: a video segment and Images, the latter second.
    ASSERT_TRUE(qvtest::spinUntil([&] { return report->hasGathered(); }));
    ASSERT_EQ(report->segments().size(), 2u);
    EXPECT_EQ(report->segments()[1].name, "Images");

    // Both images go to the queue and leave the breakdown; the sheet stays.
    const QVScanNodeList images = report->segments()[1].files;
    // moveNow drives the form of moveFiles with a callback and waits for its answer, here both
    // images.
    EXPECT_EQ(qvtest::moveNow([report](const QVScanNodeList &nodes, QVMoveAccepted done) { report->moveFiles(nodes, std::move(done)); }, images), images);
    EXPECT_EQ(b.collectedNodes().size(), 2u);
    EXPECT_EQ(report->segments().size(), 1u);
    EXPECT_NE(b.specialFeaturesSheet(), nullptr);
    // Handed on again, the queue keeps them once and the breakdown, which
    // no longer holds them, stays as it is.
    report->moveFiles(images);
    EXPECT_EQ(b.collectedNodes().size(), 2u);
    ASSERT_EQ(report->segments().size(), 1u);
    // Only the video's 90000 bytes remain in the breakdown.
    EXPECT_EQ(report->segments()[0].bytes, 90000u);

    // One sheet at a time: Scan Issues waits until this one is closed.
    b.showScanIssues(nullptr);
    // Scan Issues leaves the breakdown in the slot while its sheet is open.
    EXPECT_EQ(b.visualReportController(), report);
    report->close(nullptr);
    EXPECT_EQ(b.specialFeaturesSheet(), nullptr);
}

TEST_F(BrowserToolsTest, ScanIssuesListTheRootsIssues)
{
    QVScanNodePtr root = tree("/data/folder", {file("a.txt", 4096)});
    // Two issues, the second with an empty reason.
    root->setScanIssues({{"/data/folder/locked", "Permission denied"}, {"/data/folder/gone", ""}});
    QVScanBrowserViewController &b = open(root);
    b.showScanIssues(nullptr);
    ASSERT_NE(b.specialFeaturesSheet(), nullptr);
    EXPECT_EQ(b.specialFeaturesSheet()->windowTitle(), "Scan Issues");
    auto *report = qobject_cast<QVVisualTableReportViewController *>(b.visualReportController());
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->tableModel()->rowCount(), 2);
    EXPECT_EQ(report->tableModel()->cellText(0, 0), "/data/folder/locked");
    // An empty reason is shown in column 1 as a fixed sentence instead of a blank cell.
    EXPECT_EQ(report->tableModel()->cellText(1, 1), "The item could not be read.");
    // The summary gives the number of issues as text.
    EXPECT_EQ(report->report().summaryValue, "2");
}

// "Export Summary Report" exports the folder shown when its sheet opened,
// even after the browser moved on, in the format chosen in the sheet.
TEST_F(BrowserToolsTest, ExportCoversTheFolderShownWhenTheSheetOpened)
{
    // Gives the export a real folder to write into.
    qvtest::TempTree temp;
    QVScanBrowserViewController &b = open(sampleTree("/data/folder"));
    // The export sheet opens while docs is shown, which fixes what it covers.
    b.navigateToNode(childNamed(b.scanRoot(), "docs"), true);
    QMenu *menu = openToolsMenu();
    ASSERT_NE(menu, nullptr);
    QAction *exportAction = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Export Summary Report"))
            exportAction = action;
    ASSERT_NE(exportAction, nullptr);
    ASSERT_TRUE(exportAction->isEnabled());
    exportAction->trigger();
    menu->close();
    QVExportSavePanel *panel = b.exportSavePanel();
    ASSERT_NE(panel, nullptr);
    // The save panel hangs on the main window like the report sheets.
    EXPECT_EQ(QVSheetParent(panel), &window);
    // While the panel is open the browser exposes its format popup.
    EXPECT_EQ(b.exportFormatPopup(), panel->formatPopup());

    // Going back to the root after the panel opened must not change the exported folder.
    b.navigateBack(nullptr);
    panel->setDirectory(QString::fromStdString(temp.path()));
    panel->setFileName(QStringLiteral("docs"));
    // Accepting clears both the panel and its popup from the browser and starts the export.
    panel->accept();
    EXPECT_EQ(b.exportSavePanel(), nullptr);
    EXPECT_EQ(b.exportFormatPopup(), nullptr);
    // The export runs in the background; the test waits for it to finish and then for the file.
    ASSERT_TRUE(qvtest::spinUntil([] { return QVRunningExports::runningCount() == 0; }));
    // The default format writes CSV, named from the chosen file name plus its extension.
    QFile written(QString::fromStdString(temp.pathOf("docs.csv")));
    ASSERT_TRUE(qvtest::spinUntil([&] { return written.exists(); }));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // One header line, docs first with its 12288-byte total, then its files in order; c.bin is
    // absent because it lies outside docs.
    EXPECT_EQ(written.readAll(), QByteArray("Name,Path,Type,Bytes,APFS Clone\n"
                                            "\"docs\",\"/data/folder/docs\",\"folder\",12288,no\n"
                                            "\"a.txt\",\"/data/folder/docs/a.txt\",\"file\",4096,no\n"
                                            "\"b.txt\",\"/data/folder/docs/b.txt\",\"file\",8192,no\n"));
}

// "Scan History" lists the retained scans of the scan's location, its own
// saved copy marked current, in a report sheet.
TEST_F(BrowserToolsTest, ScanHistoryOpensForTheScansLocationWithItsOwnCopyCurrent)
{
    // The real scan history folder is used, so every file written here must be removed afterwards.
    const std::string history = QVPathFromUserText(QVScanHistoryDirectory());
    ASSERT_EQ(QVCreateDirectories(history, 0777), 0);
    // The destructor unlinks every saved file even when an assertion ends the test early.
    struct RemoveAfterwards {
        std::vector<std::string> files;
        ~RemoveAfterwards()
        {
            for (const std::string &file : files)
                ::unlink(file.c_str());
        }
    } written;
    // Writes a sample tree of the given location and date into the history and returns the file's
    // path.
    auto save = [&](const std::string &name, const std::string &location, double date) {
        QVScanNodePtr scan = sampleTree(location);
        scan->setScanDate(date);
        written.files.push_back(history + "/" + name);
        QVError error;
        EXPECT_TRUE(QVScanStore::writeRootNode(scan, written.files.back(), &error));
        return written.files.back();
    };
    // One scan of another location and two of /data/folder, dated 2000 and 1000.
    save("3000-other.sqlite", "/data/other", 3000);
    const std::string shown = save("2000-shown.sqlite", "/data/folder", 2000);
    save("1000-older.sqlite", "/data/folder", 1000);
    // The browser opens on the scan read back from a saved file, so the history report can tell
    // its own copy.
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(shown, nullptr);
    ASSERT_TRUE(store);
    QVScanBrowserViewController &b = open(store->rootNode());

    QMenu *menu = openToolsMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Scan History"))
            action->trigger();
    menu->close();
    auto *controller = qobject_cast<QVScanHistoryViewController *>(b.visualReportController());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(b.specialFeaturesSheet()->windowTitle(), QStringLiteral("Scan History"));
    // The report is scoped to the scan's location and names the file the browser was opened from
    // as current.
    EXPECT_EQ(controller->scopePath(), "/data/folder");
    EXPECT_EQ(controller->currentScanURL(), shown);
    EXPECT_EQ(controller->currentScanDate(), 2000.0);
    EXPECT_EQ(controller->subtitle(), QStringLiteral("Retained scans for folder."));
    ASSERT_TRUE(qvtest::spinUntil([&] { return controller->hasLoaded(); }));
    // Only the two scans of /data/folder are listed, the other location left out, with the current
    // copy in the first row.
    ASSERT_EQ(controller->rows().size(), 2u);
    EXPECT_TRUE(controller->rows()[0].current);
    EXPECT_FALSE(controller->rows()[1].current);
    controller->close(nullptr);
    EXPECT_EQ(b.specialFeaturesSheet(), nullptr);
}

// Storage Growth's "Open Cleanup Recommendations" ends its sheet and
// then opens Guided Cleanup, which the slot does not refuse; Storage Health
// over a history that cannot be read shows the scan history error.
TEST_F(BrowserToolsTest, GrowthLeadsToGuidedCleanupAndHealthReportsAnUnreadableHistory)
{
    const std::string history = QVPathFromUserText(QVScanHistoryDirectory());
    ASSERT_EQ(QVCreateDirectories(history, 0777), 0);
    // A file named like a saved scan but holding plain text, which makes the history unreadable.
    const std::string broken = history + "/1000-broken.sqlite";
    {
        std::FILE *file = std::fopen(broken.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("not a database", file);
        std::fclose(file);
    }
    struct RemoveAfterwards {
        std::string file;
        ~RemoveAfterwards() { ::unlink(file.c_str()); }
    } removeAfterwards{broken};
    QVScanBrowserViewController &b = open(sampleTree("/data/folder"));
    // A report may first show a loading controller; this waits until the sheet of the given title
    // holds something else and returns what the slot holds when the wait ends.
    auto reportNamed = [&](const QString &title) {
        QVSheetController *shown = nullptr;
        qvtest::spinUntil([&] {
            shown = b.visualReportController();
            return b.specialFeaturesSheet() && b.specialFeaturesSheet()->windowTitle() == title
                && !qobject_cast<QVLoadingReportViewController *>(shown);
        });
        return shown;
    };

    b.showStorageHealth(nullptr);
    auto *health = qobject_cast<QVVisualTableReportViewController *>(reportNamed(QStringLiteral("Storage Health")));
    ASSERT_NE(health, nullptr);
    // Health reports the unreadable history in its summary title.
    EXPECT_EQ(health->report().summaryTitle, QStringLiteral("SCAN HISTORY ERROR"));
    health->close(nullptr);
    ::unlink(broken.c_str());

    // With the broken file removed, Growth opens with no baselines.
    b.showStorageGrowth(nullptr);
    auto *growth = qobject_cast<QVStorageGrowthViewController *>(reportNamed(QStringLiteral("Storage Growth")));
    ASSERT_NE(growth, nullptr);
    EXPECT_TRUE(growth->baselines().empty());
    // Loading the view first makes sure the cleanup button exists before it is clicked.
    growth->view();
    // The click ends the Growth sheet and opens Guided Cleanup in the freed slot.
    growth->cleanupButton()->click();
    auto *guided = qobject_cast<QVGuidedCleanupViewController *>(reportNamed(QStringLiteral("Guided Cleanup")));
    ASSERT_NE(guided, nullptr);
    // Guided Cleanup covers the node the browser currently shows.
    EXPECT_EQ(guided->rootNode(), b.currentNode());
    guided->close(nullptr);
    EXPECT_EQ(b.specialFeaturesSheet(), nullptr);
}

} // namespace
