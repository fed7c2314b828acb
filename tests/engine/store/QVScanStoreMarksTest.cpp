// Deletion marks on a saved scan of a real folder: sizes leave and return
// to the ancestors exactly, nested marks stay apart, and every failure
// leaves the file as it was, with no transaction open.

#include "QVStoreFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <random>
#include <set>

using qvtest::StoreFixture;

namespace {

constexpr size_t block = 4096;

struct Row {
    int64_t parent = 0;
    int64_t size = 0;
    int64_t mark = 0;
    bool operator==(const Row &) const = default;
};

struct DatabaseState {
    std::map<int64_t, Row> rows;
    int64_t logicalSize = 0;
    int64_t itemCount = 0;
    bool operator==(const DatabaseState &) const = default;
};

class QVScanStoreMarks : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx.folder.makeFile("a/a1", 3 * block);
        fx.folder.makeFile("a/a2", 2 * block);
        fx.folder.makeFile("a/b/b1", 5 * block);
        fx.folder.makeFile("a/b/c/c1", 7 * block);
        fx.folder.makeFile("d/d1", 11 * block);
        fx.folder.makeFile("e", 13 * block);
        fx.folder.makeFile("ab/ab1", 17 * block);
        ASSERT_TRUE(fx.scan());
        original = state();
        // Every committed call sets the item count to the unmarked rows.
        restored = original;
        restored.itemCount = int64_t(original.rows.size());
    }

    DatabaseState state() const
    {
        DatabaseState s;
        const std::unique_ptr<qvtest::RawDatabase> db = fx.raw();
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db->get(), "SELECT id,COALESCE(parent_id,0),size,is_deleted FROM items", -1, &statement,
                           nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            s.rows[sqlite3_column_int64(statement, 0)] = {sqlite3_column_int64(statement, 1),
                                                          sqlite3_column_int64(statement, 2),
                                                          sqlite3_column_int64(statement, 3)};
        }
        sqlite3_finalize(statement);
        s.logicalSize = db->integer("SELECT logical_size FROM scan_metadata");
        s.itemCount = db->integer("SELECT source_item_count FROM scan_metadata");
        return s;
    }

    int64_t sizeOf(const std::string &relative) const { return original.rows.at(fx.rowNode(relative)->databaseNodeID()).size; }
    int64_t storedSize(const std::string &relative) const { return state().rows.at(fx.rowNode(relative)->databaseNodeID()).size; }
    bool hidden(const std::string &relative) const { return fx.at(relative) == nullptr; }

    bool mark(const QVScanNodeList &nodes, bool deleted, QVError *error = nullptr)
    {
        const bool done = fx.store()->setNodes(nodes, deleted, error);
        std::lock_guard guard(fx.store()->lock());
        EXPECT_NE(sqlite3_get_autocommit(fx.store()->database()), 0) << "a transaction was left open";
        return done;
    }
    bool mark(const std::string &relative, bool deleted, QVError *error = nullptr)
    {
        return mark(QVScanNodeList{fx.rowNode(relative)}, deleted, error);
    }

    StoreFixture fx;
    DatabaseState original;
    DatabaseState restored; // `original` after a marking that was undone
};

} // namespace

TEST_F(QVScanStoreMarks, MarkThenUnmarkRestoresEverything)
{
    const int64_t b = sizeOf("a/b");
    QVError error;
    ASSERT_TRUE(mark("a/b", true, &error)) << error.localizedDescription.toStdString();
    EXPECT_TRUE(error.isNull());
    // The folder and everything below it are hidden; its size left every
    // ancestor and nothing else.
    for (const char *gone : {"a/b", "a/b/b1", "a/b/c", "a/b/c/c1"})
        EXPECT_TRUE(hidden(gone)) << gone;
    EXPECT_EQ(storedSize("a"), sizeOf("a") - b);
    EXPECT_EQ(storedSize(""), sizeOf("") - b);
    EXPECT_EQ(storedSize("a/b"), b);
    EXPECT_EQ(storedSize("a/a1"), sizeOf("a/a1"));
    const DatabaseState marked = state();
    EXPECT_EQ(marked.logicalSize, sizeOf("") - b);
    EXPECT_EQ(marked.itemCount, int64_t(original.rows.size()) - 4);

    // A fresh read shows the scan without the folder.
    const QVScanNodePtr root = fx.store()->rootNode();
    EXPECT_EQ(int64_t(root->size()), sizeOf("") - b);
    const QVScanNodePtr a = fx.at("a");
    for (const QVScanNodePtr &child : a->children())
        EXPECT_NE(child->name(), "b");

    ASSERT_TRUE(mark("a/b", false, &error));
    EXPECT_EQ(state(), restored);
    EXPECT_FALSE(hidden("a/b/c/c1"));
}

TEST_F(QVScanStoreMarks, OnlyTheTopMostNodesAreProcessed)
{
    const QVScanNodePtr fresh = QVScanNode::create(fx.folder.pathOf("e"), false); // no row id
    ASSERT_TRUE(mark({fx.rowNode("a/b/b1"), fx.rowNode("a"), fx.rowNode("a"), fx.rowNode("a/b"), fresh,
                      fx.rowNode("ab/ab1")},
                     true));
    // "a" lost its subtree once; "ab/ab1" is not inside "a".
    EXPECT_EQ(storedSize(""), sizeOf("") - sizeOf("a") - sizeOf("ab/ab1"));
    EXPECT_EQ(storedSize("ab"), sizeOf("ab") - sizeOf("ab/ab1"));
    EXPECT_EQ(storedSize("a"), sizeOf("a"));
    EXPECT_FALSE(hidden("e"));

    // Nodes without a row id: nothing to do, nothing written.
    sqlite3 *database = fx.store()->database();
    const int changes = sqlite3_total_changes(database);
    EXPECT_TRUE(mark(QVScanNodeList{fresh}, true));
    EXPECT_TRUE(mark(QVScanNodeList{}, true));
    EXPECT_EQ(sqlite3_total_changes(database), changes);

    ASSERT_TRUE(mark({fx.rowNode("a"), fx.rowNode("ab/ab1")}, false));
    EXPECT_EQ(state(), restored);
}

TEST_F(QVScanStoreMarks, MarkingTheRootHidesTheScan)
{
    ASSERT_TRUE(mark("", true));
    const DatabaseState s = state();
    EXPECT_EQ(s.itemCount, 0);
    EXPECT_EQ(s.logicalSize, sizeOf(""));
    EXPECT_EQ(fx.store()->rootNode(), nullptr);
    ASSERT_TRUE(mark("", false));
    EXPECT_EQ(state(), restored);
}

// An inner folder marked first, then its outer folder: each unmarking
// revives only what its own marking hid, and sizes stay consistent in
// either order of unmarking.
TEST_F(QVScanStoreMarks, NestedMarksStayApart)
{
    const int64_t c = sizeOf("a/b/c");
    const int64_t a = sizeOf("a");
    for (const bool innerFirst : {true, false}) {
        SCOPED_TRACE(innerFirst ? "inner unmarked first" : "outer unmarked first");
        ASSERT_TRUE(mark("a/b/c", true));
        ASSERT_TRUE(mark("a", true));
        EXPECT_EQ(storedSize(""), sizeOf("") - a);
        EXPECT_EQ(storedSize("a"), a - c);
        if (innerFirst) {
            ASSERT_TRUE(mark("a/b/c", false));
            // Still hidden inside the marked outer folder, whose own size
            // has it back; nothing outside the outer folder changed.
            EXPECT_TRUE(hidden("a/b/c/c1"));
            EXPECT_EQ(storedSize("a"), a);
            EXPECT_EQ(storedSize(""), sizeOf("") - a);
            ASSERT_TRUE(mark("a", false));
        } else {
            ASSERT_TRUE(mark("a", false));
            // The earlier, separate marking still hides the inner folder.
            EXPECT_TRUE(hidden("a/b/c"));
            EXPECT_TRUE(hidden("a/b/c/c1"));
            EXPECT_FALSE(hidden("a/b/b1"));
            EXPECT_EQ(storedSize(""), sizeOf("") - c);
            EXPECT_EQ(storedSize("a/b"), sizeOf("a/b") - c);
            ASSERT_TRUE(mark("a/b/c", false));
        }
        EXPECT_EQ(state(), restored);
    }
    // A row hidden only by a mark above it has no mark of its own to undo.
    ASSERT_TRUE(mark("a", true));
    const DatabaseState marked = state();
    ASSERT_TRUE(mark("a/b", false));
    ASSERT_TRUE(mark("a/b", true));
    EXPECT_EQ(state(), marked);
}

// A mark can take less than the item's size out of the folders above it
// (a move to the Trash that freed less: another name of a hard-linked file
// inside it stays), and taking it away with the same amount gives back
// exactly that, also from under an outer mark. An amount above the size
// takes the size.
TEST_F(QVScanStoreMarks, AMarkMovesTheAmountItIsGivenAndBackAgain)
{
    const QVScanNodePtr b = fx.rowNode("a/b");
    const QVScanNodePtr e = fx.rowNode("e");
    const int64_t kept = 5 * int64_t(block);
    const int64_t freed = sizeOf("a/b") - kept;
    const QVScanStore::MovedSizes moved{{b->databaseNodeID(), uint64_t(freed)},
                                        {e->databaseNodeID(), uint64_t(sizeOf("e")) + 1}};
    ASSERT_TRUE(fx.store()->setNodes({b, e}, true, nullptr, moved));
    EXPECT_TRUE(hidden("a/b/c/c1"));
    EXPECT_EQ(storedSize("a"), sizeOf("a") - freed);
    EXPECT_EQ(storedSize(""), sizeOf("") - freed - sizeOf("e"));
    EXPECT_EQ(state().logicalSize, sizeOf("") - freed - sizeOf("e"));

    // The outer mark takes what is left of "a", the kept blocks included.
    ASSERT_TRUE(mark("a", true));
    EXPECT_EQ(storedSize(""), sizeOf("") - sizeOf("a") - sizeOf("e"));
    ASSERT_TRUE(mark("a", false));
    ASSERT_TRUE(fx.store()->setNodes({b, e}, false, nullptr, moved));
    EXPECT_EQ(state(), restored);
}

// Any sequence of markings and unmarkings keeps every size equal to the
// scanned size minus the outermost marked items below it, and unmarking
// everything restores the file exactly.
TEST_F(QVScanStoreMarks, RandomSequencesKeepSizesConsistent)
{
    std::map<int64_t, QVScanNodePtr> nodes;
    {
        const std::unique_ptr<qvtest::RawDatabase> db = fx.raw();
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db->get(), "SELECT id,path,is_directory FROM items", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto *path = reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
            QVScanNodePtr node = QVScanNode::create(path, sqlite3_column_int(statement, 2) != 0);
            node->setDatabaseNodeID(sqlite3_column_int64(statement, 0));
            nodes[node->databaseNodeID()] = node;
        }
        sqlite3_finalize(statement);
    }
    const auto strictAncestors = [&](int64_t id) {
        std::vector<int64_t> chain;
        for (int64_t p = original.rows.at(id).parent; p != 0; p = original.rows.at(p).parent)
            chain.push_back(p);
        return chain;
    };
    std::set<int64_t> marks; // rows marked by a call of their own
    const auto expected = [&] {
        DatabaseState s = original;
        for (auto &[id, row] : s.rows) {
            const std::vector<int64_t> up = strictAncestors(id);
            const bool covered = std::any_of(up.begin(), up.end(), [&](int64_t p) { return marks.count(p) > 0; });
            row.mark = marks.count(id) ? 1 : (covered ? 2 : 0);
        }
        for (int64_t m : marks) {
            // m takes its scanned size out of its ancestors up to the
            // nearest one that is marked too.
            for (int64_t p : strictAncestors(m)) {
                s.rows[p].size -= original.rows.at(m).size;
                if (marks.count(p))
                    break;
            }
        }
        s.logicalSize = s.rows.at(fx.root()->databaseNodeID()).size;
        s.itemCount = std::count_if(s.rows.begin(), s.rows.end(), [](const auto &r) { return r.second.mark == 0; });
        return s;
    };

    std::mt19937 random(20240611);
    std::vector<int64_t> ids;
    for (const auto &[id, node] : nodes)
        ids.push_back(id);
    // One node a call, and several at once (siblings, folders with what
    // they hold, unrelated rows): a call only acts on the nodes that lie
    // in no other node of the same call.
    for (const size_t mostPerCall : {size_t(1), size_t(4)}) {
        for (int step = 0; step < 300; ++step) {
            std::set<int64_t> chosen;
            const size_t count = 1 + random() % mostPerCall;
            while (chosen.size() < count)
                chosen.insert(ids[random() % ids.size()]);
            const bool deleted = random() % 2 == 0;
            QVScanNodeList call;
            for (const int64_t id : chosen)
                call.push_back(nodes[id]);
            ASSERT_TRUE(mark(call, deleted));
            for (const int64_t id : chosen) {
                const std::vector<int64_t> up = strictAncestors(id);
                if (std::any_of(up.begin(), up.end(), [&](int64_t p) { return chosen.count(p) > 0; }))
                    continue;
                if (deleted && !marks.count(id)) {
                    if (std::none_of(up.begin(), up.end(), [&](int64_t p) { return marks.count(p) > 0; }))
                        marks.insert(id);
                } else if (!deleted) {
                    marks.erase(id);
                }
            }
            ASSERT_EQ(state(), expected()) << "step " << step << " of " << chosen.size() << " nodes"
                                           << (deleted ? " mark" : " unmark") << ", at most " << mostPerCall;
        }
        for (int64_t m : std::vector<int64_t>(marks.begin(), marks.end()))
            ASSERT_TRUE(mark(QVScanNodeList{nodes[m]}, false));
        marks.clear();
        EXPECT_EQ(state(), restored);
    }
}

// Every failure returns false with the error taken where it happened, ends
// the transaction, and leaves marks, sizes and metadata as they were.
// Marks written the older way gave every row below a marked folder the
// mark 1 too. Taking the folder's mark away revives all of it.
TEST_F(QVScanStoreMarks, OlderMarksAreRevivedWhole)
{
    const std::string folder = fx.folder.pathOf("a/b");
    const std::string size = std::to_string(sizeOf("a/b"));
    fx.raw()->exec("UPDATE items SET is_deleted=1 WHERE path='" + folder + "' OR path LIKE '" + folder + "/%';"
                   "UPDATE items SET size=size-" + size + " WHERE path IN ('" + fx.folder.path() + "','"
                   + fx.folder.pathOf("a") + "');");
    ASSERT_TRUE(hidden("a/b/c/c1"));
    ASSERT_TRUE(mark("a/b", false));
    EXPECT_FALSE(hidden("a/b/c/c1"));
    EXPECT_EQ(state(), restored);

    // A file with marks of the current form keeps a separate inner mark,
    // also for a store opened afterwards.
    ASSERT_TRUE(mark("a/b/c", true));
    ASSERT_TRUE(mark("a", true));
    std::shared_ptr<QVScanStore> reopened = QVScanStore::storeWithURL(fx.databasePath(), nullptr);
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->setNodes({fx.rowNode("a")}, false, nullptr));
    EXPECT_TRUE(hidden("a/b/c"));
    EXPECT_FALSE(hidden("a/b/b1"));
    ASSERT_TRUE(reopened->setNodes({fx.rowNode("a/b/c")}, false, nullptr));
    EXPECT_EQ(state(), restored);
}

TEST_F(QVScanStoreMarks, FailuresLeaveTheFileAsItWas)
{
    struct Case {
        const char *name;
        std::string setUp;    // on a second connection
        std::string tearDown;
        int code;
        const char *text;     // in the description
    };
    const Case cases[] = {
        {"a failing size update", "CREATE TRIGGER refuse BEFORE UPDATE OF size ON items BEGIN SELECT RAISE(ABORT,'sizes are frozen'); END",
         "DROP TRIGGER refuse", SQLITE_CONSTRAINT, "Update deletion marks: sizes are frozen"},
        {"a failing metadata update",
         "CREATE TRIGGER refuse BEFORE UPDATE ON scan_metadata BEGIN SELECT RAISE(ABORT,'metadata is frozen'); END",
         "DROP TRIGGER refuse", SQLITE_CONSTRAINT, "metadata is frozen"},
        {"a missing row", "DELETE FROM items WHERE path='" + fx.folder.pathOf("a/b/c/c1") + "'", "", SQLITE_NOTFOUND,
         "no longer in the scan database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVScanNodeList nodes{fx.rowNode("a/b"), fx.rowNode("a/b/c/c1"), fx.rowNode("e")};
        const QVScanNodeList leaf{fx.rowNode("a/b/c/c1")};
        fx.raw()->exec(c.setUp);
        const DatabaseState before = state();
        QVError error;
        EXPECT_FALSE(mark(std::string(c.name) == "a missing row" ? leaf : nodes, true, &error));
        EXPECT_EQ(error.domain, QString::fromUtf8(QVSQLiteErrorDomain));
        EXPECT_EQ(error.code & 0xff, c.code);
        EXPECT_TRUE(error.localizedDescription.contains(QString::fromUtf8(c.text)))
            << error.localizedDescription.toStdString();
        EXPECT_EQ(state(), before);
        if (!c.tearDown.empty())
            fx.raw()->exec(c.tearDown);
    }
    // Nothing was left open: the next call goes through.
    EXPECT_TRUE(mark("e", true));
}

TEST_F(QVScanStoreMarks, ALockedFileFailsWithoutChanges)
{
    sqlite3 *database = fx.store()->database();
    sqlite3_busy_timeout(database, 50);
    const QVScanNodeList nodes{fx.rowNode("a/b")};

    // Another connection holds the write lock: the transaction cannot begin.
    {
        const std::unique_ptr<qvtest::RawDatabase> other = fx.raw();
        other->exec("BEGIN EXCLUSIVE");
        QVError error;
        EXPECT_FALSE(mark(nodes, true, &error));
        EXPECT_EQ(error.code, SQLITE_BUSY);
        other->exec("ROLLBACK");
    }
    // Another connection reads: the changes are made but cannot commit.
    {
        const std::unique_ptr<qvtest::RawDatabase> other = fx.raw();
        other->exec("BEGIN; SELECT count(*) FROM items;");
        QVError error;
        EXPECT_FALSE(mark(nodes, true, &error));
        EXPECT_EQ(error.code, SQLITE_BUSY);
        other->exec("COMMIT");
    }
    EXPECT_EQ(state(), original);
    sqlite3_busy_timeout(database, 3000);
    EXPECT_TRUE(mark(nodes, true));
    EXPECT_TRUE(hidden("a/b"));
}
