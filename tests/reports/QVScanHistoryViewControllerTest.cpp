// The Scan History window on a real History folder: what it shows, which
// rows can be chosen, deleting (one, several, an open one), showing a scan
// in the file manager, opening the folder, and overlapping loads.

#include "support/QVMissingFacility.h"
#include "support/QVScanFilesFixture.h"
#include "support/QVAccessibleLabels.h"
#include "overview/QVFakeFileManager.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVFileManager.h"
#include "platform/gui/QVSheet.h"
#include "reports/QVReportTableView.h"
#include "reports/QVHistoryDeleteButton.h"
#include "reports/QVScanHistoryTableModel.h"
#include "reports/QVScanHistoryViewController.h"
#include "support/QVRecordingOpener.h"
#include "support/QVFifoDeadline.h"

#include "reports/QVScanHistoryList.h"

#include <QDesktopServices>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QThreadPool>
#include <QUrl>

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>

namespace qvtest {


namespace {

// Drives the Scan History window against real scan files written into a test data folder's History
// directory. Each test writes scans with writeScanFile, opens the controller in a sheet on a
// visible host through the fixture's open, which waits for the first list, then acts through the
// controller's buttons, menus and alerts and checks its rows, labels and the files on disk. Alerts
// attached to the sheet are polled and answered by button title. After a deletion, the wait runs
// until the reloaded list drops the file. Replacement loaders held at gates fix the order of
// overlapping loads and show which pool they occupy. Scans take dates offset from shownDate, and
// rows are listed newest first.
constexpr double shownDate = 1700000000;

// Owns the data folder, the host widget the sheet attaches to, the controller and its sheet; data
// is declared first, so it is destroyed after everything that reads from it.
class ScanHistoryWindow : public ::testing::Test {
protected:
    ScanHistoryWindow()
    {
        QVScanHistoryFiles::historyDirectory();
        host.resize(1000, 700);
        // The host must be shown, because a child widget's isVisible is only true when all its
        // ancestors are visible; the table and label checks depend on that.
        host.show();
    }
    ~ScanHistoryWindow() override
    {
        // A sheet a test left open is ended first, the controller is dropped before its dialog is
        // deleted, and background work is awaited, so no load is still running when host and data
        // are destroyed.
        if (sheet)
            sheet->done(0);
        controller.reset();
        delete sheet;
        QVWaitForBackgroundWork(10000);
    }

    // Both the paths written and the archiveURLs expected in rows come from here, so the two
    // compare equal.
    std::string file(const std::string &name) const { return data.history() + "/" + name; }

    // Opens the window in a sheet on `host` and waits for its first list.
    QVScanHistoryViewController *open(std::optional<std::string> scope = std::nullopt,
                                      std::optional<std::string> currentURL = std::nullopt,
                                      std::optional<double> currentDate = std::nullopt)
    {
        // A null scope lists every location, and a given scope lists only that location.
        // currentURL and currentDate mark the scan on show, whose row then has current set.
        controller = std::make_unique<QVScanHistoryViewController>(scope, QStringLiteral("Archive"), currentURL,
                                                                   currentDate);
        // The sheet is built around the controller's view at 780 by 570 and then attached to host.
        sheet = QVNewSheetShowing(controller->view(), QStringLiteral("Scan History"), QSize(780, 570));
        QVBeginSheet(sheet, &host);
        // EXPECT rather than ASSERT, because ASSERT_* can only return from a void function; on a
        // timeout the failure is recorded and the controller is still returned.
        EXPECT_TRUE(spinUntil([&] { return controller->hasLoaded(); }));
        return controller.get();
    }

    std::vector<std::string> listedNames() const
    {
        std::vector<std::string> names;
        // Names are kept in the controller's row order, so comparisons check order as well as
        // content.
        for (const QVScanHistoryRow &row : controller->rows())
            names.push_back(QVLastPathComponent(row.archiveURL));
        return names;
    }

    QVAlert *waitForAlert()
    {
        QVAlert *alert = nullptr;
        // Polls for up to 5 seconds for a QVAlert attached to the sheet. It returns nullptr on a
        // timeout, which is why callers ASSERT on the result.
        spinUntil([&] { return (alert = qobject_cast<QVAlert *>(QVAttachedSheet(sheet))) != nullptr; },
                  std::chrono::seconds(5));
        return alert;
    }

    static void press(QVAlert *alert, const QString &title)
    {
        // The first button whose text matches is clicked. If none matches, a non-fatal failure is
        // recorded and nothing is clicked.
        for (QPushButton *button : alert->buttons()) {
            if (button->text() == title) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }

    // Waits for a reload after removals (the list no longer holds `gone`).
    bool waitForRemoval(const std::string &gone)
    {
        return spinUntil([&] {
            // isDeleting is checked first, so the wait cannot end while a deletion is still
            // running. hasLoaded is checked last, so the wait ends only once the reloaded list is
            // in.
            if (controller->isDeleting())
                return false;
            for (const QVScanHistoryRow &row : controller->rows())
                if (row.archiveURL == gone)
                    return false;
            return controller->hasLoaded();
        });
    }

    void selectRows(std::initializer_list<int> rows)
    {
        QTableView *table = controller->table();
        table->clearSelection();
        // Select|Rows adds each whole row to the current selection without clearing it, which
        // builds a multi-row selection without going through any click handling.
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    DataFolder data;
    QWidget host;
    std::unique_ptr<QVScanHistoryViewController> controller;
    // Owned by the fixture. Tests that end a sheet themselves delete it and reset this to nullptr.
    QDialog *sheet = nullptr;
};

TEST_F(ScanHistoryWindow, ShowsWhyItIsEmpty)
{
    // One scan, for /srv/b only. Scoping to /srv/a therefore finds nothing, and listing every
    // location finds that one scan.
    writeScanFile(file("1-b.sqlite"), "/srv/b", shownDate);
    struct Case {
        const char *name;
        std::optional<std::string> scope;
        const char *text;
        size_t rows;
    };
    // The message text is null for the listing case, so the summary and empty-label texts are
    // checked only when nothing is listed.
    const Case cases[] = {
        {"for one location without scans", std::string("/srv/a"), "No retained scans exist for this location yet.", 0},
        {"for every location", std::nullopt, nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.scope);
        EXPECT_EQ(controller->rows().size(), c.rows);
        EXPECT_EQ(controller->table()->isVisible(), c.rows != 0);
        EXPECT_EQ(controller->detailsLabel()->isVisible(), c.rows != 0);
        EXPECT_EQ(controller->emptyLabel()->isVisible(), c.rows == 0);
        EXPECT_FALSE(controller->loadingLabel()->isVisible());
        // labelTextsUnheard returns the view's label texts that a screen reader would not reach,
        // so an empty list is expected.
        EXPECT_EQ(labelTextsUnheard(*controller->view()), QStringList()) << "the summary reaches a screen reader";
        if (c.text) {
            EXPECT_EQ(controller->summaryValue()->text(), QStringLiteral("No scans"));
            EXPECT_EQ(controller->emptyLabel()->text(), QString::fromUtf8(c.text));
        }
        // Each case ends and deletes its own sheet and clears the pointer, so the next open starts
        // clean and the destructor does not delete it a second time.
        sheet->done(0);
        delete sheet;
        sheet = nullptr;
    }
}

// The scan on show can be neither chosen nor deleted; a right click on it
// still offers to show it, and leaves nothing to delete.
TEST_F(ScanHistoryWindow, OnlyScansOtherThanTheOneOnShowCanBeChosen)
{
    writeScanFile(file("3-a.sqlite"), "/srv/a", shownDate + 86400);
    // The middle scan is passed as the one on show, so row 1 is the current row in the
    // newest-first list.
    const std::string shown = writeScanFile(file("2-a.sqlite"), "/srv/a", shownDate);
    writeScanFile(file("1-a.sqlite"), "/srv/a", shownDate - 86400);
    open(std::string("/srv/a"), shown, shownDate);
    ASSERT_EQ(listedNames(), (std::vector<std::string>{"3-a.sqlite", "2-a.sqlite", "1-a.sqlite"}));
    EXPECT_TRUE(controller->rows()[1].current);
    EXPECT_TRUE(controller->deleteButtonForRow(0));
    // The current row gets no delete button: deleteButtonForRow returns null for it.
    EXPECT_FALSE(controller->deleteButtonForRow(1));
    EXPECT_EQ(controller->deleteButtonForRow(2)->archiveURL(), file("1-a.sqlite"));
    EXPECT_TRUE(controller->deleteButtonForRow(2)->accessibleName().startsWith(QStringLiteral("Delete scan of a from ")));

    controller->table()->selectAll();
    // selectAll selects all three rows, but row 1 is left out of the deletable rows, so the label
    // counts 2.
    EXPECT_EQ(controller->selectedDeletableRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(controller->selectionLabel()->text(), QStringLiteral("2 scans selected"));
    EXPECT_TRUE(controller->deleteSelectedButton()->isEnabled());

    // A right click on the current row replaces the selection with that row alone. The menu holds
    // only Reveal, and the selection leaves nothing to delete.
    QMenu *menu = controller->contextMenuForRow(1);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Reveal in File Manager"));
    EXPECT_TRUE(controller->selectedDeletableRows().empty());
    EXPECT_EQ(controller->selectionLabel()->text(), QStringLiteral("Select scans to remove."));
    EXPECT_FALSE(controller->deleteSelectedButton()->isEnabled());
    // With nothing deletable selected, the call returns without asking, so no alert attaches to
    // the sheet.
    controller->deleteSelectedHistoryScans(nullptr);
    EXPECT_FALSE(QVAttachedSheet(sheet)) << "nothing to delete: no question";

    // A right click on a deletable row selects just that row, as the "1 scan selected" text shows.
    ASSERT_TRUE(controller->contextMenuForRow(2));
    EXPECT_EQ(controller->selectionLabel()->text(), QStringLiteral("1 scan selected"));
    // Row 7 is past the three rows, so no menu is returned.
    EXPECT_FALSE(controller->contextMenuForRow(7));
}

TEST_F(ScanHistoryWindow, DeletesChosenScansWithTheirCompanionsAfterAsking)
{
    const std::string newest = writeScanFile(file("3-a.sqlite"), "/srv/a", shownDate + 2, 3 * 4096);
    const std::string middle = writeScanFile(file("2-b.sqlite"), "/srv/b", shownDate + 1, 2 * 4096);
    const std::string oldest = writeScanFile(file("1-a.sqlite"), "/srv/a", shownDate, 4096);
    // An empty file named after the middle scan with -journal appended, which must go together
    // with its scan.
    std::ofstream(middle + "-journal").flush();
    std::vector<std::string> released;
    std::vector<std::string> removedFiles;
    std::vector<std::string> removedLocations;
    open();
    // The first handler receives the files to release before they are removed. The second receives
    // the removed files and the location of each.
    controller->setRetainedScansHandlers(
        {[&](const std::vector<std::string> &files) { released = files; },
         [&](const std::vector<std::string> &files, const std::vector<std::string> &locations) {
             removedFiles = files;
             removedLocations = locations;
         }});

    // One row's button, answered with Return: Cancel, nothing goes.
    controller->deleteButtonForRow(0)->click();
    QVAlert *alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Delete this retained scan?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The scan database will be removed permanently."));
    // The first button is not the default, so Return answers with another button; the scan still
    // existing afterwards shows that Return meant Cancel.
    EXPECT_FALSE(alert->buttons().at(0)->isDefault());
    // A QPointer, because the alert may be deleted once it is answered; a plain pointer could
    // dangle in the wait below.
    const QPointer<QVAlert> answered(alert);
    QTest::keyClick(alert, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !answered || !answered->isVisible(); }));
    EXPECT_TRUE(pathExists(newest));
    EXPECT_TRUE(released.empty());

    // Rows 1 and 2 are the middle and oldest scans; the newest, in row 0, stays.
    selectRows({1, 2});
    controller->deleteSelectedButton()->click();
    alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Delete 2 retained scans?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The selected scan databases will be removed permanently."));
    press(alert, QStringLiteral("Delete"));
    ASSERT_TRUE(waitForRemoval(oldest));
    EXPECT_FALSE(pathExists(middle));
    EXPECT_FALSE(pathExists(middle + "-journal"));
    EXPECT_FALSE(pathExists(oldest));
    EXPECT_TRUE(pathExists(newest));
    // Both handlers get the paths in row order, and each path is paired with its own location:
    // /srv/b for middle, /srv/a for oldest.
    EXPECT_EQ(released, (std::vector<std::string>{middle, oldest}));
    EXPECT_EQ(removedFiles, (std::vector<std::string>{middle, oldest}));
    EXPECT_EQ(removedLocations, (std::vector<std::string>{"/srv/b", "/srv/a"}));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"3-a.sqlite"});
    EXPECT_EQ(controller->rows().front().change, QStringLiteral("\u2014")) << "its previous scan is gone";
    EXPECT_EQ(controller->selectionLabel()->text(), QStringLiteral("Select scans to remove."));
    EXPECT_FALSE(QVAttachedSheet(sheet)) << "no failure to tell";
}

// A scan this process still reads from is not removed under it: the owner
// is asked to let go first, and one it keeps is refused with the reason.
TEST_F(ScanHistoryWindow, RefusesAScanStillOpenUnlessItsOwnerLetsGo)
{
    const std::string held = writeScanFile(file("2-a.sqlite"), "/srv/a", shownDate + 1);
    writeScanFile(file("1-a.sqlite"), "/srv/a", shownDate);
    // Opening a store on the newer scan keeps it open in this process, so the first delete of row
    // 0 must be refused.
    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(held, nullptr);
    ASSERT_TRUE(store);
    open();

    controller->deleteButtonForRow(0)->click();
    press(waitForAlert(), QStringLiteral("Delete"));
    QVAlert *failure = waitForAlert();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->messageText(), QStringLiteral("A retained scan could not be deleted."));
    // The failure text starts with the file's name and goes on to give the reason.
    EXPECT_TRUE(failure->informativeText().startsWith(QStringLiteral("2-a.sqlite: ")));
    EXPECT_TRUE(failure->informativeText().contains(QStringLiteral("open in Quorvane")));
    EXPECT_TRUE(pathExists(held));
    press(failure, QStringLiteral("OK"));

    // This time the release handler drops the store when the held file is among those to release,
    // so the second attempt can remove it. No removal handler is given.
    controller->setRetainedScansHandlers({[&](const std::vector<std::string> &files) {
                                              if (std::find(files.begin(), files.end(), held) != files.end())
                                                  store.reset();
                                          },
                                          {}});
    // The click waits until row 0 has a delete button again.
    ASSERT_TRUE(spinUntil([&] { return controller->deleteButtonForRow(0) != nullptr; }));
    controller->deleteButtonForRow(0)->click();
    press(waitForAlert(), QStringLiteral("Delete"));
    ASSERT_TRUE(waitForRemoval(held));
    EXPECT_FALSE(pathExists(held));
    EXPECT_FALSE(QVAttachedSheet(sheet));
}

TEST_F(ScanHistoryWindow, ShowsAScanOrTheFolderInTheFileManager)
{
    FakeFileManager fileManager;
    // The fake file manager needs a private session bus; without one the test is skipped rather
    // than failed.
    if (!fileManager.start())
        QV_SKIP_WITHOUT_FACILITY() << "no private session bus for a file manager";
    const std::string scan = writeScanFile(file("1-a.sqlite"), "/srv/a", shownDate);
    RecordingOpener opener;
    // QDesktopServices now sends file URLs to opener's open slot instead of a real application,
    // and opener records each URL.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    open();

    QMenu *menu = controller->contextMenuForRow(0);
    ASSERT_TRUE(menu);
    // The menu's only action on a revealable row is Reveal, which sends ShowItems with the scan's
    // file URI.
    menu->actions().front()->trigger();
    ASSERT_TRUE(spinUntil([&] { return !fileManager.calls().empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(fileManager.calls().front().method, QStringLiteral("ShowItems"));
    EXPECT_EQ(fileManager.calls().front().uris, QStringList{QVFileManager::fileURI(scan)});
    // A file outside History (the cache, a scan file that is there) is
    // never shown from here. The scan shown again next reaches the file
    // manager after any call made before it.
    writeScanFile(data.cache(), "/srv/a", shownDate);
    controller->revealHistoryScanInFinder(data.cache());
    controller->revealHistoryScanInFinder(scan);
    // Exactly two calls are expected, the menu's and the second reveal's. A call for the cache
    // file would make three and leave the scan's call no longer last.
    ASSERT_TRUE(spinUntil([&] { return fileManager.calls().size() >= 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(fileManager.calls().size(), 2u);
    EXPECT_EQ(fileManager.calls().back().uris, QStringList{QVFileManager::fileURI(scan)});

    // The folder button opens History through QDesktopServices, so opener records exactly one URL,
    // the History path.
    controller->openScanFolderButton()->click();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.front().toLocalFile().toStdString(), data.history());

    // Nothing can open folders: the window says so, and where the folder is.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    controller->openScanFolderButton()->click();
    QVAlert *unopened = waitForAlert();
    ASSERT_TRUE(unopened);
    EXPECT_EQ(unopened->messageText(), QStringLiteral("The scan folder could not be opened."));
    EXPECT_EQ(unopened->informativeText(),
              QStringLiteral("No application could open \u201C%1\u201D.").arg(QString::fromStdString(data.history())));
    press(unopened, QStringLiteral("OK"));
    // The handler is registered again, so the count staying at 1 later proves that the
    // missing-folder case opened nothing.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");

    // Gone since: the window says so.
    ASSERT_EQ(::unlink(scan.c_str()), 0);
    // rmdir only succeeds on an empty directory, so the scan had to be unlinked first.
    ASSERT_EQ(::rmdir(data.history().c_str()), 0);
    EXPECT_FALSE(controller->contextMenuForRow(0)) << "nothing to show for a file that is gone";
    controller->openScanFolderButton()->click();
    QVAlert *alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText(), QStringLiteral("The scan folder is not available."));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Quorvane creates this folder when it saves the first retained scan."));
    press(alert, QStringLiteral("OK"));
    EXPECT_EQ(opener.opened.size(), 1);
    // The handler is unset at the end so that it does not stay registered on opener, a local,
    // after the test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// A FIFO named like a scan beside a valid one: the list reads past it
// without waiting for a writer, shows the valid scan and counts the FIFO
// as an unreadable scan it skipped.
TEST_F(ScanHistoryWindow, AFifoNamedLikeAScanIsSkippedAndCounted)
{
    const std::string valid = writeScanFile(file(historyFileName(2000000, 1)), "/srv/a", shownDate);
    const std::string fifo = file(historyFileName(3000000, 2));
    // A FIFO given a scan-like name that sorts after the valid scan. Opening a FIFO for reading
    // blocks until a writer opens it, which is the wait the load must avoid.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    QVScanHistoryList list;
    // The loader is called directly, with only the History path set in the query, inside a helper
    // that fails if the call blocks on the FIFO.
    ASSERT_TRUE(endsWithoutWaitingOnFifo(fifo, [&] { list = QVLoadScanHistory({data.history(), {}, {}, {}}); }))
        << "the load waited on the FIFO";
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows.front().archiveURL, valid);
    EXPECT_TRUE(list.summaryDetail.contains(QStringLiteral("1 unreadable scan")))
        << list.summaryDetail.toStdString();
    EXPECT_TRUE(list.summaryDetail.contains(QStringLiteral("is not a regular file")))
        << list.summaryDetail.toStdString();

    // The window's own load shows only the valid scan as well.
    open();
    EXPECT_EQ(listedNames(), std::vector<std::string>{historyFileName(2000000, 1)});
}

// Loads that never come back (a History folder on a mount that stopped
// answering) hold none of the threads a cleanup's steps run on: with more
// of them stuck than that pool has threads, its work still runs.
TEST_F(ScanHistoryWindow, StuckLoadsLeaveTheCleanupsThreadsFree)
{
    // One scan, so the first open finishes normally before the loader is replaced.
    writeScanFile(file(historyFileName(1, 1)), "/srv/a", shownDate);
    open();
    auto gate = std::make_shared<Gate>();
    // Every later load blocks at the gate before it reads the folder.
    controller->setLoader([gate](const QVScanHistoryQuery &query) {
        gate->wait();
        return QVLoadScanHistory(query);
    });
    // The gate opens on scope exit, so an ASSERT that returns early still frees the stuck loads
    // before the fixture waits for background work.
    struct OpenAtEnd {
        std::shared_ptr<Gate> gate;
        ~OpenAtEnd() { gate->open(); }
    } openAtEnd{gate};
    // One reload more than the user-initiated pool has threads: if loads ran on that pool, every
    // one of its threads would be held.
    const int stuck = QVUserInitiatedPool()->maxThreadCount() + 1;
    for (int load = 0; load < stuck; ++load)
        controller->reloadHistory();
    // At least one load must be waiting at the gate before the pool is probed; otherwise nothing
    // would be stuck yet.
    ASSERT_TRUE(spinUntil([&] { return gate->arrived() >= 1; }));

    auto ran = std::make_shared<std::atomic<bool>>(false);
    // A task dispatched to the user-initiated pool, the one cleanup steps use, must run within 30
    // seconds while the loads are still stuck.
    QVDispatchUserInitiated([ran] { ran->store(true); });
    EXPECT_TRUE(spinUntil([&] { return ran->load(); }, std::chrono::seconds(30)))
        << "a cleanup's step waited behind Scan History loads";
    gate->open();
    // Once the gate opens, the loads finish and the loading label is hidden again.
    EXPECT_TRUE(spinUntil([&] { return !controller->loadingLabel()->isVisible(); }));
}

// Two loads under way: only the newer one's list reaches the screen, even
// when the older one finishes first.
TEST_F(ScanHistoryWindow, OnlyTheNewestLoadIsShown)
{
    writeScanFile(file("1-a.sqlite"), "/srv/a", shownDate);
    open();
    // Each load waits at a gate of its own before it reads the folder.
    std::vector<std::shared_ptr<Gate>> gates{std::make_shared<Gate>(), std::make_shared<Gate>()};
    auto started = std::make_shared<std::atomic<int>>(0);
    controller->setLoader([gates, started](const QVScanHistoryQuery &query) {
        // The start count picks the gate: the first load waits at gates[0] and the second at
        // gates[1].
        gates[size_t(started->fetch_add(1)) % gates.size()]->wait();
        return QVLoadScanHistory(query);
    });
    struct OpenAtEnd {
        std::vector<std::shared_ptr<Gate>> gates;
        ~OpenAtEnd()
        {
            for (const auto &gate : gates)
                gate->open();
        }
    } openAtEnd{gates};
    // Each reload's arrival at its gate is awaited before the next reload, so the start order is
    // fixed.
    controller->reloadHistory();
    ASSERT_TRUE(spinUntil([&] { return gates[0]->arrived() == 1; }));
    controller->reloadHistory();
    ASSERT_TRUE(spinUntil([&] { return gates[1]->arrived() == 1; }));
    EXPECT_TRUE(controller->loadingLabel()->isVisible());
    EXPECT_FALSE(controller->table()->isVisible());

    // The older load reads and reports while the newer one waits.
    writeScanFile(file("2-a.sqlite"), "/srv/a", shownDate + 1);
    gates[0]->open();
    // Its worker is done, the newer one still waits at its gate, and what
    // the older load posted has run.
    ASSERT_TRUE(waitUntilSettled(QVHistoryReadPool(), 1));
    EXPECT_EQ(gates[0]->passed(), 1);
    EXPECT_TRUE(controller->loadingLabel()->isVisible()) << "the older list was dropped";
    EXPECT_EQ(listedNames(), std::vector<std::string>{"1-a.sqlite"});

    // Written before the newer gate opens, so the newest load lists all three scans, newest first.
    writeScanFile(file("3-a.sqlite"), "/srv/a", shownDate + 2);
    gates[1]->open();
    ASSERT_TRUE(spinUntil([&] { return !controller->loadingLabel()->isVisible(); }));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"3-a.sqlite", "2-a.sqlite", "1-a.sqlite"}));
}

} // namespace
} // namespace qvtest

