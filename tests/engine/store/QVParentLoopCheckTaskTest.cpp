// The check for loops of parent links that a store starts as it opens, on
// several connections at once, each reading one range of parent ids.

#include "QVScanStoreTestSupport.h"
#include "engine/store/QVParentLoopCheckTask.h"
#include "engine/store/QVScanStore.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVDispatch.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

using qvtest::RawDatabase;

namespace {

std::optional<bool> checkFile(const std::string &path)
{
    struct stat identity {};
    EXPECT_EQ(::stat(path.c_str(), &identity), 0);
    int64_t largest = 0;
    {
        RawDatabase database(path);
        largest = database.integer("SELECT max(id) FROM items");
    }
    return QVParentLoopCheckTask::start(path, uint64_t(identity.st_dev), uint64_t(identity.st_ino), largest)
        ->result();
}

bool isLoopError(const std::optional<QVError> &error)
{
    return error && error->code == SQLITE_CORRUPT
        && error->localizedDescription.contains(QString::fromUtf8(QVScanStoreLoopMessage));
}

} // namespace

// Every parent id is read by one of the ranges, wherever it lies: loops in
// the first, middle and last ranges and across them are found; a parent id
// above every row, or below them all, makes no loop.
TEST(QVParentLoopCheckTask, FindsALoopInAnyRangeOfParentIds)
{
    const struct {
        const char *label;
        const char *damage;
        bool loop;
    } cases[] = {
        {"sound links", "", false},
        {"the root its own parent", "UPDATE items SET parent_id=id WHERE parent_id IS NULL", true},
        {"the last row its own parent", "UPDATE items SET parent_id=id WHERE id=(SELECT max(id) FROM items)", true},
        {"a folder in the middle its own parent",
         "UPDATE items SET parent_id=id WHERE path='/w/d20'", true},
        {"an early and a late folder each other's parent",
         "UPDATE items SET parent_id=(SELECT id FROM items WHERE path='/w/d39') WHERE path='/w/d1';"
         "UPDATE items SET parent_id=(SELECT id FROM items WHERE path='/w/d1') WHERE path='/w/d39'",
         true},
        {"a parent id above every row", "UPDATE items SET parent_id=1000000000000 WHERE path='/w/d7'", false},
        {"a parent id below every row", "UPDATE items SET parent_id=-5 WHERE path='/w/d7'", false},
        {"a file below a later folder",
         "UPDATE items SET parent_id=(SELECT id FROM items WHERE path='/w/d30') WHERE path='/w/d2/f3'", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        qvtest::TempTree temp;
        const std::string path = temp.pathOf("wide.sqlite");
        ASSERT_TRUE(QVScanStore::writeRootNode(qvtest::wideScanTree(), path, nullptr));
        if (*c.damage)
            RawDatabase(path).exec(c.damage);
        EXPECT_EQ(checkFile(path), std::optional<bool>(c.loop));
    }
}

// The ranges meet without a gap: whichever row is made its own parent, in
// the first range, in the last or on either side of a boundary between
// two, the check finds the loop.
TEST(QVParentLoopCheckTask, FindsEveryRowMadeItsOwnParent)
{
    qvtest::TempTree temp;
    const std::string path = temp.pathOf("small.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(qvtest::wideScanTree(4, 40), path, nullptr));
    RawDatabase database(path);
    const int64_t rows = database.integer("SELECT max(id) FROM items");
    ASSERT_GT(rows, int64_t(2 * QVParentLoopCheckTask::rangeCount));
    for (int64_t id = 1; id <= rows; ++id) {
        SCOPED_TRACE(id);
        const std::string row = " WHERE id=" + std::to_string(id);
        const std::string parent = database.text("SELECT ifnull(parent_id,'NULL') FROM items" + row);
        database.exec("UPDATE items SET parent_id=id" + row);
        EXPECT_EQ(checkFile(path), std::optional<bool>(true));
        database.exec("UPDATE items SET parent_id=" + parent + row);
    }
    EXPECT_EQ(checkFile(path), std::optional<bool>(false));
}

// The check reads the file the store opened: a scan saved under the same
// path afterwards (a rename over it) neither hides the store's loop nor
// lends it one.
TEST(QVParentLoopCheckTask, ChecksTheFileTheStoreOpenedWhenAnotherTakesItsPath)
{
    for (const bool openedHasLoop : {true, false}) {
        SCOPED_TRACE(openedHasLoop ? "the opened file has a loop" : "the new file has a loop");
        qvtest::TempTree temp;
        const std::string path = temp.pathOf("scan.sqlite");
        const std::string replacement = temp.pathOf("replacement.sqlite");
        const char *loop = "UPDATE items SET parent_id=id WHERE path='/w/d20'";
        qvtest::writeLargeScan(path);
        qvtest::writeLargeScan(replacement);
        RawDatabase(openedHasLoop ? path : replacement).exec(loop);

        const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, nullptr);
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(::rename(replacement.c_str(), path.c_str()), 0);
        const QVScanNodePtr root = store->rootNode();
        ASSERT_NE(root, nullptr);
        const QVScanNodeList children = root->children();
        EXPECT_EQ(isLoopError(store->lastReadError()), openedHasLoop);
        EXPECT_EQ(children.empty(), openedHasLoop);
    }
}

// A store closed before its check has answered leaves no connection to the
// file behind it (a file system holding it could not be unmounted).
TEST(QVParentLoopCheckTask, AClosedStoreLeavesTheFileClosed)
{
    qvtest::TempTree temp;
    const std::string path = temp.pathOf("wide.sqlite");
    qvtest::writeLargeScan(path);
    for (int round = 0; round < 20; ++round) {
        std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, nullptr);
        ASSERT_NE(store, nullptr);
        store.reset();
        ASSERT_EQ(qvtest::descriptorsOn(path), 0) << "round " << round;
    }
}

// A loop made through another connection after the store opened, and
// after its check has read the file, is still found by the first read
// below the root, as a small file's is.
TEST(QVParentLoopCheckTask, ALoopMadeAfterTheStoreOpenedIsFound)
{
    qvtest::TempTree temp;
    const std::string path = temp.pathOf("scan.sqlite");
    qvtest::writeLargeScan(path);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, nullptr);
        ASSERT_NE(store, nullptr);
        const QVScanNodePtr root = store->rootNode();
        ASSERT_NE(root, nullptr);
        // The check has read the whole file once the pool is idle.
        ASSERT_TRUE(QVWaitForBackgroundWork());
        RawDatabase(path).exec("UPDATE items SET parent_id=id WHERE path='/w/d30'");
        EXPECT_TRUE(root->children().empty());
        EXPECT_TRUE(isLoopError(store->lastReadError()));
        RawDatabase(path).exec("UPDATE items SET parent_id=(SELECT id FROM items WHERE parent_id IS NULL) "
                               "WHERE path='/w/d30'");
    }
}
