// A cleanup of a tree that changed after it was scanned: a folder on the
// way swapped for a symbolic link or for another folder, a queued item
// replaced, a disk mounted inside a queued folder, the folders above a
// trashed item changed before Undo, and a folder swapped over and over
// while thousands of files move. Only what
// the user chose may move, and only back to where it came from.
//
// Real folders scanned by the real scanner, a real scan database, the
// browser's queue and cleanup; loop-mounted ext4 and btrfs for the race.

#include "browser/QVScanBrowserViewController.h"
#include "support/QVCollectNow.h"
#include "QVCleanupTestSupport.h"
#include "QVScannedTreeFixture.h"
#include "cleanup/QVDeleteQueueController.h"
#include "cleanup/QVDeletionSafetyCheck.h"
#include "cleanup/QVTrashCleanup.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "platform/QVTrash.h"
#include "platform/gui/QVAlert.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVBrowserFixture.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSystem.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using qvtest::contentOf;
using qvtest::inodeOf;
using qvtest::itemExists;

// Each name in `folder` with its inode.
std::map<std::string, uint64_t> inodesIn(const std::string &folder)
{
    std::map<std::string, uint64_t> inodes;
    for (const std::string &name : qvtest::folderEntries(folder))
        inodes[name] = inodeOf(folder + "/" + name);
    return inodes;
}

void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void writeFiles(qvtest::TempTree &tree, const std::string &folder, const std::vector<std::string> &names)
{
    for (const std::string &name : names)
        tree.makeFileWithContent(folder + "/" + name, folder + "/" + name);
}

// A folder "scan" and a folder "outside" beside it, in a temporary tree:
// the scan's tree and database, and the browser on the tree read back.
class ChangedTreeTest : public cleanup_test::ScannedTreeFixture {
protected:
    void collect(const std::vector<std::string> &relative)
    {
        for (const std::string &path : relative)
            ASSERT_TRUE(qvtest::collectNow(*browser, scan + "/" + path)) << path;
    }

    void answer(const QString &title, const QString &button)
    {
        cleanup_test::answerSheet(browser->view()->window(), title, button);
    }

    // Delete, confirmed, and the cleanup run to its end.
    void deleteAndWait()
    {
        browser->deleteCollectedItems();
        // The question comes once what deleting frees has been measured.
        answer(cleanup_test::deleteQuestion(browser->collectedNodes().size()), QStringLiteral("Delete"));
        ASSERT_TRUE(qvtest::spinUntil([&] { return !browser->trashCleanup()->isBusy(); }));
    }

    std::vector<std::string> queuedPaths() const
    {
        std::vector<std::string> paths;
        for (const QVScanNodePtr &node : browser->collectedNodes())
            paths.push_back(QVStandardizePath(node->url()));
        return paths;
    }
};

// What bears a queued item's name, or a folder above it, is not what the
// scan found, or the item is gone: the item stays where it is, and so does
// whatever took its place, it stays queued and the status line names it;
// the other items move all the same.
TEST_F(ChangedTreeTest, AnItemOrAFolderAboveItThatChangedStaysQueuedAndNamed)
{
    const struct {
        const char *label;
        std::string queued;
        std::function<void(const std::string &scan, const std::string &outside)> change;
        // What must still be there, with this content, after the cleanup.
        std::vector<std::pair<std::string, std::string>> untouched;
        // The status line's account of the item left: “name” stays where it is: why.
        const char *left;
    } cases[] = {
        {"a folder on the way became a link to another folder of the scan", "b/g1",
         [](const std::string &scan, const std::string &) {
             ASSERT_EQ(::rename((scan + "/b").c_str(), (scan + "/b.real").c_str()), 0);
             ASSERT_EQ(::symlink("c", (scan + "/b").c_str()), 0);
         },
         {{"scan/c/g1", "scan/c/g1"}, {"scan/b.real/g1", "scan/b/g1"}},
         "\u201Cg1\u201D stays where it is: the folder \u201Cb\u201D above it has changed since the scan."},
        {"a folder on the way was swapped for another folder", "b/g1",
         [](const std::string &scan, const std::string &outside) {
             ASSERT_EQ(::rename((scan + "/b").c_str(), (scan + "/b.real").c_str()), 0);
             ASSERT_EQ(::rename(outside.c_str(), (scan + "/b").c_str()), 0);
         },
         {{"scan/b/g1", "outside/g1"}, {"scan/b.real/g1", "scan/b/g1"}},
         "\u201Cg1\u201D stays where it is: the folder \u201Cb\u201D above it has changed since the scan."},
        {"the file was replaced by a smaller one", "big.bin",
         [](const std::string &scan, const std::string &) {
             ASSERT_EQ(::unlink((scan + "/big.bin").c_str()), 0);
             writeFile(scan + "/big.bin", std::string(123, 'n'));
         },
         {{"scan/big.bin", std::string(123, 'n')}},
         "\u201Cbig.bin\u201D stays where it is: it has changed since the scan."},
        {"the folder was replaced by another holding other files", "box",
         [](const std::string &scan, const std::string &) {
             ASSERT_EQ(::mkdir((scan + "/box.new").c_str(), 0755), 0);
             writeFile(scan + "/box.new/other.txt", "other");
             std::filesystem::remove_all(scan + "/box");
             ASSERT_EQ(::rename((scan + "/box.new").c_str(), (scan + "/box").c_str()), 0);
         },
         {{"scan/box/other.txt", "other"}},
         "\u201Cbox\u201D stays where it is: it has changed since the scan."},
        {"the folder above the item was renamed", "p/x.bin",
         [](const std::string &scan, const std::string &) {
             ASSERT_EQ(::rename((scan + "/p").c_str(), (scan + "/q").c_str()), 0);
         },
         {{"scan/q/x.bin", "scan/p/x.bin"}},
         "\u201Cx.bin\u201D stays where it is: it is no longer there."},
        {"the item was removed", "p/x.bin",
         [](const std::string &scan, const std::string &) { ASSERT_EQ(::unlink((scan + "/p/x.bin").c_str()), 0); },
         {},
         "\u201Cx.bin\u201D stays where it is: it is no longer there."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(scan);
        std::filesystem::remove_all(tree.pathOf("outside"));
        writeFiles(tree, "scan/b", {"g1", "g2"});
        writeFiles(tree, "scan/c", {"g1", "g2"});
        writeFiles(tree, "scan/box", {"x.txt"});
        writeFiles(tree, "scan/p", {"x.bin"});
        writeFiles(tree, "outside", {"g1", "g2"});
        tree.makeFileWithContent("scan/plain.txt", "plain");
        tree.makeFile("scan/big.bin", 500 * 1000);
        scanAndOpen();
        collect({c.queued, "plain.txt"});
        c.change(scan, tree.pathOf("outside"));

        deleteAndWait();
        EXPECT_FALSE(itemExists(scan + "/plain.txt")) << "an unchanged item moves all the same";
        for (const auto &[relative, content] : c.untouched)
            EXPECT_EQ(contentOf(tree.pathOf(relative)), content) << relative;
        EXPECT_EQ(queuedPaths(), std::vector<std::string>{scan + "/" + c.queued});
        std::vector<std::string> moved;
        for (const QVTrashedItem &item : browser->lastTrashMapping())
            moved.push_back(item.originalPath);
        EXPECT_EQ(moved, std::vector<std::string>{scan + "/plain.txt"});
        EXPECT_EQ(browser->collectorLabel()->text().toStdString(),
                  std::string("1 of 2 items could not be moved to the Trash: ") + c.left);
        answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
        browser.reset();
    }
}

// A queued file replaced by another of the same size and date (a second
// name of another file linked over it, or another file renamed over it
// with its date set as cp -p, rsync -t and tar set it): what bears its
// name is another file, which stays where it is, queued and named; the
// browser on the saved scan and on the walked tree alike.
TEST_F(ChangedTreeTest, AFileReplacedByAnotherOfTheSameSizeAndDateStaysQueuedAndNamed)
{
    const auto sameDate = [](const std::string &path) {
        const struct timespec when[2] = {{1700000000, 0}, {1700000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    const struct {
        const char *label;
        std::function<void(const std::string &scan)> replace;
    } replacements[] = {
        {"another file's name linked over it",
         [](const std::string &scan) {
             ASSERT_EQ(::link((scan + "/keep/y.bin").c_str(), (scan + "/x.link").c_str()), 0);
             ASSERT_EQ(::rename((scan + "/x.link").c_str(), (scan + "/x.bin").c_str()), 0);
         }},
        {"another file renamed over it, its date set",
         [&sameDate](const std::string &scan) {
             writeFile(scan + "/x.new", std::string(8192, 'z'));
             sameDate(scan + "/x.new");
             ASSERT_EQ(::rename((scan + "/x.new").c_str(), (scan + "/x.bin").c_str()), 0);
         }},
    };
    for (const bool walkedTree : {false, true}) {
        for (const auto &c : replacements) {
            SCOPED_TRACE(std::string(c.label) + (walkedTree ? ", walked tree" : ", saved scan"));
            std::filesystem::remove_all(scan);
            writeFile(tree.makeDir("scan") + "/x.bin", std::string(8192, 'x'));
            writeFile(tree.makeDir("scan/keep") + "/y.bin", std::string(8192, 'y'));
            sameDate(scan + "/x.bin");
            sameDate(scan + "/keep/y.bin");
            tree.makeFileWithContent("scan/plain.txt", "plain");
            scanAndOpen();
            if (walkedTree) {
                scanned->tree().setStore(store);
                open(scanned);
            }
            collect({"x.bin", "plain.txt"});
            const uint64_t replaced = inodeOf(scan + "/x.bin");
            c.replace(scan);
            ASSERT_NE(inodeOf(scan + "/x.bin"), replaced);
            ASSERT_EQ(qvtest::allocatedBytes(scan + "/x.bin"), qvtest::allocatedBytes(scan + "/keep/y.bin"));

            const QVScanNodePtr shownRoot = browser->scanRoot();
            deleteAndWait();
            // The tree is read anew from the saved scan: the item left in
            // the queue is one of the new tree, which alone it holds.
            ASSERT_TRUE(qvtest::spinUntil([&] { return browser->scanRoot() != shownRoot; }));
            ASSERT_EQ(browser->collectedNodes().size(), 1u);
            EXPECT_EQ(&browser->collectedNodes().front()->tree(), &browser->scanRoot()->tree());
            EXPECT_FALSE(itemExists(scan + "/plain.txt")) << "an unchanged item moves all the same";
            EXPECT_TRUE(itemExists(scan + "/x.bin")) << "the file that took its name stays";
            EXPECT_TRUE(itemExists(scan + "/keep/y.bin"));
            EXPECT_EQ(queuedPaths(), std::vector<std::string>{scan + "/x.bin"});
            EXPECT_EQ(browser->collectorLabel()->text().toStdString(),
                      "1 of 2 items could not be moved to the Trash: \u201Cx.bin\u201D stays where it is: it has "
                      "changed since the scan.");
            answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
            browser.reset();
        }
    }
}

// A disk mounted inside a queued folder after the safety check, while
// the items before it move: the folder stays where it is with the disk in
// it, stays queued and is named; the other items move.
TEST_F(ChangedTreeTest, AFolderADiskIsMountedInDuringTheCleanupStaysQueuedAndNamed)
{
    writeFiles(tree, "scan", {"first.txt", "last.txt"});
    writeFiles(tree, "scan/box", {"own.txt"});
    writeFiles(tree, "disk", {"other.txt"});
    scanAndOpen();
    collect({"first.txt", "box", "last.txt"});
    std::unique_ptr<qvtest::ScopedMount> mounted;
    std::string whyNot;
    browser->trashCleanup()->setBeforeEachMove([&](const std::string &path) {
        if (path == scan + "/box")
            mounted = qvtest::ScopedMount::mountBind(tree.pathOf("disk"), scan + "/box/sub", whyNot);
    });

    deleteAndWait();
    if (!mounted)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    EXPECT_FALSE(itemExists(scan + "/first.txt"));
    EXPECT_FALSE(itemExists(scan + "/last.txt"));
    EXPECT_EQ(contentOf(scan + "/box/own.txt"), "scan/box/own.txt");
    EXPECT_EQ(contentOf(scan + "/box/sub/other.txt"), "disk/other.txt") << "the disk is still mounted there";
    EXPECT_EQ(queuedPaths(), std::vector<std::string>{scan + "/box"});
    EXPECT_EQ(browser->collectorLabel()->text().toStdString(),
              "1 of 3 items could not be moved to the Trash: \u201Cbox\u201D stays where it is: a disk is mounted "
              "inside it.");
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
}

// A disk mounted inside a folder just after the folder's own last look,
// while the items after it move: the look at what the run moved, at its
// end, finds the disk there, puts the folder back where it was with the
// disk inside, keeps it queued and names it; the rest stays moved.
TEST_F(ChangedTreeTest, AFolderThatTookADiskAlongIsPutBackAtTheEndOfTheRun)
{
    writeFiles(tree, "scan/box", {"own.txt"});
    tree.makeDir("scan/box/sub");
    writeFiles(tree, "scan", {"last.txt"});
    scanAndOpen();
    collect({"box", "last.txt"});
    const std::string trashedSub = QVTrash::homeTrashPath() + "/files/box/sub";
    std::unique_ptr<qvtest::ScopedMount> mounted;
    std::string whyNot;
    // Before the last item moves, the folder is in the Trash, its own look
    // done: the disk comes after it.
    browser->trashCleanup()->setBeforeEachMove([&](const std::string &path) {
        if (path != scan + "/last.txt" || !itemExists(trashedSub))
            return;
        mounted = qvtest::ScopedMount::mountTmpfs(trashedSub, "size=1m", whyNot);
        if (mounted)
            writeFile(trashedSub + "/other.txt", "the disk's");
    });

    deleteAndWait();
    // Wherever the disk ended, it goes with the test.
    const auto unmountBoth = [&] {
        ::umount2((scan + "/box/sub").c_str(), MNT_DETACH);
        mounted.reset();
    };
    if (!mounted) {
        unmountBoth();
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    }
    EXPECT_FALSE(itemExists(scan + "/last.txt"));
    EXPECT_EQ(contentOf(scan + "/box/own.txt"), "scan/box/own.txt") << "the folder is back";
    EXPECT_EQ(contentOf(scan + "/box/sub/other.txt"), "the disk's") << "with the disk inside it";
    EXPECT_FALSE(itemExists(QVTrash::homeTrashPath() + "/files/box"));
    EXPECT_FALSE(itemExists(QVTrash::homeTrashPath() + "/info/box.trashinfo"));
    EXPECT_EQ(queuedPaths(), std::vector<std::string>{scan + "/box"});
    ASSERT_EQ(browser->lastTrashMapping().size(), 1u);
    EXPECT_EQ(browser->lastTrashMapping().front().originalPath, scan + "/last.txt");
    EXPECT_EQ(browser->collectorLabel()->text().toStdString(),
              "1 of 2 items could not be moved to the Trash: \u201Cbox\u201D stays where it is: a disk is mounted "
              "inside it.");
    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Done"));
    unmountBoth();
}

// A file whose path is longer than a path may be (4,096 bytes): twenty
// folders of 250-byte names above it. The check reaches it through the
// folders, as the move does; it moves to the Trash and Undo brings it back.
TEST_F(ChangedTreeTest, AnItemTooDeepForItsPathIsCheckedMovedAndRestored)
{
    const std::string name(250, 'd');
    constexpr size_t depth = 20;
    const int bottom = qvtest::makeFolderChain(scan, depth, name.c_str());
    ASSERT_GE(bottom, 0);
    const int file = ::openat(bottom, "deep.bin", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "deep", 4), 4);
    ::close(file);
    const auto deepExists = [bottom] {
        struct stat info {};
        return ::fstatat(bottom, "deep.bin", &info, AT_SYMLINK_NOFOLLOW) == 0;
    };
    tree.makeFileWithContent("scan/plain.txt", "plain");
    std::string relative;
    for (size_t level = 0; level < depth; ++level)
        relative += name + "/";
    relative += "deep.bin";
    const std::string deep = scan + "/" + relative;
    ASSERT_GE(deep.size(), size_t(4096));
    scanAndOpen();
    EXPECT_EQ(QVDeletionSafetyCheck(QVDeletionSafetyCheck::currentPlaces(scan)).check(deep),
              QVDeletionSafetyCheck::Refusal::None);
    EXPECT_EQ(QVDeletionSafetyCheck(QVDeletionSafetyCheck::currentPlaces(scan)).check(deep + ".gone"),
              QVDeletionSafetyCheck::Refusal::Missing);
    collect({relative, "plain.txt"});

    deleteAndWait();
    EXPECT_FALSE(deepExists());
    EXPECT_FALSE(itemExists(scan + "/plain.txt"));
    EXPECT_TRUE(browser->collectedNodes().empty()) << browser->collectorLabel()->text().toStdString();
    // (The deep path is not printed: it fills screens.)
    std::vector<std::string> moved;
    for (const QVTrashedItem &item : browser->lastTrashMapping())
        moved.push_back(item.originalPath);
    EXPECT_TRUE(moved == (std::vector<std::string>{deep, scan + "/plain.txt"})) << moved.size() << " moved";

    answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Undo Cleanup"));
    answer(QStringLiteral("Cleanup undone"), QStringLiteral("OK"));
    EXPECT_TRUE(deepExists());
    EXPECT_EQ(contentOf(scan + "/plain.txt"), "plain");
    ::close(bottom);
}

// Undo walks back down from the scanned folder: a folder on the way that
// is a link now, or another folder, keeps the item in the Trash.
TEST_F(ChangedTreeTest, UndoNeverPutsAnItemWhereAFolderOnTheWayIsNoLongerTheOneItLeft)
{
    const struct {
        const char *label;
        std::function<void(const std::string &scan, const std::string &outside)> change;
    } cases[] = {
        {"a folder above became a link to another folder",
         [](const std::string &scan, const std::string &outside) {
             ASSERT_EQ(::rename((scan + "/a").c_str(), (scan + "/a.real").c_str()), 0);
             ASSERT_EQ(::symlink(outside.c_str(), (scan + "/a").c_str()), 0);
         }},
        {"a folder above was swapped for a new one",
         [](const std::string &scan, const std::string &) {
             ASSERT_EQ(::rename((scan + "/a").c_str(), (scan + "/a.real").c_str()), 0);
             ASSERT_TRUE(std::filesystem::create_directories(scan + "/a/b"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(scan);
        std::filesystem::remove_all(tree.pathOf("outside"));
        tree.makeFileWithContent("scan/a/b/secret.txt", "secret");
        tree.makeFileWithContent("scan/a/b/other.txt", "other");
        tree.makeDir("outside/b");
        scanAndOpen();
        collect({"a/b/secret.txt"});
        deleteAndWait();
        ASSERT_FALSE(itemExists(scan + "/a/b/secret.txt"));
        c.change(scan, tree.pathOf("outside"));

        answer(QStringLiteral("Cleanup moved items to the Trash"), QStringLiteral("Undo Cleanup"));
        answer(QStringLiteral("Some items could not be restored"), QStringLiteral("OK"));
        EXPECT_FALSE(itemExists(tree.pathOf("outside/b/secret.txt")));
        EXPECT_FALSE(itemExists(scan + "/a/b/secret.txt"));
        std::vector<std::string> kept;
        for (const QVTrashedItem &item : browser->lastTrashMapping())
            kept.push_back(contentOf(item.trashedPath));
        EXPECT_EQ(kept, std::vector<std::string>{"secret"}) << "still in the Trash, and Undo can be tried again";
        browser.reset();
    }
}

// A scanned folder swapped again and again while a cleanup of thousands of
// its files runs, for a link to another folder of the scan or for a real
// folder from outside it: whatever moves is one of the files queued, and
// every other file stays where it was.
class TrashRaceTest : public qvtest::OnFreshFileSystem<> {};

TEST_P(TrashRaceTest, ASwappedFolderNeverLetsAnotherFileMove)
{
    constexpr int fileCount = 2000;
    std::vector<std::string> names;
    for (int index = 0; index < fileCount; ++index)
        names.push_back("g" + std::to_string(index));
    const struct {
        const char *label;
        bool viaLink; // else the other folder itself takes the queued folder's place
    } variants[] = {{"a link to another folder of the scan", true}, {"a real folder from outside the scan", false}};
    for (const auto &variant : variants) {
        SCOPED_TRACE(variant.label);
        const std::string top = std::string("pool/") + (variant.viaLink ? "link" : "folder");
        const std::string scan = tree.pathOf(top + "/scan");
        const std::string stranger = variant.viaLink ? scan + "/c" : tree.pathOf(top + "/outside");
        for (const char *folder : {"/scan/b", "/scan/c", "/outside"})
            for (const std::string &name : names)
                tree.makeFileWithContent(top + folder + "/" + name, "x");
        const std::map<std::string, uint64_t> chosen = inodesIn(scan + "/b");
        const std::map<std::string, uint64_t> others = inodesIn(stranger);

        const QVScanNodePtr root = qvtest::scannedTree(scan);
        ASSERT_TRUE(root);
        QVError error;
        ASSERT_TRUE(QVScanStore::writeRootNode(root, tree.pathOf(top + ".sqlite"), &error));
        const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(tree.pathOf(top + ".sqlite"), &error);
        ASSERT_TRUE(store);
        root->tree().setStore(store);
        root->setDatabaseNodeID(store->rootNodeID());
        QVDeleteQueueController queue({});
        queue.setScanRoot(root);
        std::vector<std::string> queued;
        for (const std::string &name : names)
            queued.push_back(scan + "/b/" + name);
        const std::vector<bool> accepted = qvtest::collectNow(queue, queued);
        ASSERT_EQ(std::count(accepted.begin(), accepted.end(), true), fileCount);
        QVTrashCleanup::BrowserHooks hooks;
        hooks.scanStore = [store] { return store; };
        hooks.scanRootPath = [scan] { return scan; };
        QVTrashCleanup cleanup(queue, hooks);

        // The swaps start once the first file has reached the disk's trash
        // (the safety check of every item has passed then) and go on until
        // the cleanup has ended; each puts the folders back before the next.
        const std::string trashedFiles = tree.pathOf("pool/.Trash-" + std::to_string(::getuid()) + "/files");
        const size_t trashedBefore = qvtest::folderEntries(trashedFiles).size();
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        const std::string real = scan + "/b";
        const std::string aside = scan + "/b.real";
        std::thread swapper([&] {
            while (!stop.load() && qvtest::folderEntries(trashedFiles).size() == trashedBefore)
                std::this_thread::yield();
            while (!stop.load()) {
                ::rename(real.c_str(), aside.c_str());
                if (variant.viaLink)
                    ::symlink("c", real.c_str());
                else
                    ::rename(stranger.c_str(), real.c_str());
                std::this_thread::yield();
                if (variant.viaLink)
                    ::unlink(real.c_str());
                else
                    ::rename(real.c_str(), stranger.c_str());
                ::rename(aside.c_str(), real.c_str());
                ++swaps;
            }
        });
        cleanup.moveCollectedItemsToTrash();
        const bool ended = qvtest::spinUntil([&] { return !cleanup.isBusy(); });
        stop = true;
        swapper.join();
        ASSERT_TRUE(ended);
        EXPECT_GT(swaps.load(), 0) << "the folder was swapped while the files moved";

        // Nothing of the other folder moved.
        EXPECT_EQ(inodesIn(stranger), others);
        // Whatever moved was queued and came from the folder queued; the
        // rest is still there and still queued.
        std::set<uint64_t> chosenInodes;
        for (const auto &[name, inode] : chosen)
            chosenInodes.insert(inode);
        for (const QVTrashedItem &item : cleanup.lastTrashMapping()) {
            EXPECT_TRUE(chosenInodes.count(inodeOf(item.trashedPath))) << item.trashedPath;
            EXPECT_EQ(QVDeletingLastPathComponent(item.originalPath), real);
        }
        EXPECT_EQ(cleanup.lastTrashMapping().size() + inodesIn(real).size(), chosen.size());
        EXPECT_EQ(queue.queue().count(), inodesIn(real).size());
        for (const auto &[name, inode] : inodesIn(real))
            EXPECT_EQ(inode, chosen.at(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, TrashRaceTest, ::testing::Values("ext4", "btrfs"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

} // namespace
