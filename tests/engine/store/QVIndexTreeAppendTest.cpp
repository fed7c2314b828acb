// Moving finished index trees from one SQLite file into another: SQLite
// itself must then find every entry, check the file whole, and refuse
// nothing.

#include "QVScanStoreTestSupport.h"
#include "engine/store/QVIndexTreeAppend.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using qvtest::RawDatabase;

namespace {

// Keys of every length an index page treats differently: kept whole in the
// cell, spilling into one overflow page, into a chain of them.
std::string keyOfRow(int row)
{
    const size_t lengths[] = {3, 40, 900, 1500, 5000, 13000};
    return std::to_string(row % 97) + std::string(lengths[row % 6], char('a' + row % 26)) + std::to_string(row);
}

// A table t(id, k) of `rows` rows.
void makeTable(RawDatabase &db, int rows)
{
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, k TEXT NOT NULL);");
    db.exec("BEGIN;");
    for (int row = 1; row <= rows; ++row)
        db.exec("INSERT INTO t VALUES(" + std::to_string(row) + ",'" + keyOfRow(row) + "');");
    db.exec("COMMIT;");
}

// The file at `path` with the table and the indexes `statements` built
// there by SQLite; returns each index's root page.
std::vector<uint32_t> makeIndexedFile(const std::string &path, int rows, const std::vector<std::string> &statements)
{
    RawDatabase db(path, true);
    makeTable(db, rows);
    std::vector<uint32_t> roots;
    for (const std::string &statement : statements) {
        db.exec(statement);
        roots.push_back(uint32_t(db.integer("SELECT rootpage FROM sqlite_schema ORDER BY rowid DESC LIMIT 1")));
    }
    return roots;
}

// Enters an index into the schema of the file at `path`, as the scan
// database's writer does.
void enterIndex(const std::string &path, const std::string &name, uint32_t root, const std::string &statement)
{
    RawDatabase db(path);
    db.exec("PRAGMA writable_schema=ON;");
    db.exec("INSERT INTO sqlite_schema VALUES('index','" + name + "','t'," + std::to_string(root) + ",'" + statement
            + "');");
    db.exec("PRAGMA schema_version=" + std::to_string(db.integer("PRAGMA schema_version") + 1) + ";");
}

const std::vector<std::string> indexStatements = {"CREATE INDEX t_k ON t(k)", "CREATE INDEX t_kd ON t(k DESC, id)"};

} // namespace

// Trees of several levels with overflow chains, moved into a file that has
// only the rows: SQLite checks the whole file (every page used once, every
// entry of every index matching its row) and reads each index in order.
TEST(QVIndexTreeAppend, MovedTreesAreWholeIndexesOfTheTarget)
{
    qvtest::TempTree temp;
    const std::string source = temp.pathOf("source.sqlite");
    const std::string target = temp.pathOf("target.sqlite");
    constexpr int rows = 1500;
    const std::vector<uint32_t> roots = makeIndexedFile(source, rows, indexStatements);
    { RawDatabase db(target, true); makeTable(db, rows); }
    // The source's own trees, several pages deep.
    ASSERT_GT(RawDatabase(source).integer("PRAGMA page_count"), 1000);

    QVIndexTreeAppend append;
    ASSERT_TRUE(append.open(target));
    std::vector<uint32_t> moved;
    for (const uint32_t root : roots) {
        moved.push_back(append.append(source, root));
        ASSERT_NE(moved.back(), 0u);
    }
    ASSERT_TRUE(append.finish());
    append.close();
    enterIndex(target, "t_k", moved[0], indexStatements[0]);
    enterIndex(target, "t_kd", moved[1], indexStatements[1]);

    RawDatabase db(target);
    EXPECT_EQ(db.text("PRAGMA integrity_check"), "ok");
    RawDatabase reference(source);
    for (const char *query : {"SELECT id FROM t INDEXED BY t_k ORDER BY k", "SELECT id FROM t INDEXED BY t_kd ORDER BY k DESC, id"})
        EXPECT_EQ(db.column(query), reference.column(query)) << query;
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM t INDEXED BY t_k WHERE k > '5'"),
              reference.integer("SELECT COUNT(*) FROM t WHERE k > '5'"));
}

// What is not an index tree is refused, and restore() puts the target back
// byte for byte, also after trees were appended to it.
TEST(QVIndexTreeAppend, RefusesWhatIsNoIndexTreeAndRestoresTheTarget)
{
    qvtest::TempTree temp;
    const std::string source = temp.pathOf("source.sqlite");
    const std::string target = temp.pathOf("target.sqlite");
    const std::vector<uint32_t> roots = makeIndexedFile(source, 200, indexStatements);
    { RawDatabase db(target, true); makeTable(db, 200); }
    const std::string before = qvtest::fileContents(target);
    const uint32_t sourcePages = uint32_t(RawDatabase(source).integer("PRAGMA page_count"));
    const uint32_t tableRoot = uint32_t(RawDatabase(source).integer("SELECT rootpage FROM sqlite_schema WHERE name='t'"));

    const struct {
        const char *what;
        uint32_t root;
    } refused[] = {
        {"a table's tree", tableRoot},
        {"the schema's page", 1},
        {"a page past the end", sourcePages + 1},
        {"no page", 0},
    };
    for (const auto &[what, root] : refused) {
        QVIndexTreeAppend append;
        ASSERT_TRUE(append.open(target));
        ASSERT_NE(append.append(source, roots[0]), 0u);
        EXPECT_EQ(append.append(source, root), 0u) << what;
        EXPECT_TRUE(append.restore()) << what;
        append.close();
        EXPECT_EQ(qvtest::fileContents(target), before) << what;
    }
    QVIndexTreeAppend append;
    ASSERT_TRUE(append.open(target));
    EXPECT_EQ(append.append(temp.pathOf("missing.sqlite"), 2), 0u);
    EXPECT_FALSE(QVIndexTreeAppend().open(source + ".missing"));
}

// A target that reaches the page holding the byte at 1 GiB, which SQLite
// never uses (it refuses to read it): the moved tree goes around it. The
// target is made that long as a sparse file whose pages before the tree
// nothing refers to.
TEST(QVIndexTreeAppend, SkipsThePageSQLiteKeepsForLocks)
{
    qvtest::TempTree temp;
    const std::string source = temp.pathOf("source.sqlite");
    const std::string target = temp.pathOf("target.sqlite");
    constexpr int rows = 60;
    const std::vector<uint32_t> roots = makeIndexedFile(source, rows, {indexStatements[0]});
    { RawDatabase db(target, true); makeTable(db, rows); }
    const uint32_t lockPage = QVIndexTreeAppend::lockBytePage(4096);
    ASSERT_EQ(uint64_t(lockPage - 1) * 4096, uint64_t(1) << 30);
    {
        // Three pages short of the lock page, its header saying so.
        const int fd = ::open(target.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        const uint32_t pages = lockPage - 3;
        ASSERT_EQ(::ftruncate(fd, off_t(pages) * 4096), 0);
        unsigned char header[100];
        ASSERT_EQ(::pread(fd, header, sizeof header, 0), 100);
        const unsigned char count[4] = {(unsigned char)(pages >> 24), (unsigned char)(pages >> 16),
                                        (unsigned char)(pages >> 8), (unsigned char)pages};
        std::copy(count, count + 4, header + 28);
        std::copy(header + 24, header + 28, header + 92);
        ASSERT_EQ(::pwrite(fd, header, sizeof header, 0), 100);
        ::close(fd);
    }

    QVIndexTreeAppend append;
    ASSERT_TRUE(append.open(target));
    const uint32_t moved = append.append(source, roots[0]);
    ASSERT_NE(moved, 0u);
    ASSERT_TRUE(append.finish());
    append.close();
    enterIndex(target, "t_k", moved, indexStatements[0]);

    RawDatabase db(target);
    // The tree runs past the lock page.
    ASSERT_GT(db.integer("PRAGMA page_count"), lockPage + 1);
    const char *query = "SELECT k FROM t INDEXED BY t_k ORDER BY k";
    EXPECT_EQ(db.column(query), RawDatabase(source).column(query));
}
