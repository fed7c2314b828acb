// Reading scans back from scan database files: whole trees loaded lazily,
// the root's facts, child order, lookups by path, errors and threads, and
// a large file's reads split over connections of their own.

#include "QVScanStoreTestSupport.h"
#include "engine/QVDirectoryScanner.h"
#include "engine/QVScanSettings.h"
#include "engine/store/QVScanStore.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <unistd.h>

using qvtest::RawDatabase;

namespace {

constexpr auto node = qvtest::sizedNode;
using qvtest::scannedTree;

std::vector<std::string> childNames(const QVScanNodePtr &parent)
{
    std::vector<std::string> names;
    for (const QVScanNodePtr &child : parent->children())
        names.push_back(child->name());
    return names;
}

// A store over a file written from `root`.
std::shared_ptr<QVScanStore> storeOf(const QVScanNodePtr &root, const qvtest::TempTree &temp,
                                     const std::string &name = "scan.sqlite")
{
    const std::string path = temp.pathOf(name);
    QVError error;
    EXPECT_TRUE(QVScanStore::writeRootNode(root, path, &error)) << error.localizedDescription.toStdString();
    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, &error);
    EXPECT_NE(store, nullptr) << error.localizedDescription.toStdString();
    return store;
}

// A folder with the things real disks hold: names that are not UTF-8 (two
// differing only in an invalid byte), dot-files, an empty folder and file,
// a symbolic link, many small files (grouped into "smaller objects…") and
// a nested folder.
void fillRealFolder(qvtest::TempTree &tree)
{
    tree.makeFile("docs/report.pdf", 300000);
    tree.makeFile("docs/Report.PDF", 300000);
    tree.makeFile("docs/caf\xE9.txt", 5000);
    tree.makeFile("docs/caf\xE8.txt", 5000);
    tree.makeFile("docs/\xFF\xFE", 100);
    tree.makeFile(".bashrc", 200);
    tree.makeFile("music/a/b/c/deep.flac", 900000);
    tree.makeFile("empty-file", 0);
    tree.makeDir("empty-folder");
    for (int i = 0; i < 12; ++i)
        tree.makeFile("many/small" + std::to_string(i) + ".log", 10 + size_t(i));
    tree.makeFile("many/big.bin", 2000000);
    EXPECT_EQ(::symlink("docs/report.pdf", tree.pathOf("link").c_str()), 0);
}


// Counts the child queries run on a store's connection.
struct ChildQueryCounter {
    std::atomic<int> count{0};
    static int trace(unsigned, void *context, void *statement, void *)
    {
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        if (sql && std::strstr(sql, "WHERE parent_id=?"))
            static_cast<ChildQueryCounter *>(context)->count++;
        return 0;
    }
    void attach(sqlite3 *database) { sqlite3_trace_v2(database, SQLITE_TRACE_STMT, &trace, this); }
};

} // namespace

TEST(QVScanStoreReads, RoundTripOfRealFolder)
{
    qvtest::TempTree folder;
    fillRealFolder(folder);
    QVScanNodePtr written = qvtest::treeOfFolder(folder.path());
    written->setScanDate(1700000000.75);
    written->setSourceFingerprint(0xFEDCBA9876543210ull);
    written->setSourceItemCount(21);
    written->setScanIssues({{folder.pathOf("docs/\xFF\xFE"), QStringLiteral("Permission denied \u2014 “x”")}});
    bool grouped = false;
    for (const QVScanNodePtr &n : qvtest::preOrder(written))
        grouped = grouped || n->isAggregate();
    ASSERT_TRUE(grouped) << "the fixture should hold a \"smaller objects…\" group";

    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(written, temp);
    ASSERT_NE(store, nullptr);
    QVScanNodePtr read = store->rootNode();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(qvtest::expectSameTree(written, read), qvtest::preOrder(written).size());
    EXPECT_EQ(read->scanDate(), 1700000000.75);
    EXPECT_EQ(read->sourceFingerprint(), 0xFEDCBA9876543210ull);
    EXPECT_EQ(read->sourceItemCount(), 21u);
    EXPECT_EQ(read->scanIssues(), written->scanIssues());
    EXPECT_EQ(read->parent(), nullptr);

    // Every real item is found again by its path, bytes and all.
    for (const QVScanNodePtr &n : qvtest::preOrder(written)) {
        if (n->isAggregate() || n->isVirtualNode())
            continue;
        QVScanNodePtr found = store->nodeAtPath(n->url());
        ASSERT_NE(found, nullptr) << n->url();
        EXPECT_EQ(found->url(), n->url());
        EXPECT_EQ(found->name(), n->name());
        EXPECT_EQ(found->parent(), nullptr);
    }
}

// What the scanner makes of a real folder comes back the same, including
// the fingerprint and item count that tell later whether it changed.
TEST(QVScanStoreReads, RoundTripOfScannedFolder)
{
    qvtest::TempTree folder;
    fillRealFolder(folder);
    folder.makeFile("Tool.app/Contents/binary", 70000); // a package: left out by default
    ASSERT_EQ(::link(folder.pathOf("music/a/b/c/deep.flac").c_str(), folder.pathOf("music/hard-link").c_str()), 0);
    QVScanNodePtr scanned = scannedTree(folder.path());
    ASSERT_NE(scanned, nullptr);
    ASSERT_GT(scanned->sourceItemCount(), 0u);

    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(scanned, temp);
    ASSERT_NE(store, nullptr);
    QVScanNodePtr read = store->rootNode();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(qvtest::expectSameTree(scanned, read), qvtest::preOrder(scanned).size());
    EXPECT_EQ(read->sourceFingerprint(), scanned->sourceFingerprint());
    EXPECT_EQ(read->sourceItemCount(), scanned->sourceItemCount());
    EXPECT_EQ(read->scanDate(), scanned->scanDate());
    EXPECT_EQ(read->scanIssues(), scanned->scanIssues());
}

// An empty folder hashes no items; its saved count stays 0, so a later
// look at the still-empty folder finds it unchanged.
TEST(QVScanStoreReads, ScannedEmptyFolderKeepsItemCountZero)
{
    qvtest::TempTree folder;
    QVScanNodePtr scanned = scannedTree(folder.path());
    ASSERT_NE(scanned, nullptr);
    ASSERT_EQ(scanned->sourceItemCount(), 0u);
    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(scanned, temp);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(QVScanStore::metadataAtURL(store->url(), nullptr)->sourceItemCount, 0);
    EXPECT_EQ(store->rootNode()->sourceItemCount(), 0u);
}

TEST(QVScanStoreReads, RoundTripOfSyntheticNodes)
{
    QVScanNodePtr root = node("/", true, 5000);
    root->setName("Startup Disk");
    root->setVolumeRoot(true);
    root->setVolumeCapacity(100000);
    root->setVolumeFreeSpace(1000);
    root->setVolumeAvailableSpace(2000);
    QVScanNodePtr clone = node("/clone.img", false, 0);
    clone->setAPFSClone(true);
    clone->setCloneAllocationElsewhere(true);
    clone->setCloneSharedSize(4096);
    clone->setModificationDate(1690000000.123456789);
    QVScanNodePtr bundle = node("/Tool.app", true, 1000);
    bundle->setPackage(true);
    bundle->addChild(node("/Tool.app/x", false, 1000));
    QVScanNodePtr group = node("/", true, 500);
    group->setName("smaller objects\u2026");
    group->setAggregate(true);
    QVScanNodePtr hidden = node("/", false, 3500);
    hidden->setName("hidden space\u2026");
    hidden->setVirtualNode(true);
    root->addChild(bundle);
    root->addChild(clone);
    root->addChild(group);
    root->addChild(hidden);

    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(root, temp);
    QVScanNodePtr read = store->rootNode();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(qvtest::expectSameTree(root, read), 6u);
    EXPECT_EQ(read->volumeCapacity(), 100000u);
    EXPECT_EQ(read->volumeFreeSpace(), 1000u);
    EXPECT_EQ(read->volumeAvailableSpace(), 2000u);
    EXPECT_EQ(read->sourceItemCount(), 6u); // a volume root records its row count
}

// A newer scan saved under the path of an open store replaces the file;
// the store keeps reading the file it opened, facts and rows alike.
TEST(QVScanStoreReads, RootStaysWithTheOpenedFile)
{
    QVScanNodePtr older = node("/older", true, 10);
    older->setScanDate(100);
    older->setSourceFingerprint(1);
    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(older, temp);
    ASSERT_NE(store, nullptr);

    QVScanNodePtr newer = node("/newer", true, 20);
    newer->setScanDate(200);
    newer->setSourceFingerprint(2);
    ASSERT_TRUE(QVScanStore::writeRootNode(newer, store->url(), nullptr));

    QVScanNodePtr root = store->rootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->url(), "/older");
    EXPECT_EQ(root->scanDate(), 100.0);
    EXPECT_EQ(root->sourceFingerprint(), 1u);
    EXPECT_EQ(QVScanStore::storeWithURL(store->url(), nullptr)->rootNode()->scanDate(), 200.0);
}

// Children come back in the order the walk gave them: equal sizes by name
// as a file browser orders names (digit runs by value), not as the query
// folds them, so a scan read back lists its items as it did when made.
TEST(QVScanStoreReads, ChildOrderOfAWalk)
{
    QVScanNodePtr root = node("/o", true, 1000);
    QVScanNodePtr hidden = node("/o", false, 900);
    hidden->setName("hidden space\u2026");
    hidden->setVirtualNode(true);
    QVScanNodePtr group = node("/o", true, 800);
    group->setName("smaller objects\u2026");
    group->setAggregate(true);
    root->addChild(hidden);
    root->addChild(group);
    for (const char *name : {"b", "file10", "\xC3\xA9", "c", "file2", "A", "\xC3\x89"})
        root->addChild(node(std::string("/o/") + name, false, 10));
    root->addChild(node("/o/small", false, 1));
    root->addChild(node("/o/big", false, 500));

    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(root, temp);
    EXPECT_EQ(childNames(store->rootNode()),
              (std::vector<std::string>{"big", "A", "b", "c", "\xC3\x89", "\xC3\xA9", "file2", "file10", "small",
                                        "smaller objects\u2026", "hidden space\u2026"}));
}

TEST(QVScanStoreReads, MarkedRowsAreLeftOut)
{
    QVScanNodePtr root = node("/m", true, 30);
    QVScanNodePtr folder = node("/m/gone", true, 20);
    folder->addChild(node("/m/gone/inner", false, 20));
    root->addChild(folder);
    root->addChild(node("/m/kept", false, 10));
    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(root, temp);
    RawDatabase db(store->url());
    db.exec("UPDATE items SET is_deleted=1 WHERE path LIKE '/m/gone%'");
    EXPECT_EQ(childNames(store->rootNode()), std::vector<std::string>{"kept"});
    EXPECT_EQ(store->nodeAtPath("/m/gone"), nullptr);
    EXPECT_EQ(store->nodeAtPath("/m/gone/inner"), nullptr);

    db.exec("UPDATE items SET is_deleted=1 WHERE id=1");
    EXPECT_EQ(store->rootNode(), nullptr);
    EXPECT_FALSE(store->lastReadError().has_value());
}

// The sizes of a folder's children as the chart asks for them: marked rows
// left out, a size driven below 0 read as 0, and the sum stopped once it
// passes the largest times what the caller needs.
TEST(QVScanStoreReads, ChildSizesLeaveOutMarkedRowsAndStopWhenTheyTellEnough)
{
    QVScanNodePtr root = node("/s", true, 0);
    QVScanNodePtr folder = node("/s/f", true, 0);
    for (const auto &[name, size] : std::vector<std::pair<std::string, uint64_t>>{
             {"a", 1000}, {"b", 2000}, {"c", 3000}, {"d", 4000}, {"e", 10000}, {"gone", 50000}, {"below", 5}})
        folder->addChild(node("/s/f/" + name, false, size));
    root->addChild(folder);
    qvtest::TempTree temp;
    const std::shared_ptr<QVScanStore> store = storeOf(root, temp);
    ASSERT_NE(store, nullptr);
    RawDatabase(store->url())
        .exec("UPDATE items SET is_deleted=1 WHERE path='/s/f/gone'; "
              "UPDATE items SET size=-500 WHERE path='/s/f/below'");
    const QVScanNodePtr stored = store->nodeAtPath("/s/f");
    ASSERT_NE(stored, nullptr);

    const std::optional<QVScanStore::ChildSizes> whole = store->childSizesOfNode(*stored);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->total, 20000.0);
    EXPECT_EQ(whole->largest, 10000u);
    const std::optional<QVScanStore::ChildSizes> enough = store->childSizesOfNode(*stored, 0.5);
    ASSERT_TRUE(enough.has_value());
    EXPECT_EQ(enough->largest, 10000u);
    EXPECT_GT(enough->total, 5000.0);
    EXPECT_LT(enough->total, 20000.0);
    EXPECT_EQ(childNames(stored), (std::vector<std::string>{"e", "d", "c", "b", "a", "below"}));
    EXPECT_FALSE(store->lastReadError().has_value());
}

// The chart asks a large file for the sizes of many folders' children at
// once, and the store reads them side by side, each folder on a connection
// of its own: every answer is the one the store's own connection gives
// (marked rows left out, a size driven below 0 read as 0, the sum stopped
// where asked), and no connection is left open. Once another file has
// taken the path, the store reads the folders itself, from its own file.
TEST(QVScanStoreReads, ChildSizesOfManyFoldersAreTheStoresOwn)
{
    qvtest::TempTree temp;
    const std::string path = temp.pathOf("scan.sqlite");
    qvtest::writeLargeScan(path);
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
    const int openBefore = qvtest::descriptorsOn(path);
    expectAnswers(store->childSizesOfNodes(folders, enough));
    EXPECT_EQ(qvtest::descriptorsOn(path), openBefore);

    // Another scan under the same path, with every size changed.
    const std::string other = temp.pathOf("other.sqlite");
    qvtest::writeLargeScan(other);
    RawDatabase(other).exec("UPDATE items SET size=size+1000");
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
    expectAnswers(store->childSizesOfNodes(folders, enough));
}

// A wide folder's largest child is read in parts of its row ids side by
// side: wherever the largest lies (the first row, either side of the
// boundary between two parts, the last row), and with a larger row marked
// deleted, the answer is the one the whole folder gives.
TEST(QVScanStoreReads, AWideFoldersLargestChildIsFoundInEveryPart)
{
    constexpr int files = 50000;
    QVScanNodePtr root = node("/w", true, files);
    QVScanNodePtr wide = node("/w/wide", true, files);
    for (int i = 0; i < files; ++i)
        wide->addChild(node("/w/wide/file-with-a-name-of-some-length-" + std::to_string(i), false, 1));
    root->addChild(wide);
    qvtest::TempTree temp;
    const std::string path = temp.pathOf("scan.sqlite");
    qvtest::writeLargeScan(path, root);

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

TEST(QVScanStoreReads, AtMost500Issues)
{
    QVScanNodePtr root = node("/i", true, 1);
    std::vector<QVScanIssue> issues;
    for (int i = 0; i < 600; ++i)
        issues.push_back({"/i/" + std::to_string(i), QStringLiteral("m%1").arg(i)});
    root->setScanIssues(issues);
    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(root, temp);
    EXPECT_EQ(RawDatabase(store->url()).integer("SELECT COUNT(*) FROM scan_issues"), 600);
    const std::vector<QVScanIssue> read = store->rootNode()->scanIssues();
    ASSERT_EQ(read.size(), 500u);
    EXPECT_EQ(read.front(), issues.front());
    EXPECT_EQ(read.back(), issues[499]);
}

TEST(QVScanStoreReads, NodeAtPath)
{
    QVScanNodePtr root = node("/p", true, 10);
    QVScanNodePtr sub = node("/p/Sub", true, 10);
    sub->addChild(node("/p/Sub/f", false, 10));
    root->addChild(sub);
    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(root, temp);

    const struct {
        const char *path;
        const char *found; // null: none
    } cases[] = {
        {"/p/Sub", "/p/Sub"},
        {"/p/Sub/", "/p/Sub"},
        {"/p/./Sub//f", "/p/Sub/f"},
        {"/p/x/../Sub", "/p/Sub"},
        {"/p/sub", nullptr},
        {"/p/Sub/g", nullptr},
    };
    for (const auto &c : cases) {
        QVScanNodePtr found = store->nodeAtPath(c.path);
        if (!c.found) {
            EXPECT_EQ(found, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.path;
        EXPECT_EQ(found->url(), c.found);
        EXPECT_EQ(found->scanStore(), store);
    }
    // All at once: each answer in the place of its path, an empty path
    // among them answering nothing.
    std::vector<std::string> asked{""};
    for (const auto &c : cases)
        asked.emplace_back(c.path);
    std::reverse(asked.begin(), asked.end());
    const QVScanNodeList together = store->nodesAtPaths(asked);
    ASSERT_EQ(together.size(), asked.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        const QVScanNodePtr alone = store->nodeAtPath(asked[i]);
        EXPECT_EQ(together[i] ? together[i]->url() : "none", alone ? alone->url() : "none") << asked[i];
    }

    // A group carries its folder's path and the hidden space the root's:
    // whatever order their rows lie in, a path names the real item.
    {
        QVScanNodePtr volume = node("/v", true, 4000);
        QVScanNodePtr folder = node("/v/docs", true, 500);
        QVScanNodePtr group = node("/v/docs", true, 20);
        group->setName("smaller objects\u2026");
        group->setAggregate(true);
        group->addChild(node("/v/docs/tiny", false, 20));
        folder->addChild(node("/v/docs/big", false, 480));
        folder->addChild(group);
        QVScanNodePtr hidden = node("/v", false, 3500);
        hidden->setName("hidden space\u2026");
        hidden->setVirtualNode(true);
        volume->addChild(folder);
        volume->addChild(hidden);
        qvtest::TempTree groupTemp;
        std::shared_ptr<QVScanStore> groups = storeOf(volume, groupTemp);
        groups.reset();
        {
            // Rows that come first in the path index.
            RawDatabase raw(groupTemp.pathOf("scan.sqlite"));
            raw.exec("UPDATE items SET id=-id WHERE is_aggregate<>0 OR is_virtual<>0");
        }
        QVError error;
        groups = QVScanStore::storeWithURL(groupTemp.pathOf("scan.sqlite"), &error);
        ASSERT_NE(groups, nullptr);
        for (const char *path : {"/v", "/v/docs"}) {
            const QVScanNodePtr found = groups->nodeAtPath(path);
            ASSERT_NE(found, nullptr) << path;
            EXPECT_FALSE(found->isAggregate()) << path;
            EXPECT_FALSE(found->isVirtualNode()) << path;
            EXPECT_EQ(found->url(), path);
        }
        EXPECT_EQ(groups->nodeAtPath("/v/docs/tiny")->size(), 20u) << "an item inside a group is found";
        const QVScanNodeList together = groups->nodesAtPaths({"/v/docs", "/v/docs/tiny", "/v"});
        ASSERT_EQ(together.size(), 3u);
        for (const QVScanNodePtr &found : together) {
            ASSERT_NE(found, nullptr);
            EXPECT_FALSE(found->isAggregate() || found->isVirtualNode()) << found->url();
        }
        EXPECT_EQ(together[1]->size(), 20u);
    }

    // An empty path reads nothing and leaves an earlier error in place.
    store->nodesForSQL("SELECT nonsense", -1, std::nullopt, 0);
    ASSERT_TRUE(store->lastReadError().has_value());
    EXPECT_EQ(store->nodeAtPath(""), nullptr);
    EXPECT_TRUE(store->lastReadError().has_value());
}

TEST(QVScanStoreReads, LazyChildren)
{
    QVScanNodePtr root = node("/l", true, 30);
    QVScanNodePtr a = node("/l/a", true, 20);
    a->addChild(node("/l/a/x", false, 20));
    root->addChild(a);
    root->addChild(node("/l/f", false, 10));
    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(root, temp);

    QVScanNodePtr first = store->rootNode();
    QVScanNodePtr second = store->rootNode();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->childrenLoaded());
    const QVScanNodeList children = first->children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_TRUE(first->childrenLoaded());
    EXPECT_FALSE(second->childrenLoaded()) << "roots share nothing";
    EXPECT_EQ(first->children(), children) << "loaded once, the same nodes afterwards";

    const QVScanNodePtr &file = children[1];
    EXPECT_EQ(file->name(), "f");
    EXPECT_TRUE(file->childrenLoaded());
    EXPECT_TRUE(file->children().empty());
    EXPECT_FALSE(children[0]->childrenLoaded());

    // A node keeps its store: with every other owner gone it still loads.
    QVScanNodePtr folder = children[0];
    std::weak_ptr<QVScanStore> weak = store;
    store.reset();
    first = nullptr;
    second = nullptr;
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(childNames(folder), std::vector<std::string>{"x"});
    EXPECT_EQ(folder->children()[0]->parent(), folder.get());
    folder = nullptr;
    file->children();
    EXPECT_FALSE(weak.expired());
}

TEST(QVScanStoreReads, ErrorsGoToLastReadError)
{
    QVScanNodePtr root = node("/e", true, 10);
    root->addChild(node("/e/f", false, 10));
    root->setScanIssues({{"/e/f", QStringLiteral("x")}});
    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(root, temp);

    EXPECT_TRUE(store->nodesForSQL("SELECT x FROM nowhere", -1, std::nullopt, 0).empty());
    std::optional<QVError> error = store->lastReadError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, QVSQLiteErrorDomain);
    EXPECT_EQ(error->code, SQLITE_ERROR);
    EXPECT_EQ(error->localizedDescription, QStringLiteral("Prepare scan query: no such table: nowhere"));
    // A read that succeeds clears it.
    EXPECT_NE(store->nodeAtPath("/e/f"), nullptr);
    EXPECT_FALSE(store->lastReadError().has_value());

    // Issues that cannot be read do not cost the root.
    RawDatabase db(store->url());
    db.exec("DROP TABLE scan_issues");
    QVScanNodePtr read = store->rootNode();
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->scanIssues().empty());
    ASSERT_TRUE(store->lastReadError().has_value());
    EXPECT_EQ(store->lastReadError()->localizedDescription,
              QStringLiteral("Prepare scan issues query: no such table: scan_issues"));

    // Metadata that cannot be read does.
    db.exec("DELETE FROM scan_metadata");
    EXPECT_EQ(store->rootNode(), nullptr);
    ASSERT_TRUE(store->lastReadError().has_value());
    EXPECT_TRUE(store->lastReadError()->localizedDescription.startsWith(QStringLiteral("Read scan metadata: ")));

    // A folder whose children cannot be read comes back empty, with the error.
    db.exec("DROP TABLE items");
    EXPECT_TRUE(read->children().empty());
    ASSERT_TRUE(store->lastReadError().has_value());
    // The connection learns of the dropped table when it runs the query.
    EXPECT_EQ(store->lastReadError()->localizedDescription,
              QStringLiteral("Read scan items: no such table: items"));

    // A store that never saw the table fails to prepare the child query.
    db.exec("INSERT INTO scan_metadata VALUES(1,3,0,1,'/e','e',0,0,0,0,0,0)");
    std::shared_ptr<QVScanStore> fresh = QVScanStore::storeWithURL(store->url(), nullptr);
    ASSERT_NE(fresh, nullptr);
    QVScanNodePtr folder = node("/e", true, 0);
    folder->setDatabaseNodeID(1);
    EXPECT_TRUE(fresh->childrenOfNode(folder).empty());
    ASSERT_TRUE(fresh->lastReadError().has_value());
    EXPECT_EQ(fresh->lastReadError()->localizedDescription,
              QStringLiteral("Prepare scan query: no such table: items"));
}

// Two threads ask for the children of the same unloaded folder at once:
// the loader runs once and both get the same nodes.
TEST(QVScanStoreReads, ConcurrentFirstLoadRunsOnce)
{
    QVScanNodePtr root = node("/t", true, 100);
    for (int i = 0; i < 50; ++i)
        root->addChild(node("/t/f" + std::to_string(i), false, 2));
    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = storeOf(root, temp);
    QVScanNodePtr read = store->rootNode();
    ASSERT_NE(read, nullptr);
    ChildQueryCounter counter;
    counter.attach(store->database());

    // The store's lock is held here while both threads ask, and let go only
    // once both are inside children() together: the one that came first in
    // the loader, waiting for that lock, the other waiting for the first.
    std::array<std::atomic<pid_t>, 2> callers{};
    std::array<QVScanNodeList, 2> seen;
    const void *storeLock = store->lock().native_handle();
    const auto overlapping = [&] {
        for (const size_t loading : {0, 1}) {
            const pid_t loader = callers[loading], other = callers[1 - loading];
            if (loader && other && qvtest::mutexAwaitedBy(loader) == storeLock
                && qvtest::holderOfMutex(qvtest::mutexAwaitedBy(other)) == loader)
                return true;
        }
        return false;
    };
    bool overlapped = false;
    {
        std::unique_lock holdStore(store->lock());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < callers.size(); ++i)
            threads.emplace_back([&, i] {
                callers[i] = qvtest::currentThreadId();
                seen[i] = read->children();
            });
        overlapped = qvtest::spinUntil(overlapping, std::chrono::seconds(30));
        holdStore.unlock();
        for (std::thread &thread : threads)
            thread.join();
    }
    ASSERT_TRUE(overlapped) << "the two threads were never inside children() at once";
    EXPECT_EQ(counter.count.load(), 1);
    ASSERT_EQ(seen[0].size(), 50u);
    EXPECT_EQ(seen[0], seen[1]);
    for (const QVScanNodePtr &child : seen[0])
        EXPECT_EQ(child->parent(), read.get());
    sqlite3_trace_v2(store->database(), 0, nullptr, nullptr);
}
