// Damaged and foreign files: parent links that form a loop, files that are
// not SQLite, cut short or another program's database. Every read ends and
// says what is wrong.

#include "QVScanStoreTestSupport.h"
#include "engine/store/QVScanStore.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <unistd.h>

using qvtest::RawDatabase;

namespace {

constexpr auto node = qvtest::sizedNode;

// /s -> a(a1, a2), b, c(c1(f), c2)
QVScanNodePtr sampleTree()
{
    QVScanNodePtr root = node("/s", true, 150);
    QVScanNodePtr a = node("/s/a", true, 30);
    a->addChild(node("/s/a/a1", false, 10));
    a->addChild(node("/s/a/a2", false, 20));
    QVScanNodePtr c = node("/s/c", true, 90);
    QVScanNodePtr c1 = node("/s/c/c1", true, 40);
    c1->addChild(node("/s/c/c1/f", false, 40));
    c->addChild(c1);
    c->addChild(node("/s/c/c2", false, 50));
    root->addChild(a);
    root->addChild(node("/s/b", false, 30));
    root->addChild(c);
    return root;
}

// The sample tree saved at `path`, then `damage` run on it.
void writeDamagedFile(const std::string &path, const std::string &damage)
{
    ASSERT_TRUE(QVScanStore::writeRootNode(sampleTree(), path, nullptr));
    RawDatabase(path).exec(damage);
}

// The sample tree saved in `temp`, damaged with `damage`, and opened.
std::shared_ptr<QVScanStore> openDamagedFile(qvtest::TempTree &temp, const std::string &damage)
{
    const std::string path = temp.pathOf("damaged.sqlite");
    writeDamagedFile(path, damage);
    return QVScanStore::storeWithURL(path, nullptr);
}

// The sample tree saved in `temp` and opened, its links found sound by a
// first read, then damaged with `damage` while the store stays open.
std::shared_ptr<QVScanStore> damageWhileOpen(qvtest::TempTree &temp, const std::string &damage)
{
    const std::string path = temp.pathOf("damaged.sqlite");
    EXPECT_TRUE(QVScanStore::writeRootNode(sampleTree(), path, nullptr));
    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, nullptr);
    if (!store)
        return store;
    EXPECT_EQ(store->childrenOfNode(store->nodeAtPath("/s")).size(), 3u);
    RawDatabase(path).exec(damage);
    return store;
}

std::string reparent(const std::string &child, const std::string &parent)
{
    return "UPDATE items SET parent_id=(SELECT id FROM items WHERE path='" + parent + "') WHERE path='" + child
        + "'";
}

bool isLoopError(const QVError &error)
{
    return error.code == SQLITE_CORRUPT && error.localizedDescription.contains(QString::fromUtf8(QVScanStoreLoopMessage));
}

bool isLoopError(const std::optional<QVError> &error)
{
    return error && isLoopError(*error);
}

// Every node below `root` through the lazy loaders, at most `limit` of them
// (a loader that never ends its loop would otherwise run until memory ends).
std::vector<std::string> loadAll(const QVScanNodePtr &root, size_t limit = 1000)
{
    std::vector<std::string> paths;
    std::vector<QVScanNodePtr> stack{root};
    while (!stack.empty() && paths.size() < limit) {
        const QVScanNodePtr current = stack.back();
        stack.pop_back();
        paths.push_back(current->url());
        for (const QVScanNodePtr &child : current->children())
            stack.push_back(child);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

// c and c1 become each other's parent while the store is open (its first
// read found the links sound). Every subtree question asked about c still
// ends: those that report say the file is damaged; nothing is changed.
TEST(QVScanStoreDamage, SubtreeQueriesStopAtALoopOfParents)
{
    qvtest::TempTree temp;
    std::shared_ptr<QVScanStore> store = damageWhileOpen(temp, reparent("/s/c", "/s/c/c1"));
    ASSERT_NE(store, nullptr);
    const std::string path = store->url();
    const std::string bytes = qvtest::fileContents(path);
    const QVScanNodePtr c = store->nodeAtPath("/s/c");
    ASSERT_NE(c, nullptr);

    const struct {
        const char *query;
        std::function<std::optional<QVError>()> run; // the error the query reports
    } cases[] = {
        {"all nodes", [&] { store->allNodesUnderNode(c); return store->lastReadError(); }},
        {"all files", [&] { store->allFilesUnderNode(c); return store->lastReadError(); }},
        {"name search", [&] { store->filesUnderNodeMatchingName(c, QStringLiteral("f"), 10); return store->lastReadError(); }},
        {"files by extension",
         [&] {
             QVError error;
             store->filesUnderNodeMatchingExtensions(c, {}, {"zip"}, 10, &error);
             return std::optional<QVError>(error);
         }},
        {"file-type summary",
         [&] {
             QVError error;
             store->fileExtensionSummaryUnderNode(c, &error);
             return std::optional<QVError>(error);
         }},
        {"stream",
         [&] {
             QVError error;
             EXPECT_FALSE(store->enumerateNodesUnderNode(c, [](const QVScanNodePtr &, QVError *) { return true; }, &error));
             return std::optional<QVError>(error);
         }},
        {"subtree summary",
         [&] {
             QVError error;
             EXPECT_FALSE(store->subtreeSummaryUnderNode(c, &error));
             return std::optional<QVError>(error);
         }},
        {"duplicate snapshot", [&] { store->duplicateSnapshotUnderNode(c, nullptr); return store->lastReadError(); }},
        {"duplicate files",
         [&] {
             QVError error;
             store->duplicateFilesUnderNode(c, nullptr, &error);
             return std::optional<QVError>(error);
         }},
        {"deletion mark",
         [&] {
             QVError error;
             EXPECT_FALSE(store->setNodes({c}, true, &error));
             return std::optional<QVError>(error);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        const std::optional<QVError> error = c.run();
        EXPECT_TRUE(isLoopError(error)) << (error ? error->localizedDescription.toStdString() : "no error");
    }
    // The cleanup query counts the rows of the loop outside the subtree,
    // and ends too.
    QVError cleanupError;
    EXPECT_TRUE(store->cleanupCandidatesUnderNode(c, 10, &cleanupError).empty());
    // The rest of the scan, which the loop left, still reads.
    const QVScanNodePtr root = store->nodeAtPath("/s");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(store->allNodesUnderNode(root).size(), 5u); // /s, a, a1, a2, b
    EXPECT_FALSE(store->lastReadError().has_value());
    store.reset();
    EXPECT_EQ(qvtest::fileContents(path), bytes);
}

// The lazy loaders follow parent links down from the node they start at; in
// a file damaged while the store is open they would hand out that node
// again below itself, for ever. They leave it out and say the file is
// damaged.
TEST(QVScanStoreDamage, LoadersNeverListAnItemInsideItself)
{
    const struct {
        const char *label;
        std::string damage;
        const char *start;
        std::vector<std::string> loaded;
    } cases[] = {
        {"the root below its grandchild", reparent("/s", "/s/c/c1"), "/s",
         {"/s", "/s/a", "/s/a/a1", "/s/a/a2", "/s/b", "/s/c", "/s/c/c1", "/s/c/c1/f", "/s/c/c2"}},
        {"a folder that is its own parent", reparent("/s/a", "/s/a"), "/s/a", {"/s/a", "/s/a/a1", "/s/a/a2"}},
        {"a folder below its child", reparent("/s/c", "/s/c/c1"), "/s/c", {"/s/c", "/s/c/c1", "/s/c/c1/f", "/s/c/c2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        qvtest::TempTree temp;
        std::shared_ptr<QVScanStore> store = damageWhileOpen(temp, c.damage);
        ASSERT_NE(store, nullptr);
        const QVScanNodePtr start = store->nodeAtPath(c.start);
        ASSERT_NE(start, nullptr);

        // Loading folder by folder, the damage shows where the loop closes.
        bool damageReported = false;
        std::vector<QVScanNodePtr> stack{start};
        std::vector<std::string> paths;
        while (!stack.empty() && paths.size() < 1000) {
            const QVScanNodePtr current = stack.back();
            stack.pop_back();
            paths.push_back(current->url());
            for (const QVScanNodePtr &child : current->children())
                stack.push_back(child);
            damageReported = damageReported || isLoopError(store->lastReadError());
        }
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, c.loaded);
        EXPECT_TRUE(damageReported);
        // Asked directly, the store leaves the loop out as well.
        EXPECT_EQ(loadAll(start), c.loaded);
    }
}

// Rows of a loop of parents hang below no other row: read down from the
// root they would vanish while the sizes above them still count them. In
// a file with any loop, the root still reads (its figures are the saved
// ones), but every read below it says the file is damaged; a row merely
// stored after its new parent, or one whose parent row is missing, makes
// no loop.
TEST(QVScanStoreDamage, ALoopAnywhereEndsEveryReadBelowTheRoot)
{
    const struct {
        const char *label;
        std::string damage;
        bool loop;
    } cases[] = {
        {"a folder that is its own parent", reparent("/s/c/c1", "/s/c/c1"), true},
        {"two folders each other's parent", reparent("/s/c", "/s/c/c1"), true},
        {"three folders in a ring", reparent("/s/a", "/s/c/c1") + ";" + reparent("/s/c", "/s/a"), true},
        {"the root below its grandchild", reparent("/s", "/s/c/c1"), true},
        {"a file moved below a later folder", reparent("/s/b", "/s/c"), false},
        {"a folder whose parent row is missing", "UPDATE items SET parent_id=999 WHERE path='/s/a'", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        qvtest::TempTree temp;
        std::shared_ptr<QVScanStore> store = openDamagedFile(temp, c.damage);
        ASSERT_NE(store, nullptr);
        const QVScanNodePtr root = store->rootNode();
        ASSERT_NE(root, nullptr);
        EXPECT_FALSE(store->lastReadError().has_value());
        EXPECT_EQ(root->size(), 150u);

        const QVScanNodeList children = root->children();
        EXPECT_EQ(isLoopError(store->lastReadError()), c.loop);
        EXPECT_EQ(children.empty(), c.loop);
        const QVScanNodeList largest = store->largestFilesUnderNode(root, 10);
        EXPECT_EQ(isLoopError(store->lastReadError()), c.loop);
        EXPECT_EQ(largest.empty(), c.loop);
        QVError error;
        store->duplicateFilesUnderNode(root, nullptr, &error);
        EXPECT_EQ(isLoopError(error), c.loop);
        EXPECT_EQ(store->enumerateNodesUnderNode(root, [](const QVScanNodePtr &, QVError *) { return true; }, &error),
                  !c.loop);
        EXPECT_EQ(isLoopError(error), c.loop);
        // Asked again, the store says the same.
        EXPECT_EQ(store->allFilesUnderNode(root).empty(), c.loop);
        EXPECT_EQ(isLoopError(store->lastReadError()), c.loop);
    }
}

// Files that hold no scan database: storeWithURL() keeps its convention (no
// store, the error untouched), and the reason in SQLite's words is there
// for the message.
TEST(QVScanStoreDamage, UnreadableFilesSayWhy)
{
    qvtest::TempTree temp;
    const std::string good = temp.pathOf("good.sqlite");
    QVScanNodePtr wide = node("/w", true, 0);
    for (int i = 0; i < 3000; ++i)
        wide->addChild(node("/w/file-with-a-long-name-" + std::to_string(i), false, 4096));
    ASSERT_TRUE(QVScanStore::writeRootNode(wide, good, nullptr));
    const std::string whole = qvtest::fileContents(good);

    std::string randomBytes(16384, '\0');
    std::mt19937 generator(7);
    for (char &byte : randomBytes)
        byte = char(generator());
    const std::string random = temp.makeFileWithContent("random.sqlite", randomBytes);
    const std::string truncated = temp.makeFileWithContent("truncated.sqlite", whole.substr(0, whole.size() / 2));
    const std::string other = temp.pathOf("other.sqlite");
    RawDatabase(other, true).exec("CREATE TABLE people (name TEXT); INSERT INTO people VALUES('Ada');");

    const struct {
        const char *label;
        std::string path;
        int code; // 0: readable
        const char *description;
    } cases[] = {
        {"random bytes", random, SQLITE_NOTADB, "Open scan database: file is not a database"},
        {"cut short", truncated, SQLITE_CORRUPT, "Open scan database: database disk image is malformed"},
        {"another program's database", other, SQLITE_ERROR, "Open scan database: no such table: items"},
        {"a scan database", good, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QVError error;
        const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(c.path, &error);
        EXPECT_EQ(store != nullptr, c.code == 0);
        EXPECT_TRUE(error.isNull());
        const QVError reason = QVScanStore::unreadableReasonAtURL(c.path);
        EXPECT_EQ(reason.code, c.code);
        EXPECT_EQ(reason.localizedDescription.toStdString(), c.description);
        if (c.code) {
            EXPECT_EQ(reason.domain, QString::fromUtf8(QVSQLiteErrorDomain));
        }
    }
    EXPECT_EQ(qvtest::fileContents(good), whole);
}
