// Whole-subtree queries of a saved scan of a real folder: files, the
// largest ones, name search, cleanup candidates, the file-type breakdown,
// files by extension and the stream, with marked subtrees and errors.

#include "QVStoreFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

using qvtest::StoreFixture;

namespace {

constexpr size_t block = 4096;

// name -> allocated 4 KiB blocks; the sizes fix the order of the results.
const std::vector<std::pair<std::string, size_t>> queryFiles = {
    {"big/huge.bin", 40},
    {"docs/report.pdf", 30},
    {"docs/Annual Report.PDF", 29},
    {"docs/my_file", 28},
    {"docs/my_file.txt", 27},
    {"docs/myXfile", 26},
    {"docs/100%.txt", 25},
    {"docs/1000.txt", 24},
    {"docs/a\\b.txt", 23},
    {"names/abc", 22},
    {"names/ABC", 21},
    {"names/xabc", 20},
    {"names/R\xC3\xA9sum\xC3\xA9.md", 19},
    {"names/CAF\xC3\x89", 18},
    {"photos/b.JPG", 11},
    {"photos/a.jpg", 10},
    {"ext/dir.txt/inner.bin", 6},
    {"ext/A.TXT", 5},
    {"ext/b.txt", 5},
    {"ext/.bashrc", 4},
    {"ext/a.", 3},
    {"ext/x.tar.gz", 2},
    {"ext/README", 1},
};

// A real folder with the names the queries must tell apart, an empty file,
// an empty folder, a symbolic link, and a folder whose small files the
// scan groups into "smaller objects…".
void fillQueryFolder(qvtest::TempTree &tree)
{
    for (const auto &[name, blocks] : queryFiles)
        tree.makeFile(name, blocks * block);
    tree.makeFile("empty-file", 0);
    tree.makeDir("empty-folder");
    ASSERT_EQ(::symlink("docs/report.pdf", tree.pathOf("link").c_str()), 0);
    tree.makeFile("big/many/large.bin", 300 * block);
    for (int i = 0; i < 10; ++i)
        tree.makeFile("big/many/tiny" + std::to_string(i), 10);
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::string asciiFolded(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Larger first, then by name with ASCII letters folded.
void expectSizeThenNameOrder(const QVScanNodeList &nodes)
{
    for (size_t i = 1; i < nodes.size(); ++i) {
        const QVScanNode &a = *nodes[i - 1];
        const QVScanNode &b = *nodes[i];
        EXPECT_TRUE(a.size() > b.size() || (a.size() == b.size() && asciiFolded(a.name()) <= asciiFolded(b.name())))
            << a.url() << " before " << b.url();
    }
}

class QVScanStoreQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        fillQueryFolder(fx.folder);
        ASSERT_TRUE(fx.scan());
    }

    std::vector<std::string> countedFiles() const
    {
        std::vector<std::string> files;
        for (const auto &[name, blocks] : queryFiles)
            files.push_back(name);
        files.push_back("big/many/large.bin");
        for (int i = 0; i < 10; ++i)
            files.push_back("big/many/tiny" + std::to_string(i));
        return files;
    }

    StoreFixture fx;
};

} // namespace

TEST_F(QVScanStoreQueries, FilesOfASubtree)
{
    QVScanStore &store = *fx.store();
    bool grouped = false;
    for (const QVScanNodePtr &child : fx.at("big/many")->children())
        grouped = grouped || child->isAggregate();
    ASSERT_TRUE(grouped) << "the fixture should hold a \"smaller objects…\" group";

    const QVScanNodeList all = store.allFilesUnderNode(fx.root());
    EXPECT_EQ(store.lastReadError(), std::nullopt);
    // Every counted file, those inside the group included; no folder, no
    // empty file, no symbolic link, no group.
    EXPECT_EQ(sorted(fx.relative(all)), sorted(countedFiles()));
    expectSizeThenNameOrder(all);

    EXPECT_EQ(fx.relative(store.largestFilesUnderNode(fx.root(), 4)),
              (std::vector<std::string>{"big/many/large.bin", "big/huge.bin", "docs/report.pdf",
                                        "docs/Annual Report.PDF"}));
    // Equal sizes: names with ASCII letters folded.
    EXPECT_EQ(fx.relative(store.largestFilesUnderNode(fx.at("ext"), 3)),
              (std::vector<std::string>{"ext/dir.txt/inner.bin", "ext/A.TXT", "ext/b.txt"}));
    // A file asked about itself is its own subtree; an empty folder has none.
    EXPECT_EQ(fx.relative(store.allFilesUnderNode(fx.at("docs/my_file"))), std::vector<std::string>{"docs/my_file"});
    EXPECT_TRUE(store.allFilesUnderNode(fx.at("empty-folder")).empty());

    // Every unmarked node, shortest path first.
    const QVScanNodeList nodes = store.allNodesUnderNode(fx.at("ext"));
    EXPECT_EQ(fx.relative(nodes), (std::vector<std::string>{"ext", "ext/a.", "ext/A.TXT", "ext/b.txt", "ext/README",
                                                            "ext/.bashrc", "ext/dir.txt", "ext/x.tar.gz",
                                                            "ext/dir.txt/inner.bin"}));
    for (const QVScanNodePtr &node : nodes)
        EXPECT_EQ(node->parent(), nullptr);
}

// The largest files come from the size index, not from the whole subtree:
// for every folder and limit they must be the first files of the subtree
// in its order, marked folders left out.
TEST_F(QVScanStoreQueries, LargestFilesAreTheFirstFilesOfTheSubtree)
{
    QVScanStore &store = *fx.store();
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "with docs and big/many marked" : "nothing marked");
        if (marked)
            fx.raw()->exec("UPDATE items SET is_deleted=1 WHERE path IN ('" + fx.folder.pathOf("docs") + "','"
                           + fx.folder.pathOf("big/many") + "') AND is_aggregate=0");
        const QVScanNodePtr root = store.rootNode();
        for (const QVScanNodePtr &folder : store.allNodesUnderNode(root)) {
            if (!folder->isDirectory())
                continue;
            const std::vector<std::string> all = fx.relative(store.allFilesUnderNode(folder));
            for (const uint64_t limit : {1, 3, 5, 100}) {
                const std::vector<std::string> expected(all.begin(), all.begin() + std::min<size_t>(limit, all.size()));
                EXPECT_EQ(fx.relative(store.largestFilesUnderNode(folder, limit)), expected)
                    << fx.relative(folder->url()) << " limit " << limit;
                EXPECT_EQ(store.lastReadError(), std::nullopt);
            }
        }
    }
}

TEST_F(QVScanStoreQueries, NodesWithoutARowFindNothing)
{
    QVScanStore &store = *fx.store();
    QVScanNodePtr fresh = QVScanNode::create(fx.folder.path(), true); // never stored: row id 0
    QVError error;
    for (const QVScanNodePtr &node : {QVScanNodePtr(), fresh}) {
        EXPECT_TRUE(store.allNodesUnderNode(node).empty());
        EXPECT_TRUE(store.allFilesUnderNode(node).empty());
        EXPECT_TRUE(store.largestFilesUnderNode(node, 10).empty());
        EXPECT_TRUE(store.filesUnderNodeMatchingName(node, QStringLiteral("a"), 10).empty());
        EXPECT_EQ(store.lastReadError(), std::nullopt);
        EXPECT_TRUE(store.cleanupCandidatesUnderNode(node, 10).empty());
        EXPECT_TRUE(store.filesUnderNodeMatchingExtensions(node, {}, {}, 10, &error).empty());
        EXPECT_TRUE(error.isNull());
        EXPECT_TRUE(store.fileExtensionSummaryUnderNode(node, &error).empty());
        EXPECT_TRUE(error.isNull());
        EXPECT_EQ(store.lastReadError(), std::nullopt);
    }
}

TEST_F(QVScanStoreQueries, ALimitOfZeroIsReportedAsAReadError)
{
    QVScanStore &store = *fx.store();
    EXPECT_TRUE(store.largestFilesUnderNode(fx.root(), 0).empty());
    ASSERT_TRUE(store.lastReadError().has_value());
    EXPECT_EQ(store.lastReadError()->code, SQLITE_MISMATCH);
    EXPECT_TRUE(store.lastReadError()->localizedDescription.startsWith(QStringLiteral("Read scan items: ")));

    EXPECT_TRUE(store.filesUnderNodeMatchingName(fx.root(), QStringLiteral("report"), 0).empty());
    EXPECT_EQ(store.lastReadError()->code, SQLITE_MISMATCH);
    // The next read that succeeds clears the error.
    EXPECT_FALSE(store.largestFilesUnderNode(fx.root(), 1).empty());
    EXPECT_EQ(store.lastReadError(), std::nullopt);
}

TEST_F(QVScanStoreQueries, NameSearch)
{
    struct Case {
        const char *query;
        std::vector<std::string> found; // in result order
    };
    const Case cases[] = {
        // Plain text is found anywhere in the name, in any case.
        {"  report \n", {"docs/report.pdf", "docs/Annual Report.PDF"}},
        {"annual REPORT", {"docs/Annual Report.PDF"}},
        // "*" and "?" make a pattern for the whole name.
        {"*.JPG", {"photos/b.JPG", "photos/a.jpg"}},
        {"a?c", {"names/abc", "names/ABC"}},
        {"r*.pdf", {"docs/report.pdf"}},
        // LIKE's own pattern characters and the escape character are
        // searched for as they are.
        {"my_file", {"docs/my_file", "docs/my_file.txt"}},
        {"100%", {"docs/100%.txt"}},
        {"%", {"docs/100%.txt"}},
        {"a\\b", {"docs/a\\b.txt"}},
        {"\\", {"docs/a\\b.txt"}},
        {"my_file.*", {"docs/my_file.txt"}},
        {"?_file", {}},
        // Letters beyond ASCII fold too, and diacritics are ignored, as the
        // search in memory does.
        {"R\xC3\x89SUM\xC3\x89", {"names/R\xC3\xA9sum\xC3\xA9.md"}},
        {"caf\xC3\xA9", {"names/CAF\xC3\x89"}},
        {"CAFE", {"names/CAF\xC3\x89"}},
        {"*.MD", {"names/R\xC3\xA9sum\xC3\xA9.md"}},
        {"no such name", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        const QVScanNodeList found = fx.store()->filesUnderNodeMatchingName(fx.root(), QString::fromUtf8(c.query), 100);
        EXPECT_EQ(fx.relative(found), c.found);
        EXPECT_EQ(fx.store()->lastReadError(), std::nullopt);
    }
    // Only counted files: the folder "dir.txt" is not a match.
    EXPECT_EQ(fx.relative(fx.store()->filesUnderNodeMatchingName(fx.root(), QStringLiteral("*.txt"), 100)),
              (std::vector<std::string>{"docs/my_file.txt", "docs/100%.txt", "docs/1000.txt", "docs/a\\b.txt",
                                        "ext/A.TXT", "ext/b.txt"}));
    EXPECT_EQ(fx.store()->filesUnderNodeMatchingName(fx.root(), QStringLiteral("*"), 3).size(), 3u);

    // The search's own error goes to its caller: none here.
    QVError error{QStringLiteral("stale"), 1, QStringLiteral("stale")};
    EXPECT_EQ(fx.store()->filesUnderNodeMatchingName(fx.root(), QStringLiteral("abc"), 100, &error).size(), 3u);
    EXPECT_TRUE(error.isNull());

    // Blank text reads nothing and leaves the last error as it was.
    fx.store()->largestFilesUnderNode(fx.root(), 0);
    const std::optional<QVError> before = fx.store()->lastReadError();
    ASSERT_TRUE(before.has_value());
    EXPECT_TRUE(fx.store()->filesUnderNodeMatchingName(fx.root(), QStringLiteral(" \t\n "), 100).empty());
    EXPECT_EQ(fx.store()->lastReadError(), before);
}

TEST_F(QVScanStoreQueries, CleanupCandidates)
{
    const double now = double(std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
    const double day = 86400;
    struct Case {
        const char *path;
        const char *kind;     // nullptr: none
        int64_t size;
        std::optional<double> age; // seconds before now; none: no date
        bool candidate;
    };
    const Case cases[] = {
        {"docs/report.pdf", "ds_store", 4096, 3600, true},
        {"docs/Annual Report.PDF", "cache", 10485759, 365 * day, false},
        {"docs/my_file", "log", 10485760, 7 * day + 60, true},
        {"docs/my_file.txt", "log", 10485760, 7 * day - 60, false},
        {"docs/myXfile", "archive", 20000000, std::nullopt, false},
        {"docs/100%.txt", "ds_store", 4096, std::nullopt, true},
        {"docs/1000.txt", nullptr, 50000000, 365 * day, false},
        {"names", "temporary", 30000000, 30 * day, true}, // a folder with a kind qualifies
        {"names/abc", "download", 0, 365 * day, false},
    };
    {
        const std::unique_ptr<qvtest::RawDatabase> db = fx.raw();
        db->exec("UPDATE items SET cleanup_kind=NULL");
        for (const Case &c : cases) {
            sqlite3_stmt *statement = nullptr;
            sqlite3_prepare_v2(db->get(),
                               "UPDATE items SET cleanup_kind=?,size=?,modification_date=? WHERE path=?", -1,
                               &statement, nullptr);
            if (c.kind)
                sqlite3_bind_text(statement, 1, c.kind, -1, SQLITE_STATIC);
            sqlite3_bind_int64(statement, 2, c.size);
            if (c.age)
                sqlite3_bind_double(statement, 3, now - *c.age);
            const std::string path = fx.folder.pathOf(c.path);
            sqlite3_bind_text(statement, 4, path.c_str(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_finalize(statement);
        }
    }
    QVScanStore &store = *fx.store();
    const QVScanNodePtr docs = fx.at("docs");
    // The query leaves the store's last error alone: an earlier one stays.
    store.largestFilesUnderNode(fx.root(), 0);
    const std::optional<QVError> before = store.lastReadError();

    std::vector<std::string> expected;
    for (const Case &c : cases)
        if (c.candidate)
            expected.push_back(c.path);
    std::sort(expected.begin(), expected.end(), [&](const std::string &a, const std::string &b) {
        auto sizeOf = [&](const std::string &p) {
            for (const Case &c : cases)
                if (p == c.path)
                    return c.size;
            return int64_t(0);
        };
        return sizeOf(a) != sizeOf(b) ? sizeOf(a) > sizeOf(b) : asciiFolded(a) < asciiFolded(b);
    });
    EXPECT_EQ(fx.relative(store.cleanupCandidatesUnderNode(fx.root(), 100)), expected);
    EXPECT_EQ(fx.relative(store.cleanupCandidatesUnderNode(fx.root(), 2)),
              std::vector<std::string>(expected.begin(), expected.begin() + 2));
    EXPECT_EQ(fx.relative(store.cleanupCandidatesUnderNode(docs, 100)),
              (std::vector<std::string>{"docs/my_file", "docs/100%.txt", "docs/report.pdf"}));
    EXPECT_TRUE(store.cleanupCandidatesUnderNode(fx.root(), 0).empty());
    EXPECT_EQ(store.lastReadError(), before);
}

TEST_F(QVScanStoreQueries, FileTypeSummaryAndFilesByExtension)
{
    QVScanStore &store = *fx.store();
    QVError error = QVError{QStringLiteral("stale"), 1, QStringLiteral("stale")};
    std::vector<QVFileExtensionSummary> rows = store.fileExtensionSummaryUnderNode(fx.at("ext"), &error);
    EXPECT_TRUE(error.isNull());
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.extension < b.extension; });
    // ".bashrc", "a." and "README" have no extension; "A.TXT" counts as txt;
    // "x.tar.gz" as gz; the folder "dir.txt" is no file, its content is.
    const std::vector<QVFileExtensionSummary> expected = {
        {"", (4 + 3 + 1) * block, 3},
        {"bin", 6 * block, 1},
        {"gz", 2 * block, 1},
        {"txt", (5 + 5) * block, 2},
    };
    EXPECT_EQ(rows, expected);

    struct Case {
        std::vector<std::string> included;
        std::vector<std::string> excluded;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {{"TXT"}, {}, {"ext/A.TXT", "ext/b.txt"}},
        {{""}, {}, {"ext/.bashrc", "ext/a.", "ext/README"}},
        {{"gz", "bin"}, {}, {"ext/dir.txt/inner.bin", "ext/x.tar.gz"}},
        {{}, {"txt", ""}, {"ext/dir.txt/inner.bin", "ext/x.tar.gz"}},
        {{"gz"}, {"gz"}, {"ext/x.tar.gz"}}, // the inclusion list wins
        {{}, {}, {"ext/dir.txt/inner.bin", "ext/A.TXT", "ext/b.txt", "ext/.bashrc", "ext/a.", "ext/x.tar.gz",
                  "ext/README"}},
        {{"tar"}, {}, {}},
    };
    for (const Case &c : cases) {
        error = QVError{QStringLiteral("stale"), 1, QStringLiteral("stale")};
        EXPECT_EQ(fx.relative(store.filesUnderNodeMatchingExtensions(fx.at("ext"), c.included, c.excluded, 100, &error)),
                  c.found);
        EXPECT_TRUE(error.isNull());
    }
    EXPECT_EQ(store.filesUnderNodeMatchingExtensions(fx.root(), {}, {}, 2, &error).size(), 2u);
    error = QVError{QStringLiteral("kept"), 1, QStringLiteral("kept")};
    EXPECT_TRUE(store.filesUnderNodeMatchingExtensions(fx.root(), {}, {}, 0, &error).empty());
    EXPECT_EQ(error.domain, QStringLiteral("kept"));
}

TEST_F(QVScanStoreQueries, StreamInRowOrder)
{
    QVScanStore &store = *fx.store();
    std::vector<int64_t> ids;
    std::vector<std::string> paths;
    QVError error = QVError{QStringLiteral("stale"), 1, QStringLiteral("stale")};
    EXPECT_TRUE(store.enumerateNodesUnderNode(fx.root(), [&](const QVScanNodePtr &node, QVError *) {
        ids.push_back(node->databaseNodeID());
        paths.push_back(fx.relative(node->url()));
        return true;
    }, &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(store.lastReadError(), std::nullopt);
    // Every row, the root first, in ascending row order (the writer's pre-order).
    const std::unique_ptr<qvtest::RawDatabase> db = fx.raw();
    EXPECT_EQ(int64_t(ids.size()), db->integer("SELECT COUNT(*) FROM items"));
    EXPECT_EQ(ids.front(), fx.root()->databaseNodeID());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    for (const char *kind : {"empty-file", "empty-folder", "big/many"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), kind), paths.end()) << kind;

    // Stopped by the block: its own error, or none at all when it gave
    // none (nothing failed; the stream was merely ended).
    int calls = 0;
    error = QVError{QStringLiteral("stale"), 1, QStringLiteral("stale")};
    EXPECT_FALSE(store.enumerateNodesUnderNode(fx.root(), [&](const QVScanNodePtr &, QVError *) {
        ++calls;
        return false;
    }, &error));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription.toStdString();
    EXPECT_EQ(store.lastReadError(), std::nullopt);

    const QVError own{QStringLiteral("Export"), 7, QStringLiteral("disk full")};
    calls = 0;
    EXPECT_FALSE(store.enumerateNodesUnderNode(fx.root(), [&](const QVScanNodePtr &, QVError *slot) {
        if (++calls == 10) {
            *slot = own;
            return false;
        }
        return true;
    }, &error));
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(error, own);
    EXPECT_EQ(store.lastReadError(), own);

    EXPECT_TRUE(store.enumerateNodesUnderNode(nullptr, [](const QVScanNodePtr &, QVError *) { return true; }, &error));
    EXPECT_TRUE(store.enumerateNodesUnderNode(fx.root(), nullptr, &error));
}

// The stream of any folder holds exactly the rows the subtree queries see
// below it, in row order: it ends where the folder's contents end, and a
// marked folder hides everything under it, marked or not.
TEST_F(QVScanStoreQueries, StreamOfEveryFolderIsItsSubtree)
{
    QVScanStore &store = *fx.store();
    const auto streamedIDs = [&](const QVScanNodePtr &folder) {
        std::vector<int64_t> ids;
        QVError error;
        EXPECT_TRUE(store.enumerateNodesUnderNode(folder, [&](const QVScanNodePtr &node, QVError *) {
            ids.push_back(node->databaseNodeID());
            return true;
        }, &error)) << error.localizedDescription.toStdString();
        return ids;
    };
    const auto subtreeIDs = [&](const QVScanNodePtr &folder) {
        std::vector<int64_t> ids;
        for (const QVScanNodePtr &node : store.allNodesUnderNode(folder))
            ids.push_back(node->databaseNodeID());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const auto everyFolder = [&] {
        QVScanNodeList folders;
        for (const QVScanNodePtr &node : store.allNodesUnderNode(fx.root()))
            if (node->isDirectory())
                folders.push_back(node);
        return folders;
    };
    const QVScanNodeList folders = everyFolder();
    ASSERT_GE(folders.size(), 8u);
    for (const QVScanNodePtr &folder : folders)
        EXPECT_EQ(streamedIDs(folder), subtreeIDs(folder)) << fx.relative(folder->url());

    // "big" marked, with a row below it that is not marked itself.
    const std::unique_ptr<qvtest::RawDatabase> db = fx.raw();
    db->exec("UPDATE items SET is_deleted=1 WHERE path='" + fx.folder.pathOf("big") + "'");
    db->exec("UPDATE items SET is_deleted=0 WHERE path LIKE '" + fx.folder.pathOf("big") + "/%'");
    for (const QVScanNodePtr &folder : folders) {
        const std::vector<int64_t> expected = subtreeIDs(folder);
        EXPECT_EQ(streamedIDs(folder), expected) << fx.relative(folder->url());
    }
    EXPECT_TRUE(streamedIDs(fx.at("big/many")).size() > 1);
}

// The one-pass summary of a folder agrees with the subtree queries: its
// extensions with the file-type summary, its folders and clones with the
// folder's items, marked folders and their contents left out.
TEST_F(QVScanStoreQueries, SubtreeSummaryAgreesWithTheSubtreeQueries)
{
    QVScanStore &store = *fx.store();
    const std::unique_ptr<qvtest::RawDatabase> db = fx.raw();
    db->exec("UPDATE items SET is_apfs_clone=1 WHERE path IN ('" + fx.folder.pathOf("docs/report.pdf") + "','"
             + fx.folder.pathOf("big/many/large.bin") + "','" + fx.folder.pathOf("empty-file") + "')");
    const auto byExtension = [](std::vector<QVFileExtensionSummary> rows) {
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.extension < b.extension; });
        return rows;
    };
    const auto check = [&](const QVScanNodePtr &folder) {
        SCOPED_TRACE(fx.relative(folder->url()));
        QVError error;
        const std::optional<QVScanStore::SubtreeSummary> summary = store.subtreeSummaryUnderNode(folder, &error);
        ASSERT_TRUE(summary) << error.localizedDescription.toStdString();
        EXPECT_EQ(byExtension(summary->extensions), byExtension(store.fileExtensionSummaryUnderNode(folder, nullptr)));
        uint64_t folders = 0;
        uint64_t clones = 0;
        for (const QVScanNodePtr &node : store.allNodesUnderNode(folder)) {
            if (node->isVirtualNode() || node->size() == 0)
                continue;
            folders += node->isDirectory() && !node->isAggregate();
            clones += !node->isDirectory() && node->isAPFSClone();
        }
        EXPECT_EQ(summary->folderCount, folders);
        EXPECT_EQ(summary->cloneCount, clones);
    };
    for (const QVScanNodePtr &node : store.allNodesUnderNode(fx.root()))
        if (node->isDirectory())
            check(node);
    EXPECT_EQ(store.subtreeSummaryUnderNode(fx.root(), nullptr)->cloneCount, 2u);

    db->exec("UPDATE items SET is_deleted=1 WHERE path='" + fx.folder.pathOf("docs") + "'");
    check(fx.root());
    EXPECT_EQ(store.subtreeSummaryUnderNode(fx.root(), nullptr)->cloneCount, 1u);
}

// The block may wait for a node that another thread is loading: that
// loader needs the store's lock, so the stream must not hold it while the
// block runs.
TEST_F(QVScanStoreQueries, StreamBlockCanWaitForALoaderOnAnotherThread)
{
    QVScanStore &store = *fx.store();
    const QVScanNodePtr docs = fx.at("docs");
    ASSERT_FALSE(docs->childrenLoaded());
    bool loaderFinished = false;
    bool calledStoreFromBlock = false;
    EXPECT_TRUE(store.enumerateNodesUnderNode(fx.root(), [&](const QVScanNodePtr &node, QVError *) {
        if (node->databaseNodeID() != fx.root()->databaseNodeID())
            return true;
        std::future<size_t> loaded = std::async(std::launch::async, [docs] { return docs->children().size(); });
        loaderFinished = loaded.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        calledStoreFromBlock = !store.largestFilesUnderNode(node, 1).empty();
        return loaderFinished;
    }, nullptr));
    EXPECT_TRUE(loaderFinished);
    EXPECT_TRUE(calledStoreFromBlock);
    EXPECT_EQ(docs->childCount(), 8u);
}

// A folder marked deleted hides everything below it from every query, also
// rows that are not marked themselves.
TEST_F(QVScanStoreQueries, AMarkedFolderHidesItsSubtree)
{
    fx.raw()->exec("UPDATE items SET is_deleted=1 WHERE path='" + fx.folder.pathOf("docs") + "'");
    QVScanStore &store = *fx.store();
    const auto hasDocs = [&](const std::vector<std::string> &paths) {
        return std::any_of(paths.begin(), paths.end(), [](const std::string &p) { return p.rfind("docs", 0) == 0; });
    };
    EXPECT_FALSE(hasDocs(fx.relative(store.allNodesUnderNode(fx.root()))));
    EXPECT_FALSE(hasDocs(fx.relative(store.allFilesUnderNode(fx.root()))));
    EXPECT_FALSE(hasDocs(fx.relative(store.filesUnderNodeMatchingName(fx.root(), QStringLiteral("*"), 100))));
    EXPECT_FALSE(hasDocs(fx.relative(store.filesUnderNodeMatchingExtensions(fx.root(), {"pdf", "txt", ""}, {}, 100, nullptr))));
    std::vector<std::string> streamed;
    store.enumerateNodesUnderNode(fx.root(), [&](const QVScanNodePtr &node, QVError *) {
        streamed.push_back(fx.relative(node->url()));
        return true;
    }, nullptr);
    EXPECT_FALSE(hasDocs(streamed));
    for (const QVFileExtensionSummary &row : store.fileExtensionSummaryUnderNode(fx.root(), nullptr))
        EXPECT_NE(row.extension, "pdf");
    EXPECT_EQ(sorted(fx.relative(store.allFilesUnderNode(fx.root()))).size(), countedFiles().size() - 8);
}

// Failures reach lastReadError() and the error out-parameters with their
// own contexts; results are empty, never null.
TEST_F(QVScanStoreQueries, FailedStatementsAreReported)
{
    QVScanStore &store = *fx.store();
    const QVScanNodePtr root = fx.root();
    fx.raw()->exec("ALTER TABLE items RENAME TO gone");
    {
        // Let the store's connection see the new schema, so that statements
        // fail when prepared.
        std::lock_guard guard(store.lock());
        sqlite3_exec(store.database(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    QVError error;

    EXPECT_TRUE(store.largestFilesUnderNode(root, 5).empty());
    ASSERT_TRUE(store.lastReadError().has_value());
    EXPECT_TRUE(store.lastReadError()->localizedDescription.startsWith(QStringLiteral("Prepare scan query: ")));
    EXPECT_TRUE(store.largestFilesUnderNode(root, 5, &error).empty());
    EXPECT_EQ(store.lastReadError(), error);
    EXPECT_TRUE(error.localizedDescription.startsWith(QStringLiteral("Prepare scan query: ")));

    EXPECT_TRUE(store.filesUnderNodeMatchingExtensions(root, {"txt"}, {}, 5, &error).empty());
    EXPECT_TRUE(error.localizedDescription.startsWith(QStringLiteral("Prepare file-type files query: ")));
    EXPECT_EQ(store.lastReadError(), error);

    EXPECT_TRUE(store.fileExtensionSummaryUnderNode(root, &error).empty());
    EXPECT_TRUE(error.localizedDescription.startsWith(QStringLiteral("Prepare file-type summary: ")));
    EXPECT_EQ(error.code, SQLITE_ERROR);

    EXPECT_FALSE(store.enumerateNodesUnderNode(root, [](const QVScanNodePtr &, QVError *) { return true; }, &error));
    EXPECT_TRUE(error.localizedDescription.startsWith(QStringLiteral("Stream scan items: ")));
    EXPECT_EQ(error.domain, QString::fromUtf8(QVSQLiteErrorDomain));

    // The queries the file finders run report their own errors, which
    // the store's last error, shared by every thread, could hide.
    const struct {
        const char *query;
        std::function<QVScanNodeList(QVError *)> run;
        const char *context;
    } ownErrors[] = {
        {"largest files", [&](QVError *e) { return store.largestFilesUnderNode(root, 5, e); }, "Prepare scan query: "},
        {"name search", [&](QVError *e) { return store.filesUnderNodeMatchingName(root, QStringLiteral("a"), 5, e); },
         "Prepare file name search: "},
        {"cleanup candidates", [&](QVError *e) { return store.cleanupCandidatesUnderNode(root, 5, e); },
         "Prepare cleanup candidates query: "},
    };
    for (const auto &c : ownErrors) {
        SCOPED_TRACE(c.query);
        QVError own;
        EXPECT_TRUE(c.run(&own).empty());
        EXPECT_TRUE(own.localizedDescription.startsWith(QString::fromUtf8(c.context))) << own.localizedDescription.toStdString();
        EXPECT_EQ(own.domain, QString::fromUtf8(QVSQLiteErrorDomain));
    }
    // The cleanup query leaves the store's last error as it was.
    store.largestFilesUnderNode(root, 0);
    const std::optional<QVError> before = store.lastReadError();
    EXPECT_TRUE(store.cleanupCandidatesUnderNode(root, 5).empty());
    EXPECT_EQ(store.lastReadError(), before);
}
