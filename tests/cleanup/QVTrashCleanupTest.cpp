// Moving the Delete Queue to the Trash and Undo Cleanup, through the real
// browser: real files in a temporary folder, a real scan database, the home
// trash in the test's own XDG_DATA_HOME.

#include "browser/QVBrowserTestTree.h"
#include "support/QVCollectNow.h"
#include "browser/QVScanBrowserViewController.h"
#include "QVCleanupTestSupport.h"
#include "cleanup/QVCollectorDeleteButton.h"
#include "cleanup/QVDeleteQueueController.h"
#include "cleanup/QVTrashCleanup.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "platform/QVTrash.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVReduceMotion.h"
#include "support/QVBrowserFixture.h"
#include "support/QVForeignWrite.h"
#include "support/QVMissingFacility.h"
#include "support/QVRecordingOpener.h"
#include "support/QVTestSystem.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace browser_test;

using qvtest::contentOf;

bool exists(const std::string &path)
{
    return qvtest::itemExists(path);
}

// A folder "root" of real files, its scan tree and its scan database.
class CleanupTest : public qvtest::BrowserFixture {
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        base = files.makeDir("root");
        database = files.pathOf("scan.sqlite");
    }

    void TearDown() override
    {
        BrowserFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(QVTrash::homeTrashPath(), ignored);
    }

    // Writes every file of `items` below the root with content of its own,
    // and a database of the tree (the tree's sizes are its own).
    QVScanNodePtr makeScan(const std::vector<Item> &items)
    {
        writeFiles(items, "root");
        const QVScanNodePtr scanned = tree(base, items);
        QVError error;
        EXPECT_TRUE(QVScanStore::writeRootNode(scanned, database, &error));
        return scanned;
    }

    void writeFiles(const std::vector<Item> &items, const std::string &folder)
    {
        for (const Item &item : items) {
            if (item.aggregate) {
                writeFiles(item.children, folder);
            } else if (item.directory) {
                files.makeDir(folder + "/" + item.name);
                writeFiles(item.children, folder + "/" + item.name);
            } else {
                files.makeFileWithContent(folder + "/" + item.name, "content of " + item.name);
            }
        }
    }

    // A browser on the saved scan, shown.
    QVScanBrowserViewController &openSaved()
    {
        QVError error;
        store = QVScanStore::storeWithURL(database, &error);
        EXPECT_TRUE(store);
        return open(store->rootNode());
    }

    void prepare(QVScanBrowserViewController &opened) override
    {
        opened.setSnapshotDidChangeHandler([this](QVScanNodePtr changed) { handedRoots.push_back(changed); });
    }

    QVAlert *sheet() const { return cleanup_test::sheetOn(browser->view()->window()); }

    // Waits for a sheet, titled `title` when one is given.
    QVAlert *waitForSheet(const std::optional<QString> &title = std::nullopt)
    {
        return cleanup_test::waitForSheet(browser->view()->window(), title);
    }

    // Waits for a sheet titled `title` and presses its button `button`.
    void answer(const QString &title, const QString &button)
    {
        cleanup_test::answerSheet(browser->view()->window(), title, button);
    }

    void collect(const std::vector<std::string> &relative)
    {
        for (const std::string &path : relative)
            ASSERT_TRUE(qvtest::collectNow(*browser, base + "/" + path)) << path;
    }

    void deleteConfirmed()
    {
        browser->deleteCollectedItems();
        answer(cleanup_test::deleteQuestion(browser->collectedNodes().size()), QStringLiteral("Delete"));
    }

    std::vector<std::string> listed() const { return nodeNames(browser->listModel()->children()); }
    std::vector<std::string> queued() const { return nodeNames(browser->collectedNodes()); }

    // Whether the database still lists the item (unmarked).
    bool stored(const std::string &relative)
    {
        QVError error;
        const auto reader = QVScanStore::storeWithURL(database, &error);
        return reader && reader->nodeAtPath(base + "/" + relative) != nullptr;
    }

    qvtest::TempTree files;
    std::string base;
    std::string database;
    std::shared_ptr<QVScanStore> store;
    std::vector<QVScanNodePtr> handedRoots;
    std::unique_ptr<qvtest::ScopedMount> mount;
};

TEST_F(CleanupTest, TheQuestionNamesTheCountTheWordAndTheAmount)
{
    makeScan({file("one", 1000), file("two", 2500), file("three", 200)});
    openSaved();
    browser->deleteCollectedItems();
    EXPECT_EQ(sheet(), nullptr) << "nothing queued, nothing asked";

    collect({"one"});
    browser->deleteCollectedItems();
    QVAlert *question = waitForSheet();
    ASSERT_TRUE(question);
    EXPECT_EQ(browser->deleteConfirmationAlert(), question);
    EXPECT_EQ(question->messageText(), QStringLiteral("Delete 1 file?"));
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("1 file will be deleted, saving you 1.0 KB. It will be moved to the Trash."));
    ASSERT_EQ(question->buttons().size(), 2);
    EXPECT_EQ(question->buttons()[0]->text(), QStringLiteral("Delete"));
    EXPECT_EQ(question->buttons()[1]->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(question->buttons()[0]->height(), 28);
    EXPECT_EQ(question->buttons()[0]->width(), question->buttons()[1]->width());

    browser->deleteCollectedItems();
    EXPECT_EQ(sheet(), question) << "a second Delete while asking does nothing";
    answer(QStringLiteral("Delete 1 file?"), QStringLiteral("Cancel"));
    EXPECT_EQ(browser->deleteConfirmationAlert(), nullptr);
    EXPECT_TRUE(exists(base + "/one"));
    EXPECT_EQ(queued(), std::vector<std::string>{"one"});

    collect({"two", "three"});
    browser->deleteCollectedItems();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Delete 3 files?")));
    EXPECT_EQ(sheet()->informativeText(),
              QStringLiteral("3 files will be deleted, saving you 3.7 KB. They will be moved to the Trash."));
    answer(QStringLiteral("Delete 3 files?"), QStringLiteral("Cancel"));
}

// The whole road: the items move to the Trash with their records, leave
// the queue, the scan and the list; Undo brings them back byte for byte
// and the scan shows them again.
TEST_F(CleanupTest, MovesToTheTrashMarksTheScanAndUndoBringsEverythingBack)
{
    makeScan({dir("docs", {file("a.txt", 3000), dir("sub", {file("b.txt", 2000)}), file("keep.txt", 500)}),
              file("c.txt", 4000)});
    openSaved();
    browser->navigateToNode(browser->nodeForURL(base + "/docs"), true);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->listModel()->displayedNode() == browser->currentNode(); }));
    collect({"docs/a.txt", "docs/sub"});
    deleteConfirmed();

    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    EXPECT_FALSE(exists(base + "/docs/a.txt"));
    EXPECT_FALSE(exists(base + "/docs/sub"));
    const std::string trash = QVTrash::homeTrashPath();
    EXPECT_EQ(contentOf(trash + "/files/a.txt"), "content of a.txt");
    EXPECT_EQ(contentOf(trash + "/files/sub/b.txt"), "content of b.txt");
    EXPECT_EQ(contentOf(trash + "/info/a.txt.trashinfo").rfind("[Trash Info]\nPath=" + QVTrash::encodePath(base + "/docs/a.txt") + "\nDeletionDate=", 0), 0u);
    EXPECT_TRUE(queued().empty());
    ASSERT_EQ(browser->lastTrashMapping().size(), 2u);
    EXPECT_EQ(browser->lastTrashNodes().size(), 2u);
    EXPECT_FALSE(stored("docs/a.txt"));
    EXPECT_FALSE(stored("docs/sub/b.txt"));
    EXPECT_TRUE(stored("docs/keep.txt"));

    // The tree was read anew, the folder shown kept, the histories emptied,
    // and the shell handed the new root.
    ASSERT_TRUE(qvtest::spinUntil([&] { return !handedRoots.empty(); }));
    EXPECT_EQ(handedRoots.back()->size(), 500u + 4000);
    EXPECT_EQ(QVStandardizePath(browser->currentNode()->url()), base + "/docs");
    EXPECT_TRUE(browser->backHistory().empty());
    EXPECT_TRUE(browser->forwardHistory().empty());
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->listModel()->displayedNode() == browser->currentNode(); }));
    EXPECT_EQ(listed(), std::vector<std::string>{"keep.txt"});

    // Undo, offered again by the same sheet of a second cleanup.
    collect({"c.txt"});
    deleteConfirmed();
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Undo Cleanup"));
    answer(QStringLiteral("Cleanup undone"), QStringLiteral("OK"));
    EXPECT_EQ(contentOf(base + "/c.txt"), "content of c.txt");
    EXPECT_FALSE(exists(trash + "/info/c.txt.trashinfo"));
    EXPECT_TRUE(stored("c.txt"));
    EXPECT_TRUE(browser->lastTrashMapping().empty());
    EXPECT_FALSE(stored("docs/a.txt")) << "the earlier cleanup stays done";
    ASSERT_TRUE(qvtest::spinUntil([&] { return handedRoots.size() >= 3 && handedRoots.back()->size() == 4500; }));
}

TEST_F(CleanupTest, TheShownFolderGoneTheBrowserShowsItsNearestFolderLeft)
{
    makeScan({dir("a", {dir("b", {dir("c", {file("f", 100)})}), file("g", 50)}), file("h", 10)});
    openSaved();
    QVScanNodePtr deep = browser->nodeForURL(base + "/a/b/c");
    browser->navigateToNode(deep, true);
    collect({"a/b"});
    deleteConfirmed();
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !handedRoots.empty(); }));
    EXPECT_EQ(QVStandardizePath(browser->currentNode()->url()), base + "/a");
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->listModel()->displayedNode() == browser->currentNode(); }));
    EXPECT_EQ(listed(), std::vector<std::string>{"g"});
}

// Only what the user agreed to moves: items queued while the cleanup waits
// for the saved scan stay, items taken back do not move.
TEST_F(CleanupTest, OnlyTheConfirmedItemsStillQueuedMoveOnceTheSavedScanArrives)
{
    const QVScanNodePtr scanned = makeScan({file("x", 300), file("y", 200), file("z", 100), file("w", 50)});
    // A scan shown before its save finished: no database yet.
    open(scanned);
    collect({"x", "y"});
    browser->trashCleanup()->setWaitInterval(20);
    deleteConfirmed();
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->snapshotWaitAttempts() > 1; }));
    EXPECT_EQ(browser->collectorLabel()->text(), QVTrashCleanup::waitingText());
    EXPECT_FALSE(browser->deleteButton()->isEnabled());

    collect({"z"});
    browser->returnCollectedNodesAtIndexes({1}, -1); // y
    EXPECT_EQ(queued(), (std::vector<std::string>{"x", "z"}));

    // The save ends and gives the scanned root its database.
    QVError error;
    store = QVScanStore::storeWithURL(database, &error);
    scanned->tree().setStore(store);
    scanned->setDatabaseNodeID(store->rootNodeID());
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    EXPECT_EQ(browser->snapshotWaitAttempts(), 0u);
    EXPECT_FALSE(exists(base + "/x"));
    EXPECT_TRUE(exists(base + "/y")) << "taken back while waiting";
    EXPECT_TRUE(exists(base + "/z")) << "queued after the question";
    EXPECT_EQ(queued(), std::vector<std::string>{"z"});
    EXPECT_TRUE(browser->deleteButton()->isEnabled());
}

// A disk shows a copy of its scanned root; the save gives its database to
// the scanned root, and the cleanup finds it there.
TEST_F(CleanupTest, ADiskShownBeforeItsSaveFinishedGetsItsDatabase)
{
    const QVScanNodePtr scanned = makeScan({file("big", 9000), file("small", 100)});
    scanned->setVolumeRoot(true);
    scanned->setVolumeCapacity(100000);
    scanned->setVolumeFreeSpace(50000);
    scanned->setVolumeAvailableSpace(50000);
    open(scanned);
    ASSERT_NE(browser->scanRoot(), scanned) << "a disk is shown through a copy of its root";
    collect({"big"});
    browser->trashCleanup()->setWaitInterval(20);
    deleteConfirmed();
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->snapshotWaitAttempts() > 0; }));

    QVError error;
    store = QVScanStore::storeWithURL(database, &error);
    scanned->tree().setStore(store);
    scanned->setDatabaseNodeID(store->rootNodeID());
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    EXPECT_FALSE(exists(base + "/big"));
    EXPECT_FALSE(stored("big"));
    EXPECT_EQ(browser->scanRoot()->scanStore(), store);
}

// The cleanup looks for the database 241 times, then gives up and leaves
// the queue as it was.
TEST_F(CleanupTest, WaitingForTheSavedScanGivesUpAfterItsLastLook)
{
    int looks = 0;
    QVDeleteQueueController queue({});
    const QVScanNodePtr scanned = makeScan({file("x", 300), file("y", 1)});
    queue.setScanRoot(scanned);
    ASSERT_TRUE(qvtest::collectNow(queue, base + "/x"));
    QVTrashCleanup::BrowserHooks hooks;
    hooks.scanStore = [&looks]() -> std::shared_ptr<QVScanStore> {
        ++looks;
        return nullptr;
    };
    hooks.scanRootPath = [this] { return base; };
    QVTrashCleanup cleanup(queue, hooks);
    cleanup.setWaitInterval(0);
    cleanup.moveCollectedItemsToTrash();
    EXPECT_TRUE(cleanup.isBusy());
    ASSERT_TRUE(qvtest::spinUntil([&] { return !cleanup.isBusy(); }));
    EXPECT_EQ(looks, 241);
    EXPECT_EQ(cleanup.snapshotWaitAttempts(), 0u);
    EXPECT_TRUE(exists(base + "/x"));
    EXPECT_EQ(queue.queue().count(), 1u);
}

// An item the safety check refuses for where it is (a disk mounted on it,
// a link on its way leading out of the scan) stops the whole cleanup:
// nothing moves, the queue stays, and the status line names the item and
// the reason.
TEST_F(CleanupTest, OneItemFailingTheSafetyCheckStopsEveryMoveAndIsNamed)
{
    const struct {
        const char *label;
        std::string queued;
        // Changes the disk after the scan; false when the machine cannot.
        std::function<bool(std::string &whyNot)> change;
        const char *status;
    } cases[] = {
        {"a disk mounted on a queued folder", "disk",
         [&](std::string &whyNot) {
             mount = qvtest::ScopedMount::mountTmpfs(base + "/disk", "size=1m", whyNot);
             return mount != nullptr;
         },
         "Deletion stopped: an item failed the safety check. \u201Cdisk\u201D: a disk is mounted on it or inside it."},
        {"a folder above a queued file replaced by a link out of the scan", "disk/inner",
         [&](std::string &) {
             files.makeFileWithContent("outside/inner", "not the user's choice");
             std::filesystem::remove_all(base + "/disk");
             return ::symlink(files.pathOf("outside").c_str(), (base + "/disk").c_str()) == 0;
         },
         "Deletion stopped: an item failed the safety check. \u201Cinner\u201D: a symbolic link on its way leads outside the "
         "scanned folder."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(base);
        std::filesystem::remove(database);
        files.makeDir("root");
        makeScan({file("fine", 300), dir("disk", {file("inner", 10)}), file("other", 1)});
        openSaved();
        collect({"fine", c.queued});
        std::string whyNot;
        if (!c.change(whyNot))
            QV_SKIP_WITHOUT_FACILITY() << whyNot;
        deleteConfirmed();
        ASSERT_TRUE(qvtest::spinUntil([&] { return !browser->trashCleanup()->isBusy(); }));
        EXPECT_EQ(browser->collectorLabel()->text().toStdString(), c.status);
        EXPECT_TRUE(exists(base + "/fine")) << "nothing moved";
        EXPECT_TRUE(exists(base + "/" + c.queued));
        EXPECT_EQ(queued().size(), 2u);
        EXPECT_TRUE(browser->deleteButton()->isEnabled());
        EXPECT_EQ(sheet(), nullptr);
        browser.reset();
        mount.reset();
    }
}

// What moved is recorded, marked and out of the queue; what failed stays
// queued, and the counts are told.
TEST_F(CleanupTest, APartialFailureKeepsEverythingThatMovedAndQueuesTheRest)
{
    makeScan({file("goes", 300), dir("volume", {file("stays", 100)}), file("other", 1)});
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(base + "/volume", "size=1m", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    // The mounted disk's trash is a link to a folder elsewhere: unusable.
    files.makeFileWithContent("root/volume/stays", "content of stays");
    ASSERT_EQ(::symlink(files.makeDir("elsewhere").c_str(), (base + "/volume/.Trash-" + std::to_string(::getuid())).c_str()), 0);
    openSaved();
    collect({"volume/stays", "goes"});
    deleteConfirmed();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Cleanup moved items to the Trash")));
    EXPECT_EQ(sheet()->informativeText(),
              QStringLiteral("1 item was moved successfully. Space is reclaimed when the Trash is emptied. 1 more could "
                             "not be moved and stay in the Delete Queue."));
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    EXPECT_FALSE(exists(base + "/goes"));
    EXPECT_EQ(contentOf(base + "/volume/stays"), "content of stays");
    EXPECT_EQ(queued(), std::vector<std::string>{"stays"});
    ASSERT_EQ(browser->lastTrashMapping().size(), 1u);
    EXPECT_EQ(browser->lastTrashMapping().front().originalPath, base + "/goes");
    EXPECT_FALSE(stored("goes"));
    EXPECT_TRUE(stored("volume/stays"));
    EXPECT_TRUE(browser->collectorLabel()->text().startsWith(QStringLiteral("1 of 2 items could not be moved to the Trash: ")));
}

// The database refusing the marks is an error, never a success; the items
// are in the Trash all the same and Undo brings them back.
TEST_F(CleanupTest, AMarkingTheDatabaseRefusesIsShownAsAnError)
{
    makeScan({file("a", 300), file("b", 200)});
    qvtest::writeAsAnotherProgram(database,
                                  "CREATE TRIGGER refuse BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'read-only scan'); END");
    openSaved();
    collect({"a"});
    deleteConfirmed();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Files moved, but the saved scan could not be updated")));
    EXPECT_TRUE(sheet()->informativeText().contains(QStringLiteral("read-only scan")));
    EXPECT_FALSE(exists(base + "/a"));
    EXPECT_TRUE(browser->lastTrashNodes().empty());
    EXPECT_TRUE(stored("a"));
    answer(QStringLiteral("Files moved, but the saved scan could not be updated"), QStringLiteral("Undo Cleanup"));
    answer(QStringLiteral("Cleanup undone"), QStringLiteral("OK"));
    EXPECT_EQ(contentOf(base + "/a"), "content of a");
}

// Items that moved but are not in the saved scan: nothing is marked.
TEST_F(CleanupTest, MovedItemsMissingFromTheSavedScanMarkNothing)
{
    const QVScanNodePtr scanned = makeScan({file("a", 300), file("b", 200)});
    // A file the tree shows but the database never held.
    QVScanNodePtr extra = QVScanNode::create(base + "/late", false);
    extra->setSize(50);
    scanned->addChild(extra);
    files.makeFileWithContent("root/late", "late");
    QVError error;
    store = QVScanStore::storeWithURL(database, &error);
    scanned->tree().setStore(store);
    scanned->setDatabaseNodeID(store->rootNodeID());
    open(scanned);
    collect({"a", "late"});
    deleteConfirmed();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Files moved, but the saved scan could not be updated")));
    EXPECT_TRUE(sheet()->informativeText().endsWith(QStringLiteral("One or more files could not be found in the saved scan.")));
    EXPECT_TRUE(stored("a")) << "nothing is marked";
    EXPECT_EQ(browser->lastTrashMapping().size(), 2u);
}

// Undo puts back what it can: a place taken by a new file keeps its item
// in the Trash, the others come back and are unmarked.
TEST_F(CleanupTest, UndoLeavesAnItemWhosePlaceIsTakenAndRestoresTheOthers)
{
    makeScan({file("a", 300), file("b", 200), file("c", 100)});
    openSaved();
    collect({"a", "b"});
    deleteConfirmed();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Cleanup moved items to the Trash")));
    files.makeFileWithContent("root/a", "a newer a");
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Undo Cleanup"));
    answer(QStringLiteral("Some items could not be restored"), QStringLiteral("OK"));
    EXPECT_EQ(contentOf(base + "/a"), "a newer a") << "never replaced";
    EXPECT_EQ(contentOf(base + "/b"), "content of b");
    EXPECT_TRUE(stored("b"));
    EXPECT_FALSE(stored("a"));
    ASSERT_EQ(browser->lastTrashMapping().size(), 1u);
    EXPECT_EQ(browser->lastTrashMapping().front().originalPath, base + "/a");
    EXPECT_EQ(browser->lastTrashNodes().size(), 1u);
}

// Undo of a later cleanup takes away only its own marks: an item an earlier
// cleanup moved from inside stays gone from the scan.
TEST_F(CleanupTest, UndoOfALaterCleanupLeavesAnEarlierOneInsideItDone)
{
    makeScan({dir("a", {dir("b", {file("f", 700), file("g", 300)}), file("h", 50)}), file("i", 5)});
    openSaved();
    collect({"a/b/f"});
    deleteConfirmed();
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return handedRoots.size() == 1; }));
    collect({"a/b"});
    deleteConfirmed();
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Undo Cleanup"));
    answer(QStringLiteral("Cleanup undone"), QStringLiteral("OK"));
    EXPECT_TRUE(exists(base + "/a/b/g"));
    EXPECT_FALSE(exists(base + "/a/b/f")) << "still in the Trash";
    EXPECT_TRUE(stored("a/b"));
    EXPECT_TRUE(stored("a/b/g"));
    EXPECT_FALSE(stored("a/b/f"));
    // A reload the undo's own reload overtakes is never handed over.
    ASSERT_TRUE(qvtest::spinUntil([&] { return handedRoots.size() >= 2 && handedRoots.back()->size() == 300u + 50 + 5; }));
}

// Undo could not take the marks away: its own message, and Try Again does
// it once the database lets it.
TEST_F(CleanupTest, AFailedUnmarkIsToldAndCanBeTriedAgain)
{
    makeScan({file("a", 300), file("b", 200)});
    openSaved();
    collect({"a"});
    deleteConfirmed();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Cleanup moved items to the Trash")));
    qvtest::writeAsAnotherProgram(database,
                                  "CREATE TRIGGER refuse BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'locked scan'); END");
    sheet()->buttons()[0]->click(); // Undo Cleanup
    ASSERT_TRUE(waitForSheet(QStringLiteral("Items restored, but the saved scan could not be updated")));
    EXPECT_TRUE(sheet()->informativeText().contains(QStringLiteral("locked scan")));
    EXPECT_EQ(contentOf(base + "/a"), "content of a");
    EXPECT_EQ(browser->trashCleanup()->nodesAwaitingUnmark().size(), 1u);
    EXPECT_FALSE(stored("a"));

    qvtest::writeAsAnotherProgram(database, "DROP TRIGGER refuse");
    answer(QStringLiteral("Items restored, but the saved scan could not be updated"), QStringLiteral("Try Again"));
    answer(QStringLiteral("Cleanup undone"), QStringLiteral("OK"));
    EXPECT_TRUE(stored("a"));
    EXPECT_TRUE(browser->trashCleanup()->nodesAwaitingUnmark().empty());
}

// The tree cannot be read anew: the moved items still leave the tree shown,
// their sizes taken off the folders above them.
TEST_F(CleanupTest, ATreeThatCannotBeReadAgainLosesTheMovedItemsAllTheSame)
{
    makeScan({dir("d", {file("gone", 700), file("kept", 300)}), file("x", 5)});
    // Marking anything marks the root too: the database then has no tree.
    qvtest::writeAsAnotherProgram(database,
                                  "CREATE TRIGGER lose AFTER UPDATE OF is_deleted ON items WHEN NEW.is_deleted=1 BEGIN "
                                  "UPDATE items SET is_deleted=1 WHERE id=(SELECT root_node_id FROM scan_metadata) "
                                  "AND id<>NEW.id; END");
    openSaved();
    const QVScanNodePtr shownRoot = browser->scanRoot();
    browser->navigateToNode(browser->nodeForURL(base + "/d"), true);
    collect({"d/gone"});
    deleteConfirmed();
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return listed() == std::vector<std::string>{"kept"}; }));
    EXPECT_EQ(browser->scanRoot(), shownRoot) << "the tree kept";
    EXPECT_EQ(browser->currentNode()->size(), 300u);
    EXPECT_EQ(shownRoot->size(), 305u);
    EXPECT_EQ(browser->nodeForURL(base + "/d/gone"), nullptr);
    EXPECT_TRUE(handedRoots.empty());
}

// Half of a folder's 1,000 small files moved at once: their group gets one
// new list, not one per item (the tree shown keeps every list it replaced
// for whoever may still read it), and every folder above loses their bytes.
TEST_F(CleanupTest, ManyItemsOfOneFolderLeaveTheTreeShownInOneChange)
{
    constexpr int count = 1000;
    std::vector<Item> small;
    for (int i = 0; i < count; ++i)
        small.push_back(file("f" + std::to_string(i), 10));
    makeScan({dir("d", {file("big", 1000000), group(std::move(small))})});
    openSaved();
    const QVScanNodePtr shownRoot = browser->scanRoot();
    const QVScanNodePtr folder = browser->nodeForURL(base + "/d");
    browser->navigateToNode(folder, true);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->listModel()->displayedNode() == browser->currentNode(); }));
    std::vector<std::string> moved;
    for (int i = 0; i < count; i += 2)
        moved.push_back("d/f" + std::to_string(i));
    collect(moved);
    const size_t memoryBefore = shownRoot->tree().reservedBytes();

    deleteConfirmed();
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    EXPECT_LT(shownRoot->tree().reservedBytes() - memoryBefore, 200u * 1024) << "one list per item moved";
    EXPECT_EQ(folder->size(), 1000000u + 10u * count / 2);
    EXPECT_EQ(shownRoot->size(), 1000000u + 10u * count / 2);
    EXPECT_FALSE(exists(base + "/d/f0"));
    EXPECT_TRUE(exists(base + "/d/f1"));
}

// "View Trash" opens the Trash where something can; where nothing can
// (no file manager, no handler for folders), a sheet says so and names the
// folder the items went to. The record of the cleanup stays either way.
TEST_F(CleanupTest, ViewTrashOpensTheTrashOrSaysWhereTheItemsAre)
{
    makeScan({file("a", 300), file("b", 1), file("c", 2)});
    openSaved();
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "a file manager opens the Trash" : "nothing opens the Trash");
        collect({opens ? "a" : "b"});
        deleteConfirmed();
        qvtest::RecordingOpener opener;
        if (opens)
            QDesktopServices::setUrlHandler(QStringLiteral("trash"), &opener, "open");
        answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("View Trash"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("trash"));
        EXPECT_EQ(browser->lastTrashMapping().size(), 1u);
        if (opens) {
            EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("trash:///"))});
            EXPECT_EQ(sheet(), nullptr);
            continue;
        }
        ASSERT_NE(sheet(), nullptr);
        EXPECT_EQ(sheet()->messageText(), QStringLiteral("The Trash could not be shown."));
        EXPECT_EQ(sheet()->informativeText(),
                  QStringLiteral("No application could open the Trash. The moved items are in \u201C%1\u201D.")
                      .arg(QString::fromStdString(QVTrash::homeTrashPath() + "/files")));
        answer(QStringLiteral("The Trash could not be shown."), QStringLiteral("OK"));
        EXPECT_EQ(sheet(), nullptr);
    }
}

// What the question says deleting saves is what emptying the Trash frees:
// a hard-linked file frees its blocks only when every name of it goes. The
// tree counts it once, at "a/big"; its second name "b/big" is no node.
TEST_F(CleanupTest, TheQuestionSavesAHardLinkedFileOnlyWithAllItsNames)
{
    makeScan({dir("a", {file("big", 5000), file("small", 100)}), dir("b", {file("other", 200)}),
              dir("d", {file("x", 3000), file("y", 100)}), file("lone", 4000), file("z", 1)});
    ASSERT_EQ(::link((base + "/a/big").c_str(), (base + "/b/big").c_str()), 0);
    ASSERT_EQ(::link((base + "/d/x").c_str(), (base + "/d/x again").c_str()), 0);
    ASSERT_EQ(::link((base + "/lone").c_str(), files.pathOf("lone elsewhere").c_str()), 0);
    openSaved();
    struct Case {
        std::vector<std::string> queued;
        const char *saving;
    };
    const Case cases[] = {
        {{"a/big"}, "Zero KB"},       // its other name stays in "b"
        {{"a"}, "100 B"},             // the same from its folder
        {{"lone"}, "Zero KB"},        // its other name lies outside the scan
        {{"a/big", "b"}, "5.2 KB"},   // both names go
        {{"d"}, "3.1 KB"},            // both names inside one folder
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.queued.front());
        browser->removeAllCollectedItems(nullptr);
        collect(c.queued);
        browser->deleteCollectedItems();
        ASSERT_TRUE(waitForSheet());
        const size_t count = c.queued.size();
        EXPECT_EQ(sheet()->informativeText(),
                  QStringLiteral("%1 %2 will be deleted, saving you %3. %4 will be moved to the Trash.")
                      .arg(count)
                      .arg(count == 1 ? "file" : "files", c.saving, count == 1 ? "It" : "They"));
        answer(sheet()->messageText(), QStringLiteral("Cancel"));
    }
}

// Measuring what deleting frees reads the queued items on disk, which can
// take long: here a queued folder holds a mount that never answers until
// the test lets it go. The status line says that the measure runs, and an
// item queued meanwhile is measured too before the question comes, so that
// its figure covers the whole queue: the second name of a hard-linked file
// queued first, which lets that file free its blocks after all.
TEST_F(CleanupTest, AMeasureThatTakesAWhileIsToldAndTakesInWhatIsQueuedMeanwhile)
{
    makeScan({dir("a", {file("big", 5000), file("small", 100)}), dir("b", {file("other", 200)}), file("z", 1)});
    ASSERT_EQ(::link((base + "/a/big").c_str(), (base + "/b/big").c_str()), 0);
    std::string whyNot;
    auto dead = qvtest::ScopedMount::mountUnansweredFuse(base + "/a/archive", whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    // Should the window itself wait on the mount, the test fails instead of hanging.
    qvtest::DeadMountWatchdog watchdog(*dead, std::chrono::seconds(30));
    openSaved();
    collect({"a"});
    browser->deleteCollectedItems();
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->collectorLabel()->text() == QVTrashCleanup::measuringText(); }));
    EXPECT_EQ(sheet(), nullptr) << "asked before the measure ended";

    collect({"b"});
    dead->abortConnection();
    QVAlert *question = waitForSheet(cleanup_test::deleteQuestion(2));
    ASSERT_TRUE(question);
    // "a" and "b" whole; the measure of "a" alone kept "big" back (300 B).
    EXPECT_EQ(question->informativeText().toStdString(),
              "2 files will be deleted, saving you 5.3 KB. They will be moved to the Trash.");
    EXPECT_NE(browser->collectorLabel()->text().toStdString(), QVTrashCleanup::measuringText().toStdString());
    answer(cleanup_test::deleteQuestion(2), QStringLiteral("Cancel"));
    EXPECT_FALSE(watchdog.fired()) << "the window waited for the mount";
    EXPECT_TRUE(exists(base + "/a/big"));
}

// Nothing leaves the queue while its items move to the Trash: what the
// user sees taken back is never moved, and the sheet counts what moved.
TEST_F(CleanupTest, NothingIsTakenBackWhileItemsMove)
{
    makeScan({file("a", 300), file("b", 200), file("c", 100)});
    openSaved();
    collect({"a", "b"});
    browser->deleteCollectedItems();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Delete 2 files?")));
    // The move starts as the button is pressed; its end waits for the
    // event loop.
    sheet()->buttons()[0]->click();
    ASSERT_TRUE(browser->trashCleanup()->isBusy());
    ASSERT_EQ(browser->collectorLabel()->text(), QVTrashCleanup::movingText());
    int beeps = 0;
    QVSetBeepHandler([&beeps] { ++beeps; });
    browser->returnCollectedNodesAtIndexes({1}, -1);
    browser->removeAllCollectedItems(nullptr);
    QVSetBeepHandler({});
    EXPECT_EQ(queued(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(beeps, 2);
    ASSERT_TRUE(waitForSheet(QStringLiteral("Cleanup moved items to the Trash")));
    EXPECT_EQ(sheet()->informativeText(),
              QStringLiteral("2 items were moved successfully. Space is reclaimed when the Trash is emptied."));
    EXPECT_FALSE(exists(base + "/a"));
    EXPECT_FALSE(exists(base + "/b"));
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    // Returns work again once the move is done.
    collect({"c"});
    browser->returnCollectedNodesAtIndexes({0}, -1);
    EXPECT_TRUE(queued().empty());
}

// The moved items leave the list as they leave the queue, not when the
// tree read anew arrives (here held back behind a busy utility pool).
TEST_F(CleanupTest, TheListNeverShowsWhatWasJustTrashed)
{
    makeScan({dir("d", {file("gone1", 700), file("gone2", 500), file("kept", 300)}), file("x", 5)});
    openSaved();
    browser->navigateToNode(browser->nodeForURL(base + "/d"), true);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->listModel()->displayedNode() == browser->currentNode(); }));
    collect({"d/gone1", "d/gone2"});
    EXPECT_EQ(listed(), std::vector<std::string>{"kept"});

    // Every utility worker waits at the gate: the tree cannot be read anew.
    const auto gate = std::make_shared<qvtest::Gate>();
    const int workers = QVUtilityPool()->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        QVDispatchUtility([gate] { gate->wait(); });
    ASSERT_TRUE(qvtest::spinUntil([&] { return gate->arrived() == workers; }));
    deleteConfirmed();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Cleanup moved items to the Trash")));
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(listed(), std::vector<std::string>{"kept"});
    EXPECT_EQ(browser->currentNode()->size(), 300u);
    EXPECT_TRUE(handedRoots.empty()) << "the tree was read anew already";

    gate->open();
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !handedRoots.empty(); }));
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->listModel()->displayedNode() == browser->currentNode(); }));
    EXPECT_EQ(listed(), std::vector<std::string>{"kept"});
}

// Marks an Undo could not take away are not forgotten by the next cleanup:
// they go with its marks, and the restored item shows in the scan again.
TEST_F(CleanupTest, AFailedUnmarkIsTakenAwayByTheNextCleanup)
{
    makeScan({file("a", 300), file("b", 200), file("c", 100)});
    openSaved();
    collect({"a"});
    deleteConfirmed();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Cleanup moved items to the Trash")));
    qvtest::writeAsAnotherProgram(database,
                                  "CREATE TRIGGER refuse BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'locked scan'); END");
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Undo Cleanup"));
    answer(QStringLiteral("Items restored, but the saved scan could not be updated"), QStringLiteral("OK"));
    ASSERT_EQ(browser->trashCleanup()->nodesAwaitingUnmark().size(), 1u);
    qvtest::writeAsAnotherProgram(database, "DROP TRIGGER refuse");

    collect({"b"});
    deleteConfirmed();
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    EXPECT_TRUE(stored("a")) << "the restored item stays hidden in the scan";
    EXPECT_FALSE(stored("b"));
    EXPECT_TRUE(browser->trashCleanup()->nodesAwaitingUnmark().empty());
    ASSERT_TRUE(qvtest::spinUntil([&] { return !handedRoots.empty() && handedRoots.back()->size() == 400u; }));
}

// Return closes the result sheet; it never undoes the cleanup. One item
// that cannot come back is told in the singular.
TEST_F(CleanupTest, ReturnClosesTheResultSheetAndOneFailureIsOneItem)
{
    makeScan({file("a", 300), file("b", 200)});
    openSaved();
    collect({"a"});
    deleteConfirmed();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Cleanup moved items to the Trash")));
    QVAlert *result = sheet();
    ASSERT_TRUE(result->buttons()[2]->isDefault());
    EXPECT_FALSE(result->buttons()[0]->isDefault());
    QTest::keyClick(result, Qt::Key_Return);
    ASSERT_TRUE(qvtest::spinUntil([&] { return sheet() == nullptr; }));
    EXPECT_FALSE(exists(base + "/a")) << "Return undid the cleanup";
    ASSERT_EQ(browser->lastTrashMapping().size(), 1u);

    files.makeFileWithContent("root/a", "a newer a");
    browser->undoLastCleanup();
    ASSERT_TRUE(waitForSheet(QStringLiteral("Some items could not be restored")));
    EXPECT_EQ(sheet()->informativeText(),
              QStringLiteral("1 item could not be restored because its original location is unavailable or already "
                             "contains an item with the same name."));
    answer(QStringLiteral("Some items could not be restored"), QStringLiteral("OK"));
    EXPECT_EQ(contentOf(base + "/a"), "a newer a");
}

} // namespace
