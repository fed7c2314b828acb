// Reads of a large scan database split over several connections at once:
// the check for loops of parent links that a store starts as it opens,
// each connection reading one range of parent ids, and the sizes of many
// folders' children, each folder on a connection of its own.

#include "QVScanStoreTestSupport.h"
#include "engine/store/QVParentLoopCheckTask.h"
#include "engine/store/QVScanStore.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVDispatch.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

using qvtest::RawDatabase;

namespace {

constexpr auto node = qvtest::sizedNode;

// A root of `folders` folders of `files` files each, ids in pre-order.
QVScanNodePtr wideTree(int folders = 40, int files = 50)
{
    QVScanNodePtr root = node("/w", true, uint64_t(folders) * uint64_t(files));
    for (int f = 0; f < folders; ++f) {
        const std::string folderPath = "/w/d" + std::to_string(f);
        QVScanNodePtr folder = node(folderPath, true, uint64_t(files));
        for (int i = 0; i < files; ++i)
            folder->addChild(node(folderPath + "/file-with-a-name-of-some-length-" + std::to_string(i), false, 1));
        root->addChild(folder);
    }
    return root;
}

// A scan saved at `path` large enough for a store to check its links on
// the pool as it opens.
void writeLargeScan(const std::string &path)
{
    ASSERT_TRUE(QVScanStore::writeRootNode(wideTree(80, 600), path, nullptr));
    struct stat facts {};
    ASSERT_EQ(::stat(path.c_str(), &facts), 0);
    ASSERT_GE(uint64_t(facts.st_size), QVScanStore::backgroundLoopCheckBytes);
}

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

// Descriptors of this process open on the file at `path`.
int descriptorsOn(const std::string &path)
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            ++count;
    }
    return count;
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
        ASSERT_TRUE(QVScanStore::writeRootNode(wideTree(), path, nullptr));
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
    ASSERT_TRUE(QVScanStore::writeRootNode(wideTree(4, 40), path, nullptr));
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
        writeLargeScan(path);
        writeLargeScan(replacement);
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
    writeLargeScan(path);
    for (int round = 0; round < 20; ++round) {
        std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, nullptr);
        ASSERT_NE(store, nullptr);
        store.reset();
        ASSERT_EQ(descriptorsOn(path), 0) << "round " << round;
    }
}

// A loop made through another connection after the store opened, and
// after its check has read the file, is still found by the first read
// below the root, as a small file's is.
TEST(QVParentLoopCheckTask, ALoopMadeAfterTheStoreOpenedIsFound)
{
    qvtest::TempTree temp;
    const std::string path = temp.pathOf("scan.sqlite");
    writeLargeScan(path);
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

// The chart asks a large file for the sizes of many folders' children at
// once, and the store reads them side by side, each folder on a connection
// of its own: every answer is the one the store's own connection gives
// (marked rows left out, a size driven below 0 read as 0, the sum stopped
// where asked), and no connection is left open. Once another file has
// taken the path, the store reads the folders itself, from its own file.
TEST(QVParentLoopCheckTask, ChildSizesOfManyFoldersAreTheStoresOwn)
{
    qvtest::TempTree temp;
    const std::string path = temp.pathOf("scan.sqlite");
    writeLargeScan(path);
    RawDatabase(path).exec("UPDATE items SET size=id%97 WHERE is_directory=0;"
                           "UPDATE items SET is_deleted=1 WHERE path LIKE '/w/d3/%' AND id%5=0;"
                           "UPDATE items SET size=-500 WHERE path='/w/d4/file-with-a-name-of-some-length-7'");
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, nullptr);
    ASSERT_NE(store, nullptr);
    const QVScanNodePtr root = store->rootNode();
    ASSERT_NE(root, nullptr);
    std::vector<const QVScanNode *> folders;
    std::vector<double> enough;
    std::vector<std::optional<QVScanStore::ChildSizes>> expected;
    for (const QVScanNodePtr &folder : root->children()) {
        folders.push_back(folder.get());
        enough.push_back(folders.size() % 2 ? std::numeric_limits<double>::infinity() : 3.0);
        expected.push_back(store->childSizesOfNode(*folder, enough.back()));
        ASSERT_TRUE(expected.back().has_value()) << folder->url();
    }
    ASSERT_EQ(folders.size(), 80u);
    const auto expectAnswers = [&](const std::vector<std::optional<QVScanStore::ChildSizes>> &sizes) {
        ASSERT_EQ(sizes.size(), expected.size());
        for (size_t index = 0; index < sizes.size(); ++index) {
            SCOPED_TRACE(folders[index]->url());
            ASSERT_TRUE(sizes[index].has_value());
            EXPECT_EQ(sizes[index]->largest, expected[index]->largest);
            EXPECT_EQ(sizes[index]->total, expected[index]->total);
        }
    };
    const int openBefore = descriptorsOn(path);
    expectAnswers(store->childSizesOfNodes(folders, enough));
    EXPECT_EQ(descriptorsOn(path), openBefore);

    // Another scan under the same path, with every size changed.
    const std::string other = temp.pathOf("other.sqlite");
    writeLargeScan(other);
    RawDatabase(other).exec("UPDATE items SET size=size+1000");
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
    expectAnswers(store->childSizesOfNodes(folders, enough));
}

// A wide folder's largest child is read in parts of its row ids side by
// side: wherever the largest lies (the first row, either side of the
// boundary between two parts, the last row), and with a larger row marked
// deleted, the answer is the one the whole folder gives.
TEST(QVParentLoopCheckTask, AWideFoldersLargestChildIsFoundInEveryPart)
{
    constexpr int files = 50000;
    QVScanNodePtr root = node("/w", true, files);
    QVScanNodePtr wide = node("/w/wide", true, files);
    for (int i = 0; i < files; ++i)
        wide->addChild(node("/w/wide/file-with-a-name-of-some-length-" + std::to_string(i), false, 1));
    root->addChild(wide);
    qvtest::TempTree temp;
    const std::string path = temp.pathOf("scan.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(root, path, nullptr));
    struct stat facts {};
    ASSERT_EQ(::stat(path.c_str(), &facts), 0);
    ASSERT_GE(uint64_t(facts.st_size), QVScanStore::backgroundLoopCheckBytes);

    RawDatabase database(path);
    const std::string folder = std::to_string(database.integer("SELECT id FROM items WHERE path='/w/wide'"));
    const int64_t first = database.integer("SELECT min(id) FROM items WHERE parent_id=" + folder);
    const int64_t last = database.integer("SELECT max(id) FROM items WHERE parent_id=" + folder);
    ASSERT_EQ(last - first + 1, files);
    const int64_t partLength = files / int64_t(QVScanStore::sideReadThreads);
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, nullptr);
    ASSERT_NE(store, nullptr);
    const QVScanNodePtr stored = store->nodeAtPath("/w/wide");
    ASSERT_NE(stored, nullptr);

    const struct {
        const char *where;
        int64_t row;
    } cases[] = {
        {"the first row", first},
        {"the last row of the first part", first + partLength - 1},
        {"the first row of the second part", first + partLength},
        {"the last row", last},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        const std::string row = " WHERE id=" + std::to_string(c.row);
        database.exec("UPDATE items SET size=700" + row);
        std::optional<QVScanStore::ChildSizes> sizes = store->childSizesOfNode(*stored);
        ASSERT_TRUE(sizes.has_value());
        EXPECT_EQ(sizes->largest, 700u);
        EXPECT_EQ(sizes->total, double(files - 1 + 700));

        // A larger row marked deleted counts for nothing.
        const std::string marked = " WHERE id=" + std::to_string(c.row == first ? last : first);
        database.exec("UPDATE items SET size=9000, is_deleted=1" + marked);
        sizes = store->childSizesOfNode(*stored);
        ASSERT_TRUE(sizes.has_value());
        EXPECT_EQ(sizes->largest, 700u);
        EXPECT_EQ(sizes->total, double(files - 2 + 700));
        database.exec("UPDATE items SET size=1, is_deleted=0" + marked + "; UPDATE items SET size=1" + row);
    }
}
