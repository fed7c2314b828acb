// The shell's saved scans, driven through the real delegate on an offscreen
// window: real scans of real folders, real scan databases in a temporary
// XDG data folder.

#include "support/QVMissingFacility.h"
#include "support/QVScanFilesFixture.h"
#include "QVShellFixture.h"
#include "store/QVScanStoreTestSupport.h"

#include "app/QVScanMarker.h"
#include "appearance/QVFormatByteCount.h"
#include "platform/QVDispatch.h"
#include "platform/QVTrash.h"
#include "support/QVTestSystem.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVSheet.h"
#include "reports/QVHistoryDeleteButton.h"
#include "reports/QVScanHistoryViewController.h"

#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>

namespace qvtest {
namespace {

// Drives a TestDelegate on an offscreen window through everything the shell does with saved scans:
// offering finished scans, saving them to History and the cache, restoring them at launch,
// forgetting, deleting and removing them, and the scan marker and leftover cleanup. Each test gets
// a temporary data folder and a tree of real folders to scan, and the delegate logs its calls into
// the fixture's CallLog. launch() must run before window(), overview() or the alert helpers are
// used. The beep and save handlers it installs count into the fixture, and waitForSaves() compares
// against that running count. TearDown closes sheets and lets background work end before the
// delegate goes.
class ScanCacheTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Dialogs are hidden first so no sheet is still up while the delegate is torn down.
        closeSheets();
        // Background work is awaited only while a delegate exists, and before it is destroyed, so
        // the work it started ends first.
        if (delegate)
            finishBackgroundWork();
        delegate.reset();
        // The beep handler captures this fixture, so it is cleared before the fixture is
        // destroyed.
        QVSetBeepHandler({});
        // Objects released with deleteLater are deleted here; processEvents alone does not deliver
        // deferred deletes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    static void finishBackgroundWork()
    {
        // Processing events after the wait delivers whatever the finished work posted back to the
        // main thread.
        QVWaitForBackgroundWork();
        QCoreApplication::processEvents();
    }

    static void closeSheets()
    {
        // Hides every top-level QDialog, alerts included, without deleting them.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                dialog->hide();
        }
    }

    void launch()
    {
        // The handlers are installed before the launch calls, so beeps and saves during launch
        // itself are counted too.
        QVSetBeepHandler([this] { ++beeps; });
        delegate = std::make_unique<TestDelegate>(&calls);
        // The terminate handler does nothing, so a request to terminate leaves the test process
        // running.
        delegate->setTerminateHandler([](int) {});
        delegate->setScanSaveObserver([this] { ++savesEnded; });
        // Called in the order the application lifecycle uses: will-finish, then did-finish.
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
    }

    // Both accessors dereference the delegate, so they need launch() to have run.
    QMainWindow *window() const { return delegate->window(); }
    QVOverviewViewController *overview() const { return delegate->overviewController(); }

    // The alert on the window, once one is up.
    QVAlert *waitForAlert()
    {
        QVAlert *alert = nullptr;
        // Polls for up to 20 seconds for a visible QVAlert attached to the window; on timeout it
        // returns whatever was last attached, null when nothing was, and callers check for null.
        spinUntil([&] {
            alert = qobject_cast<QVAlert *>(QVAttachedSheet(window()));
            return alert && alert->isVisible();
        }, std::chrono::seconds(20));
        return alert;
    }

    static QStringList buttonTitles(const QVAlert *alert)
    {
        QStringList titles;
        // Titles are collected in the alert's button order, so comparisons also check that order.
        for (const QPushButton *button : alert->buttons())
            titles << button->text();
        return titles;
    }

    static void press(QVAlert *alert, const QString &title)
    {
        // Clicks the first button whose text matches exactly, then processes events so the click's
        // handlers run before the caller continues.
        for (QPushButton *button : alert->buttons()) {
            if (button->text() == title) {
                button->click();
                QCoreApplication::processEvents();
                return;
            }
        }
        // A non-fatal failure: the test goes on after a missing button.
        ADD_FAILURE() << "no button " << title.toStdString();
    }

    bool waitForSaves(int count)
    {
        // The count is the running total since launch, not a number of new saves: after three
        // saves, waitForSaves(5) waits for two more.
        const bool done = spinUntil([&] { return savesEnded >= count; }, std::chrono::seconds(30));
        QCoreApplication::processEvents();
        return done;
    }

    // A real scan of a new folder named `name` holding one file.
    QVScanNodePtr scanFolder(const std::string &name, size_t bytes = 30000)
    {
        // Each folder holds a single file of the given size, 30000 bytes unless stated.
        folders.makeFile(name + "/content.bin", bytes);
        // A real scan of the folder on disk, not a made-up tree.
        QVScanNodePtr root = scannedTree(folders.pathOf(name));
        // EXPECT rather than ASSERT, since this helper returns a value; a null root goes back to
        // the test.
        EXPECT_TRUE(root);
        return root;
    }

    static std::string cachedLocation(const std::string &cache)
    {
        const std::optional<QVScanMetadata> metadata = metadataOf(cache);
        return metadata ? metadata->locationPath : std::string("<none>");
    }

    // The temporary data folder holding History, the cache and the marker.
    DataFolder data;
    // The folders that scanFolder() creates and scans.
    TempTree folders;
    // Handed to the delegate at launch to record its calls.
    CallLog calls;
    int beeps = 0;
    // Raised by the save observer each time a save ends, successful or not.
    int savesEnded = 0;
    // Created by launch() and reset by TearDown or by tests that relaunch.
    std::unique_ptr<TestDelegate> delegate;
};

TEST_F(ScanCacheTest, FinishedScansAreOfferedOneAfterAnotherAndYesDropsTheRest)
{
    launch();
    const QVScanNodePtr a = scanFolder("alpha");
    const QVScanNodePtr b = scanFolder("beta");
    const QVScanNodePtr c = scanFolder("gamma");
    // Two scans accepted while no sheet is up: alpha is prompted first and beta waits in the
    // queue.
    delegate->acceptCompletedScan(a);
    delegate->acceptCompletedScan(b);
    EXPECT_EQ(QVAttachedSheet(window()), nullptr) << "the prompt waits a moment";

    QVAlert *first = waitForAlert();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->messageText(), QStringLiteral("Do you want to view the scan results for “alpha”?"));
    EXPECT_TRUE(first->informativeText().isEmpty());
    // Exactly two buttons, in this order.
    EXPECT_EQ(buttonTitles(first), (QStringList{QStringLiteral("Yes"), QStringLiteral("Cancel")}));
    // A scan that ends while the prompt is up is saved but not offered.
    delegate->acceptCompletedScan(c);
    // Only beta is queued; gamma, accepted while alpha's prompt is up, was not added.
    EXPECT_EQ(delegate->completedScanPromptQueue().size(), 1u);
    press(first, QStringLiteral("Cancel"));
    // Cancel opens no browser.
    EXPECT_EQ(delegate->browserController(), nullptr);

    QVAlert *second = waitForAlert();
    ASSERT_NE(second, nullptr);
    // Each prompt is a new alert, not the first one reused.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->messageText(), QStringLiteral("Do you want to view the scan results for “beta”?"));
    press(second, QStringLiteral("Yes"));
    ASSERT_NE(delegate->browserController(), nullptr);
    // Yes shows the browser on the prompted scan's own tree.
    EXPECT_EQ(delegate->browserController()->rootNode(), b);
    // Three saves ended: alpha, beta and gamma, offered or not.
    EXPECT_TRUE(waitForSaves(3));

    // Two more in a row; "Yes" on the first shows it and drops the second.
    delegate->showOverview();
    const QVScanNodePtr d = scanFolder("delta");
    const QVScanNodePtr e = scanFolder("epsilon");
    delegate->acceptCompletedScan(d);
    delegate->acceptCompletedScan(e);
    QVAlert *third = waitForAlert();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->messageText(), QStringLiteral("Do you want to view the scan results for “delta”?"));
    press(third, QStringLiteral("Yes"));
    EXPECT_EQ(delegate->browserController()->rootNode(), d);
    // "epsilon" waits in the queue until the next prompt's turn comes: the
    // queue empties then, and a prompt shown for it would be up by then.
    ASSERT_EQ(delegate->completedScanPromptQueue().size(), 1u);
    EXPECT_EQ(delegate->completedScanPromptQueue().front(), e);
    // Five saves in all so far, delta and epsilon being the fourth and fifth.
    EXPECT_TRUE(waitForSaves(5));
    EXPECT_TRUE(spinUntil([&] { return delegate->completedScanPromptQueue().empty(); }));
    // Runs what is left queued on the main thread so a late prompt, if any, would be up before the
    // check below.
    EXPECT_TRUE(drainMainThread());
    EXPECT_EQ(QVAttachedSheet(window()), nullptr) << "the rest of the queue was dropped";

    // While the browser is shown a finished scan is saved, never offered.
    const QVScanNodePtr f = scanFolder("phi");
    delegate->acceptCompletedScan(f);
    EXPECT_TRUE(delegate->completedScanPromptQueue().empty());
    EXPECT_TRUE(waitForSaves(6));
    EXPECT_EQ(QVAttachedSheet(window()), nullptr);
    // phi, as the current result, has replaced the cache.
    EXPECT_EQ(cachedLocation(data.cache()), f->url());
}

TEST_F(ScanCacheTest, TheStartupDiskIsOfferedUnderItsName)
{
    const struct {
        const char *url;
        std::optional<std::string> name; // none: the name the node gets from its URL
        const char *shown;
    } cases[] = {
        {"/", std::nullopt, "Startup Disk"},
        {"/", "", "Startup Disk"},
        {"/srv/data", "", "data"},
        {"/srv/data", "Data Disk", "Data Disk"},
        {"/media/usb", "/", "Startup Disk"},
    };
    for (const auto &c : cases) {
        QVScanNodePtr root = QVScanNode::create(c.url, true);
        if (c.name)
            root->setName(*c.name);
        EXPECT_EQ(QVAppDelegate::scanPromptName(root), QString::fromUtf8(c.shown)) << c.url;
    }

    launch();
    // The row offering the scan asks whether "/" changed since: that walk
    // of the real disk is recorded, not made.
    auto snapshotsAsked = std::make_shared<std::vector<std::string>>();
    // The capturer records each asked URL and never calls the handler, so no walk of "/" takes
    // place.
    overview()->setSnapshotCapturer([snapshotsAsked](const std::string &url, QVOverviewViewController::SnapshotHandler) {
        snapshotsAsked->push_back(url);
    });
    // A made-up tree for "/", not a real scan.
    delegate->acceptCompletedScan(scanTree("/", 1700000000));
    QVAlert *prompt = waitForAlert();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->messageText(), QStringLiteral("Do you want to view the scan results for “Startup Disk”?"));
    press(prompt, QStringLiteral("Cancel"));
    // Exactly one snapshot was asked for, and only for "/".
    EXPECT_EQ(*snapshotsAsked, std::vector<std::string>{"/"});
}

TEST_F(ScanCacheTest, AFinishedScanIsSavedToHistoryAndTheCache)
{
    launch();
    const QVScanNodePtr root = scanFolder("photos", 123456);
    // Saved with the current generation but never accepted, so the scan is not the current result.
    delegate->saveCachedScanForRoot(root, delegate->scanGeneration());
    // Not the current result: History only.
    ASSERT_TRUE(waitForSaves(1));
    // A save that is not of the current result writes no cache.
    EXPECT_FALSE(pathExists(data.cache()));

    delegate->acceptCompletedScan(root);
    // Accepting makes the scan current at once, in the delegate and in the overview, before its
    // save has ended.
    EXPECT_EQ(delegate->cachedRoot(), root) << "the result is current before its save ends";
    EXPECT_EQ(overview()->cachedRoot(), root);
    // Two saves in all: the History-only one above and this one.
    ASSERT_TRUE(waitForSaves(2));
    const std::vector<std::string> history = QVScanHistoryFiles::historyDatabases();
    // Each save wrote its own History file.
    ASSERT_EQ(history.size(), 2u);
    for (const std::string &file : {history[0], history[1], data.cache()}) {
        const std::optional<QVScanMetadata> metadata = metadataOf(file);
        ASSERT_TRUE(metadata) << file;
        EXPECT_EQ(metadata->locationPath, folders.pathOf("photos"));
        // The logical size in the metadata matches the root's size.
        EXPECT_EQ(uint64_t(metadata->logicalSize), root->size());
        RawDatabase database(file);
        // The file's row holds the bytes allocated on disk, not its 123456-byte length.
        EXPECT_EQ(uint64_t(database.integer("SELECT size FROM items WHERE name='content.bin'")),
                  allocatedBytes(folders.pathOf("photos/content.bin")));
    }
    ASSERT_TRUE(root->scanStore());
    EXPECT_EQ(root->scanStore()->url(), history[1]) << "the tree is attached to its newest History file";
    EXPECT_EQ(root->tree().source(), QVScanTree::Source::Memory) << "the tree in memory answers for the scan";
    // The root is the database's node 0.
    EXPECT_EQ(root->databaseNodeID(), 0);
    // A save writes through pending copies, and none is left once it ends.
    EXPECT_TRUE(QVScanHistoryFiles::staleTemporaryFiles().empty()) << "no pending copy is left";
    closeSheets();
}

TEST_F(ScanCacheTest, OnlyTheCurrentResultOfTheCurrentBatchReplacesTheCache)
{
    launch();
    const QVScanNodePtr first = scanFolder("first");
    delegate->acceptCompletedScan(first);
    ASSERT_TRUE(waitForSaves(1));
    // With no earlier result, the first scan's save becomes the cache.
    ASSERT_EQ(cachedLocation(data.cache()), first->url());

    // A new batch begins before the save of the earlier scan ends.
    const QVScanNodePtr stale = scanFolder("stale");
    delegate->acceptCompletedScan(stale);
    // Starting a new batch here, before stale's save ends, leaves that save belonging to an
    // earlier batch.
    delegate->beginPersistentScan();
    ASSERT_TRUE(waitForSaves(2));
    // The stale save did not replace the cache; first is still there.
    EXPECT_EQ(cachedLocation(data.cache()), first->url());
    EXPECT_EQ(QVScanHistoryFiles::historyDatabases().size(), 2u) << "its History file is still written";

    // A later scan became current before the save ended.
    const QVScanNodePtr overtaken = scanFolder("overtaken");
    const QVScanNodePtr current = scanFolder("current");
    delegate->acceptCompletedScan(overtaken);
    delegate->acceptCompletedScan(current);
    // Four saves in all: first, stale, overtaken and current.
    ASSERT_TRUE(waitForSaves(4));
    // Only the scan that was current when its save ended replaced the cache; overtaken, saved
    // under it, did not.
    EXPECT_EQ(cachedLocation(data.cache()), current->url());
    // Every save still wrote a History file, whether or not it replaced the cache.
    EXPECT_EQ(QVScanHistoryFiles::historyDatabases().size(), 4u);
    EXPECT_TRUE(QVScanHistoryFiles::staleTemporaryFiles().empty());
    closeSheets();
}

TEST_F(ScanCacheTest, ASaveThatFailsIsShownAfterTheSheetThatIsUp)
{
    const struct {
        const char *name;
        std::string blocked;    // made a folder holding a file, or a file
        bool blockWithFile;
    } cases[] = {
        {"History cannot be written", "History", true},
        {"the cache cannot be replaced", "LastScan.sqlite/inside", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A data folder of its own for each case, so one case's blocking does not reach the next.
        DataFolder folder;
        // Reset because waitForSaves counts from zero for this launch.
        savesEnded = 0;
        launch();
        finishBackgroundWork(); // the restore at launch is done with the folders
        // The History folder made a plain file, or the cache a folder that
        // is not empty: the write or the rename fails.
        std::filesystem::remove_all(folder.data() + "/History");
        if (c.blockWithFile) {
            std::ofstream(folder.data() + "/" + c.blocked) << "x";
        } else {
            std::filesystem::create_directories(folder.data() + "/" + c.blocked);
            // The History folder is recreated, so in this case only the cache replacement fails.
            QVScanHistoryFiles::historyDirectory();
        }

        // An unrelated sheet put up before the save, so the failure has to wait for it.
        auto *other = new QVAlert;
        other->setMessageText(QStringLiteral("Another sheet"));
        // Shown with no completion handler.
        other->beginSheetModal(window(), nullptr);
        const QVScanNodePtr root = scanFolder(std::string("blocked-") + (c.blockWithFile ? "a" : "b"));
        delegate->acceptCompletedScan(root);
        ASSERT_TRUE(waitForSaves(1));
        EXPECT_EQ(QVAttachedSheet(window()), other) << "the failure waits for the sheet that is up";
        press(other, QStringLiteral("OK"));

        QVAlert *failure = waitForAlert();
        ASSERT_NE(failure, nullptr);
        // The message has a fixed prefix followed by the reason.
        EXPECT_TRUE(failure->messageText().startsWith(QStringLiteral("The scan could not be saved: ")))
            << failure->messageText().toStdString();
        // Longer than the prefix, so a reason was actually given.
        EXPECT_GT(failure->messageText().size(), QStringLiteral("The scan could not be saved: ").size());
        EXPECT_EQ(failure->alertStyle(), QVAlert::Style::Warning);
        press(failure, QStringLiteral("OK"));
        // A failed save leaves no pending copy behind.
        EXPECT_TRUE(QVScanHistoryFiles::staleTemporaryFiles().empty());
        closeSheets();
        finishBackgroundWork();
        // Destroyed here, after its work has ended, so the next case's launch starts with no
        // earlier delegate alive.
        delegate.reset();
    }
}

// A save that would leave the data folder's disk with too little free is
// skipped, and the user is told how much it needs and what the disk has.
TEST_F(ScanCacheTest, ASaveThatWouldFillTheDiskIsSkippedAndSaysWhatItNeeds)
{
    std::string whyNot;
    // A 64 MB tmpfs over the data folder: far less than the 1.1 GB the save must leave free, so
    // any save is refused.
    auto disk = ScopedMount::mountTmpfs(data.data(), "size=64m", whyNot);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs: " << whyNot;
    launch();
    // Launch-time work ends on the new disk before the scan is accepted.
    finishBackgroundWork();
    const QVScanNodePtr root = scanFolder("photos");
    delegate->acceptCompletedScan(root);
    ASSERT_TRUE(waitForSaves(1));
    QVAlert *failure = waitForAlert();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->messageText(),
              QStringLiteral("The scan could not be saved: it needs about %1 of disk space, and the disk that holds "
                             "\u201C%2\u201D has %3 free (Quorvane always leaves 1.1 GB free there).")
                  .arg(QVFormatByteCount(2 * QVScanStore::estimatedFileSize(root)),
                       QString::fromStdString(data.data()), QVFormatByteCount(disk->availableBytes())));
    press(failure, QStringLiteral("OK"));
    // A refused save writes neither a History file nor the cache.
    EXPECT_TRUE(historyNames().empty());
    EXPECT_FALSE(pathExists(data.cache()));
    finishBackgroundWork();
    delegate.reset();
}

TEST_F(ScanCacheTest, LaunchRestoresTheNewestScanOfEveryLocationNewestFirst)
{
    QVScanHistoryFiles::historyDirectory();
    // Two scans of /srv/a, dated 1000 and 4000.
    writeScanFile(data.history() + "/1-a.sqlite", "/srv/a", 1000);
    writeScanFile(data.history() + "/2-a.sqlite", "/srv/a", 4000);
    writeScanFile(data.history() + "/3-b.sqlite", "/srv/b", 3000);
    // /srv/b has two files with the same date, 3000; the cache also holds /srv/b at 3000.
    writeScanFile(data.history() + "/4-b.sqlite", "/srv/b", 3000);
    writeScanFile(data.history() + "/5-c.sqlite", "/srv/c", 2000);
    // /srv/d at 5000 is forgotten at that same date below.
    writeScanFile(data.history() + "/6-d.sqlite", "/srv/d", 5000);
    writeScanFile(data.cache(), "/srv/b", 3000);
    // A forgotten date hides every scan of its location that is not newer than it.
    QVSettingsFile::standard().setObject(QVariantMap{{QStringLiteral("/srv/d"), 5000.0}},
                                         QStringLiteral("QVForgottenScanDatesByPath"));
    launch();
    ASSERT_TRUE(spinUntil([&] { return !overview()->restoredScanRoots().empty(); }));
    std::vector<std::pair<std::string, std::string>> restored;
    for (const QVScanNodePtr &root : overview()->restoredScanRoots())
        restored.emplace_back(root->url(), QVLastPathComponent(root->scanStore()->url()));
    // /srv/a comes back from its newer file, /srv/b from 3-b.sqlite rather than 4-b.sqlite, and
    // /srv/c from its only file; /srv/d is left out. The order is by date, newest first: 4000,
    // 3000, 2000.
    EXPECT_EQ(restored, (std::vector<std::pair<std::string, std::string>>{
                            {"/srv/a", "2-a.sqlite"}, {"/srv/b", "3-b.sqlite"}, {"/srv/c", "5-c.sqlite"}}));
    // The newest restored result becomes the current one.
    EXPECT_EQ(delegate->cachedRoot(), overview()->restoredScanRoots().front());
    // No sheet comes up, since every file was readable.
    EXPECT_EQ(QVAttachedSheet(window()), nullptr) << "nothing to report";
}

TEST_F(ScanCacheTest, AnUnreadableSavedScanIsReportedOnceAtLaunch)
{
    QVScanHistoryFiles::historyDirectory();
    folders.makeFileWithContent("broken.sqlite", "not a scan");
    // Two unreadable copies in History, plus one good file.
    std::filesystem::copy_file(folders.pathOf("broken.sqlite"), data.history() + "/1-broken.sqlite");
    std::filesystem::copy_file(folders.pathOf("broken.sqlite"), data.history() + "/2-broken.sqlite");
    writeScanFile(data.history() + "/3-a.sqlite", "/srv/a", 1000);
    launch();
    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    // Both broken files are reported in a single alert.
    EXPECT_EQ(alert->messageText(), QStringLiteral("A saved scan could not be read"));
    EXPECT_TRUE(alert->informativeText().startsWith(
        QStringLiteral("Quorvane restored every readable scan, but one scan database had a problem. ")));
    // Only OK: the alert offers nothing to do about the file.
    EXPECT_EQ(buttonTitles(alert), QStringList{QStringLiteral("OK")});
    // The readable scan is still restored.
    ASSERT_EQ(overview()->restoredScanRoots().size(), 1u);
    EXPECT_EQ(overview()->restoredScanRoots().front()->url(), "/srv/a");
}

TEST_F(ScanCacheTest, ForgetHidesTheResultAndItsOlderScansUntilTheLocationIsScannedAgain)
{
    QVScanHistoryFiles::historyDirectory();
    writeScanFile(data.history() + "/1-a.sqlite", "/srv/a", 1000);
    writeScanFile(data.history() + "/2-a.sqlite", "/srv/a", 2000);
    writeScanFile(data.history() + "/3-b.sqlite", "/srv/b", 1500);
    launch();
    // Two locations: /srv/a from its newer file, and /srv/b.
    ASSERT_TRUE(spinUntil([&] { return overview()->restoredScanRoots().size() == 2; }));
    // /srv/a is first because its newest date, 2000, is newer than 1500.
    const QVScanNodePtr a = overview()->restoredScanRoots().front();
    ASSERT_EQ(a->url(), "/srv/a");
    ASSERT_EQ(delegate->cachedRoot(), a);

    delegate->forgetScanResult(a);
    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Forget this scan result?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Delete removes the saved scan database from disk. Forget keeps "
                                                       "it in Scan History but removes it from the main screen."));
    EXPECT_EQ(buttonTitles(alert),
              (QStringList{QStringLiteral("Delete"), QStringLiteral("Forget"), QStringLiteral("Cancel")}));
    // Return forgets: it never deletes the file.
    EXPECT_FALSE(alert->buttons().at(0)->isDefault());
    QTest::keyClick(alert, Qt::Key_Return);
    // Forgetting the current result leaves no current result.
    EXPECT_EQ(delegate->cachedRoot(), nullptr);
    ASSERT_EQ(overview()->restoredScanRoots().size(), 1u);
    EXPECT_EQ(overview()->restoredScanRoots().front()->url(), "/srv/b");
    EXPECT_EQ(QVScanHistoryFiles::historyDatabases().size(), 3u) << "Forget keeps the files";
    const QVariantMap forgotten = QVSettingsFile::standard().dictionaryForKey(QStringLiteral("QVForgottenScanDatesByPath"));
    // The date recorded is that of the newest scan forgotten, 2000, which hides older scans of
    // /srv/a as well.
    EXPECT_EQ(forgotten.value(QStringLiteral("/srv/a")).toDouble(), 2000.0);

    // Cancel changes nothing.
    const QVScanNodePtr b = overview()->restoredScanRoots().front();
    delegate->forgetScanResult(b);
    press(waitForAlert(), QStringLiteral("Cancel"));
    EXPECT_EQ(overview()->restoredScanRoots().size(), 1u);

    // The next launch leaves the forgotten scans out; a later scan of the
    // location is restored again, and accepting one clears the date.
    delegate.reset();
    // Dated 1999, not newer than the forgotten 2000, so it is still hidden after the relaunch.
    writeScanFile(data.history() + "/4-a.sqlite", "/srv/a", 1999);
    launch();
    ASSERT_TRUE(spinUntil([&] { return !overview()->restoredScanRoots().empty(); }));
    EXPECT_EQ(overview()->restoredScanRoots().size(), 1u);
    // Dated 2001, newer than the forgotten date, so the next launch restores it.
    writeScanFile(data.history() + "/5-a.sqlite", "/srv/a", 2001);
    delegate.reset();
    launch();
    ASSERT_TRUE(spinUntil([&] { return overview()->restoredScanRoots().size() == 2; }));
    // Restored from the 2001 file and listed first, as the newest result.
    EXPECT_EQ(overview()->restoredScanRoots().front()->scanStore()->url(), data.history() + "/5-a.sqlite");
    // Accepting a scan of /srv/a, given with a trailing slash, clears the forgotten date for
    // "/srv/a" at once, before its save ends.
    delegate->acceptCompletedScan(scanTree("/srv/a/", 3000));
    EXPECT_FALSE(QVSettingsFile::standard()
                     .dictionaryForKey(QStringLiteral("QVForgottenScanDatesByPath"))
                     .contains(QStringLiteral("/srv/a")));
    EXPECT_TRUE(waitForSaves(1));
    closeSheets();
}

// Locations whose names are not UTF-8 keep forgotten dates of their own,
// even when their names differ only in such bytes.
TEST_F(ScanCacheTest, ForgettingOneOfTwoNamesThatDifferOnlyInNonUtf8BytesKeepsTheOther)
{
    QVScanHistoryFiles::historyDirectory();
    // Two locations whose names differ only in their last byte, neither valid UTF-8.
    writeScanFile(data.history() + "/1-x.sqlite", "/srv/x\xff", 1000);
    writeScanFile(data.history() + "/2-x.sqlite", "/srv/x\xfe", 2000);
    launch();
    ASSERT_TRUE(spinUntil([&] { return overview()->restoredScanRoots().size() == 2; }));
    // Finds the restored result for a location and answers Forget to its prompt.
    auto forget = [&](const std::string &location) {
        for (const QVScanNodePtr &root : overview()->restoredScanRoots()) {
            if (root->url() == location) {
                delegate->forgetScanResult(root);
                press(waitForAlert(), QStringLiteral("Forget"));
                return;
            }
        }
        ADD_FAILURE() << "no result for " << location;
    };
    // Relaunches on the same data folder and lists the locations restored.
    auto relaunchedLocations = [&] {
        delegate.reset();
        launch();
        finishBackgroundWork();
        std::vector<std::string> locations;
        for (const QVScanNodePtr &root : overview()->restoredScanRoots())
            locations.push_back(root->url());
        return locations;
    };
    forget("/srv/x\xfe");
    // Forgetting one name hides only that one; the other is still restored.
    EXPECT_EQ(relaunchedLocations(), std::vector<std::string>{"/srv/x\xff"});
    forget("/srv/x\xff");
    // Once both are forgotten, nothing is restored.
    EXPECT_EQ(relaunchedLocations(), std::vector<std::string>{});
}

TEST_F(ScanCacheTest, DeleteRemovesTheHistoryTwinAndTheCacheOfAResult)
{
    QVScanHistoryFiles::historyDirectory();
    writeScanFile(data.history() + "/1-a.sqlite", "/srv/a", 1000);
    // The /srv/a file to be deleted and the /srv/b file share the date 2000.4.
    writeScanFile(data.history() + "/2-a.sqlite", "/srv/a", 2000.4);
    writeScanFile(data.history() + "/3-b.sqlite", "/srv/b", 2000.4);
    writeScanFile(data.cache(), "/srv/a", 2000.4);
    launch();
    ASSERT_TRUE(spinUntil([&] { return overview()->restoredScanRoots().size() == 2; }));
    // A result read from the cache, whose date is held to the millisecond.
    const std::shared_ptr<QVScanStore> cacheStore = QVScanStore::storeWithURL(data.cache(), nullptr);
    ASSERT_TRUE(cacheStore);
    const QVScanNodePtr root = cacheStore->rootNode();
    ASSERT_TRUE(root);
    // Half a second away from the 2000.4 recorded in the files.
    root->setScanDate(2000.9);

    delegate->forgetScanResult(root);
    press(waitForAlert(), QStringLiteral("Delete"));
    // A Delete also records a forgotten date for the location; the wait ends once that date is
    // set.
    ASSERT_TRUE(spinUntil([&] {
        return QVSettingsFile::standard()
            .dictionaryForKey(QStringLiteral("QVForgottenScanDatesByPath"))
            .contains(QStringLiteral("/srv/a"));
    }));
    // Only 2-a.sqlite, the History twin of the deleted result, went: 1-a.sqlite is older, and
    // 3-b.sqlite has the same date but another location.
    EXPECT_EQ(historyNames(), (std::set<std::string>{"1-a.sqlite", "3-b.sqlite"}));
    EXPECT_FALSE(pathExists(data.cache()));
    // A delete that succeeds puts up no sheet.
    EXPECT_EQ(QVAttachedSheet(window()), nullptr);
}

TEST_F(ScanCacheTest, ADeleteThatFailsForgetsNothing)
{
    QVScanHistoryFiles::historyDirectory();
    writeScanFile(data.history() + "/1-a.sqlite", "/srv/a", 1000);
    launch();
    ASSERT_TRUE(spinUntil([&] { return overview()->restoredScanRoots().size() == 1; }));
    const QVScanNodePtr root = overview()->restoredScanRoots().front();
    // The History file is replaced by a folder that cannot be unlinked.
    std::filesystem::remove(data.history() + "/1-a.sqlite");
    // A folder that is not empty, in the file's place, so unlinking that path fails.
    std::filesystem::create_directories(data.history() + "/1-a.sqlite/inside");

    delegate->forgetScanResult(root);
    press(waitForAlert(), QStringLiteral("Delete"));
    QVAlert *failure = nullptr;
    // Waits for this particular alert, since the question sheet may still be attached before it.
    ASSERT_TRUE(spinUntil([&] {
        failure = qobject_cast<QVAlert *>(QVAttachedSheet(window()));
        return failure && failure->messageText() == QStringLiteral("The saved scan could not be deleted");
    }));
    EXPECT_FALSE(failure->informativeText().isEmpty());
    EXPECT_EQ(failure->alertStyle(), QVAlert::Style::Warning);
    EXPECT_EQ(overview()->restoredScanRoots().size(), 1u);
    EXPECT_EQ(delegate->cachedRoot(), root);
    // A failed delete records no forgotten date, changes no result and keeps the current one.
    EXPECT_FALSE(QVSettingsFile::standard()
                     .dictionaryForKey(QStringLiteral("QVForgottenScanDatesByPath"))
                     .contains(QStringLiteral("/srv/a")));
}

TEST_F(ScanCacheTest, RemovingALocationRemovesItsFilesAndItsForgottenDate)
{
    QVScanHistoryFiles::historyDirectory();
    writeScanFile(data.history() + "/1-a.sqlite", "/srv/a", 1000);
    writeScanFile(data.history() + "/2-b.sqlite", "/srv/b", 2000);
    writeScanFile(data.cache(), "/srv/a", 1000);
    // /srv/a already has a forgotten date, 500, older than its file.
    QVSettingsFile::standard().setObject(QVariantMap{{QStringLiteral("/srv/a"), 500.0}},
                                         QStringLiteral("QVForgottenScanDatesByPath"));
    launch();
    ASSERT_TRUE(spinUntil([&] { return overview()->restoredScanRoots().size() == 2; }));
    // Restored newest first, so the last root is /srv/a at 1000; showing it makes it the current
    // result.
    delegate->showBrowserWithRoot(overview()->restoredScanRoots().back());
    ASSERT_EQ(delegate->cachedRoot()->url(), "/srv/a");

    std::vector<std::optional<QVError>> answers;
    // Given with a trailing slash, the URL still matches the /srv/a location; the answer comes
    // back later, hence the wait.
    delegate->removeAllScansForURL("/srv/a/", [&](std::optional<QVError> error) { answers.push_back(error); });
    ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }));
    EXPECT_FALSE(answers.front());
    EXPECT_EQ(QVScanHistoryFiles::historyDatabases(), std::vector<std::string>{data.history() + "/2-b.sqlite"});
    EXPECT_FALSE(pathExists(data.cache()));
    EXPECT_EQ(delegate->cachedRoot(), nullptr);
    // The location's forgotten date went with its files, leaving the map empty.
    EXPECT_TRUE(QVSettingsFile::standard().dictionaryForKey(QStringLiteral("QVForgottenScanDatesByPath")).isEmpty());

    // An empty location answers at once.
    answers.clear();
    // An empty URL answers before the call returns, with no error.
    delegate->removeAllScansForURL("", [&](std::optional<QVError> error) { answers.push_back(error); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers.front());
}

TEST_F(ScanCacheTest, LaunchRemovesTheMarkerAndStaleTemporaryFilesOnlyOnceItHoldsTheLock)
{
    QVScanHistoryFiles::historyDirectory();
    // Leftover pending copies: one in the data folder, one for the cache, and one for a History
    // file.
    const std::vector<std::string> stale = {
        data.data() + "/LastScan-0B4C6B0E-3F0A-4B8E-9D0B-2C1A7A3E9F10.pending",
        data.data() + "/.LastScan.sqlite-1A2B3C4D-0000-4000-8000-0000000000AB.pending",
        data.history() + "/." + historyFileName(17, 0xAB) + "-0C0D0E0F-0000-4000-8000-0000000000CD.pending",
    };
    const auto makeLeftovers = [&] {
        for (const std::string &path : stale)
            writeScanFile(path, "/srv/a", 1000);
        // An empty marker file, as left by scans that were still running.
        std::ofstream(data.data() + "/ScanInProgress").flush();
    };
    makeLeftovers();
    // A complete History file, which the cleanup must keep.
    const std::string kept = writeScanFile(data.history() + "/18-a.sqlite", "/srv/a", 1000);
    launch();
    // The cleanup runs in background work after launch.
    QVWaitForBackgroundWork();
    for (const std::string &path : stale)
        EXPECT_FALSE(pathExists(path)) << path;
    EXPECT_FALSE(pathExists(data.data() + "/ScanInProgress"));
    EXPECT_TRUE(pathExists(kept));

    // A second launch meets the lock and touches none of them.
    makeLeftovers();
    CallLog otherCalls;
    // A second delegate on the same data folder, not launched through the fixture.
    TestDelegate second(&otherCalls);
    second.setTerminateHandler([](int) {});
    window()->showMinimized();
    second.applicationWillFinishLaunching();
    second.applicationDidFinishLaunching();
    // It finds the lock held and reports itself a duplicate.
    ASSERT_TRUE(second.isDuplicateInstance());
    QVWaitForBackgroundWork();
    for (const std::string &path : stale)
        EXPECT_TRUE(pathExists(path)) << path;
    // The duplicate removed nothing: the pending copies and the marker are still there.
    EXPECT_TRUE(pathExists(data.data() + "/ScanInProgress"));
}

// A cleanup killed between making a Trash record and moving its item left
// a record in the home trash, empty or complete, its item never moved: the
// launch takes it away, and nothing else of the Trash.
TEST_F(ScanCacheTest, LaunchRemovesTrashRecordsAKilledCleanupLeft)
{
    // The home trash inside the temporary data tree, with its info and files folders.
    const std::string trash = data.tree().path() + "/Trash";
    ASSERT_TRUE(std::filesystem::create_directories(trash + "/info"));
    ASSERT_TRUE(std::filesystem::create_directories(trash + "/files"));
    const std::string lost = trash + "/info/report.pdf.trashinfo";
    const std::string complete = trash + "/info/notes.txt.trashinfo";
    const std::string kept = trash + "/info/photo.jpg.trashinfo";
    // An empty record whose item is not in files.
    std::ofstream(lost).flush();
    // A complete record whose item is not in files either.
    std::ofstream(complete) << QVTrash::infoText("/x/notes.txt", "2020-01-02T03:04:05");
    // A record whose item is present in files.
    std::ofstream(kept).flush();
    std::ofstream(trash + "/files/photo.jpg") << "photo";
    for (const std::string &record : {lost, complete, kept}) {
        // All three records are backdated an hour, so they differ only in whether their item is
        // there.
        struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, record.c_str(), times, 0), 0);
    }
    launch();
    finishBackgroundWork();
    EXPECT_FALSE(pathExists(lost));
    EXPECT_FALSE(pathExists(complete));
    EXPECT_TRUE(pathExists(kept));
    // The record with its item and the item itself both stay.
    EXPECT_TRUE(pathExists(trash + "/files/photo.jpg"));
}

TEST_F(ScanCacheTest, TheMarkerIsPresentWhileScansRun)
{
    launch();
    const std::string marker = delegate->scanMarkerURL();
    // The marker lives in the data folder under a fixed name.
    EXPECT_EQ(marker, data.data() + "/ScanInProgress");
    QVWaitForBackgroundWork();
    // No scans run after launch, so there is no marker.
    EXPECT_FALSE(pathExists(marker));
    const uint64_t generation = delegate->scanGeneration();
    // Beginning a batch raises the generation by one and writes the marker in background work.
    delegate->beginPersistentScan();
    QVWaitForBackgroundWork();
    EXPECT_TRUE(pathExists(marker));
    EXPECT_EQ(delegate->scanGeneration(), generation + 1);
    // Ending the batch removes the marker, again off the main thread.
    delegate->endPersistentScanCompleted(false);
    QVWaitForBackgroundWork();
    EXPECT_FALSE(pathExists(marker));
    EXPECT_EQ(delegate->cacheURL(), data.cache());
    EXPECT_EQ(delegate->legacyCacheURL(), data.data() + "/LastScan.archive");
    EXPECT_EQ(delegate->historyDirectoryURL(), data.history());
}

// The marker is written and flushed off the main thread: a data folder that
// stops answering (or a disk slow to flush) never holds up the window when
// a batch of scans begins or ends.
TEST_F(ScanCacheTest, WritingTheMarkerNeverHoldsUpTheWindow)
{
    // The data folder exists before a mount is put over it.
    QVScanHistoryFiles::dataDirectory();
    std::string whyNot;
    // A FUSE mount that never answers, so any write to the marker there blocks.
    auto dead = ScopedMount::mountUnansweredFuse(data.data(), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    // Fires if the main thread stays stuck for 20 seconds.
    std::optional<DeadMountWatchdog> watchdog(std::in_place, *dead, std::chrono::seconds(20));
    // No launch: only the marker requests are exercised.
    delegate = std::make_unique<TestDelegate>(&calls);
    delegate->beginPersistentScan();
    // The end of the batch is asked for while the worker writing the
    // marker is stuck on the mount.
    ASSERT_TRUE(spinUntil([] { return threadsWaitingOnFuse() > 0; }, std::chrono::seconds(10)));
    // The end of the batch has to return while that worker is still blocked.
    delegate->endPersistentScanCompleted(true);
    EXPECT_FALSE(watchdog->fired()) << "the window waited on the marker";
    watchdog.reset();
    // The stuck write fails with the mount; nothing is left to wait for.
    dead.reset();
    QVWaitForBackgroundWork();
    // The stuck write left no marker.
    EXPECT_FALSE(pathExists(data.data() + "/ScanInProgress"));
}

// Requests are carried out in their order, by whichever worker comes first:
// a save carries out a request whose own task still waits for a worker, and
// that task then undoes no later request.
TEST_F(ScanCacheTest, MarkerRequestsAreCarriedOutInTheirOrder)
{
    const std::string marker = QVScanHistoryFiles::scanMarkerPath();
    auto gate = std::make_shared<Gate>();
    const int workers = QVUtilityPool()->maxThreadCount();
    // Every worker of the utility pool is held at the gate, so any task queued afterwards waits.
    for (int i = 0; i < workers; ++i)
        QVDispatchUtility([gate] { gate->wait(); });
    // All workers are blocked before the first request is made.
    ASSERT_TRUE(spinUntil([&] { return gate->arrived() == workers; }));
    QVScanMarker requests;
    // The request only queues a task; writing is left to a worker.
    requests.request(true);
    EXPECT_FALSE(pathExists(marker)) << "the caller wrote the marker itself";
    // apply() carries out the pending request on the calling thread, as a save does.
    requests.apply();
    EXPECT_TRUE(pathExists(marker));
    requests.request(false);
    requests.request(true);
    // Three more requests while no worker is free; the last asks for no marker.
    requests.request(false);
    // Releasing the workers runs the queued tasks, including the one from the first request, which
    // must not undo the later ones.
    gate->open();
    QVWaitForBackgroundWork();
    // The last request wins: no marker.
    EXPECT_FALSE(pathExists(marker));
}

} // namespace
} // namespace qvtest

namespace qvtest {
namespace {

TEST_F(ScanCacheTest, ScanHistoryListsTheRetainedScansInASheet)
{
    QVScanHistoryFiles::historyDirectory();
    // The last argument gives this file 8192 bytes, listed below as "8.2 KB".
    writeScanFile(data.history() + "/1-a.sqlite", "/srv/a", 1000, 8192);
    writeScanFile(data.history() + "/2-b.sqlite", "/srv/b", 3000);
    writeScanFile(data.history() + "/3-a.sqlite", "/srv/a", 2000);
    launch();
    // Shows the sheet at once; the rows load afterwards, hence the wait for hasLoaded.
    overview()->showScanHistory(nullptr);
    QDialog *sheet = overview()->scanHistoryWindow();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QVAttachedSheet(window()), sheet);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Scan History"));
    // The sheet has a fixed size.
    EXPECT_EQ(sheet->size(), QSize(780, 570));
    QVScanHistoryViewController *controller = overview()->scanHistoryController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->subtitle(), QStringLiteral("Retained scans across all disks and folders."));
    ASSERT_TRUE(spinUntil([&] { return controller->hasLoaded(); }));
    // Newest first by the time in the file names.
    std::vector<std::pair<std::string, std::string>> listed;
    for (const QVScanHistoryRow &row : controller->rows())
        listed.emplace_back(row.locationPath, QVLastPathComponent(row.archiveURL));
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                          {"/srv/a", "3-a.sqlite"}, {"/srv/b", "2-b.sqlite"}, {"/srv/a", "1-a.sqlite"}}));
    // 8192 bytes shown in decimal units: 8.192 KB, rounded to 8.2 KB.
    EXPECT_EQ(controller->rows().back().size, QStringLiteral("8.2 KB"));

    // A second request while it is open changes nothing; Close ends it.
    overview()->showScanHistory(nullptr);
    // The same sheet is still up; no second one is opened.
    EXPECT_EQ(overview()->scanHistoryWindow(), sheet);
    QPushButton *close = controller->closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Close"));
    close->click();
    // Close dismisses the sheet and clears it from the overview.
    EXPECT_EQ(overview()->scanHistoryWindow(), nullptr);
    EXPECT_EQ(QVAttachedSheet(window()), nullptr);

    // Scoped to one location.
    const struct {
        std::optional<std::string> path;
        std::optional<QString> name;
        const char *subtitle;
        size_t count;
    } scopes[] = {
        {std::nullopt, std::nullopt, "Retained scans across all disks and folders.", 3},
        {std::string(), QStringLiteral("a"), "Retained scans across all disks and folders.", 3},
        {std::string("/srv/a/"), QStringLiteral("Archive"), "Retained scans for Archive.", 2},
        {std::string("/srv/b"), QString(), "Retained scans for this location.", 1},
    };
    for (const auto &scope : scopes) {
        QVScanHistoryViewController scoped(scope.path, scope.name, std::nullopt, std::nullopt);
        EXPECT_EQ(scoped.subtitle(), QString::fromUtf8(scope.subtitle));
        // A missing path is passed as an empty one, which lists all three scans.
        EXPECT_EQ(QVLoadScanHistory({data.history(), scope.path.value_or(""), std::nullopt, std::nullopt}).rows.size(),
                  scope.count);
    }
}

// Removing, in Scan History, the scan a row shows: the row lets go of it
// (so its store closes and the file can go) and shows the scan before it.
TEST_F(ScanCacheTest, RemovingARowsScanInScanHistoryLeavesTheRowWithTheScanBefore)
{
    QVScanHistoryFiles::historyDirectory();
    const std::string older = writeScanFile(data.history() + "/1-a.sqlite", "/srv/a", 1000);
    const std::string shown = writeScanFile(data.history() + "/2-a.sqlite", "/srv/a", 2000);
    // A third file for another location, so two rows are restored.
    writeScanFile(data.history() + "/3-b.sqlite", "/srv/b", 3000);
    launch();
    ASSERT_TRUE(spinUntil([&] { return overview()->restoredScanRoots().size() == 2; }));
    // The rows' checks of their folders hold the results while they run.
    ASSERT_TRUE(spinUntil([&] { return overview()->lastFreshnessCheckByPath().count("/srv/a") != 0; }));
    // Ends the freshness checks before the store is looked at.
    finishBackgroundWork();
    // The restored /srv/a result holds the newer file open.
    EXPECT_TRUE(QVScanStore::isOpenAtURL(shown));

    overview()->showScanHistory(nullptr);
    QVScanHistoryViewController *history = overview()->scanHistoryController();
    ASSERT_TRUE(history);
    ASSERT_TRUE(spinUntil([&] { return history->hasLoaded(); }));
    // Rows are newest first, so row 1 is the /srv/a scan the overview shows.
    ASSERT_EQ(QVLastPathComponent(history->rows()[1].archiveURL), "2-a.sqlite");
    history->deleteButtonForRow(1)->click();
    QVAlert *question = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        // The question is a sheet on the Scan History window, not on the main window.
        return (question = qobject_cast<QVAlert *>(QVAttachedSheet(overview()->scanHistoryWindow())));
    }));
    // Answered from the event loop, as a click is: what the answer lets go
    // of is deleted once the loop runs again.
    ASSERT_EQ(question->buttons().front()->text(), QStringLiteral("Delete"));
    QMetaObject::invokeMethod(question->buttons().front(), &QPushButton::click, Qt::QueuedConnection);

    // Waits until the /srv/a row is backed by the older file.
    ASSERT_TRUE(spinUntil([&] {
        for (const QVScanNodePtr &root : overview()->restoredScanRoots())
            if (root->url() == "/srv/a" && root->scanStore() && root->scanStore()->url() == older)
                return true;
        return false;
    }));
    // The file is gone and its store is closed.
    EXPECT_FALSE(pathExists(shown));
    EXPECT_FALSE(QVScanStore::isOpenAtURL(shown));
    EXPECT_EQ(QVAttachedSheet(overview()->scanHistoryWindow()), nullptr) << "no failure to tell";
    // The list reloads without the deleted row.
    ASSERT_TRUE(spinUntil([&] { return history->rows().size() == 2; }));
}

} // namespace
} // namespace qvtest

namespace qvtest {
namespace {

// A location removed while its finished scan is being saved: the removal
// waits for the save, so the History file and the cache it writes go too,
// and the scan is offered no more. A scan of it that finishes during the
// removal is neither saved nor offered.
TEST_F(ScanCacheTest, RemovingALocationWhileItIsSavedLeavesNoFileOfIt)
{
    launch();
    const QVScanNodePtr kept = scanFolder("kept");
    // A first scan, saved and then declined, so it stays in History and the prompt is out of the
    // way.
    delegate->acceptCompletedScan(kept);
    ASSERT_TRUE(waitForSaves(1));
    QVAlert *offered = waitForAlert();
    ASSERT_NE(offered, nullptr);
    press(offered, QStringLiteral("Cancel"));
    // A 4 MiB file (4 << 20 bytes), so that scan takes longer to save.
    const QVScanNodePtr root = scanFolder("busy", 4 << 20);
    // A second scan of the same folder, to be accepted while the removal runs.
    const QVScanNodePtr later = scannedTree(root->url());
    delegate->acceptCompletedScan(root);
    auto queued = [&] {
        const QVScanNodeList &queue = delegate->completedScanPromptQueue();
        return std::count(queue.begin(), queue.end(), root);
    };
    // The busy scan waits in the queue, since the prompt has not come up yet.
    ASSERT_EQ(queued(), 1);
    std::vector<std::optional<QVError>> answers;
    delegate->removeAllScansForURL(root->url(), [&](std::optional<QVError> error) { answers.push_back(error); });
    // The removal drops the scan from the queue before it returns.
    EXPECT_EQ(queued(), 0);
    // Finished while the removal runs: dropped.
    delegate->acceptCompletedScan(later);
    ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(answers.front());
    // The save's own last steps (after which it reports) have run too.
    ASSERT_TRUE(waitForSaves(2));
    for (const std::string &file : QVScanHistoryFiles::historyDatabases())
        EXPECT_EQ(metadataOf(file)->locationPath, kept->url()) << file;
    EXPECT_EQ(QVScanHistoryFiles::historyDatabases().size(), 1u);
    // The cache, which the busy scan's save had written, went with the removal.
    EXPECT_FALSE(pathExists(data.cache()));
    EXPECT_EQ(delegate->cachedRoot(), nullptr);
    QVAlert *prompt = waitForAlert();
    // A prompt may still come up, but not for the removed location.
    if (prompt) {
        EXPECT_FALSE(prompt->messageText().contains(QStringLiteral("busy"))) << "no prompt for the removed location";
    }
    closeSheets();
}

TEST_F(ScanCacheTest, AQuitRightAfterAScanKeepsItsSave)
{
    launch();
    const QVScanNodePtr root = scanFolder("last-minute");
    delegate->acceptCompletedScan(root);
    // Terminating right away still leaves the save complete by the time this call returns.
    delegate->applicationWillTerminate();
    EXPECT_EQ(QVScanHistoryFiles::historyDatabases().size(), 1u);
    // The cache holds the scan, written before the quit ended.
    EXPECT_EQ(cachedLocation(data.cache()), root->url());
    closeSheets();
}

} // namespace
} // namespace qvtest
