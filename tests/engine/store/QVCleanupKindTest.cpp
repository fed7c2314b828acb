#include "engine/store/QVCleanupKind.h"
#include "engine/QVScanNode.h"
#include "platform/QVPath.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace {

struct KindCase {
    const char *path;
    bool directory;
    uint64_t size;
    const char *kind; // null: none
};

const KindCase kindCases[] = {
    // ".DS_Store" files of any case with a size; not folders, not empty ones.
    {"/Users/a/.DS_Store", false, 6148, "ds_store"},
    {"/Users/a/.ds_STORE", false, 10, "ds_store"},
    {"/Users/a/.DS_Store", true, 4096, nullptr},
    {"/Users/a/.DS_Store", false, 0, nullptr},
    // Location kinds, for files and for what lies inside the folders.
    {"/Users/a/Library/Application Support/MobileSync/Backup/x/y", false, 1, "mobile_backup"},
    {"/Users/a/Library/Developer/Xcode/Archives/2024/app.xcarchive", true, 1, "xcode_archive"},
    {"/Users/a/Library/Developer/Xcode/DerivedData/p", true, 1, "derived_data"},
    {"/Users/a/Library/Developer/Xcode/iOS DeviceSupport/17.0", true, 1, "device_support"},
    {"/Users/a/Library/Caches/big.zip", false, 1, "cache"},
    {"/Users/a/Library/Caches", true, 1, nullptr},
    {"/Users/a/LIBRARY/Logs/x.log", false, 1, "log"},
    {"/private/tmp/x", false, 1, "temporary"},
    {"/private/var/tmp/x", true, 1, "temporary"},
    {"/media/backup/private/tmp/x", false, 1, "temporary"},
    // Linux locations.
    {"/home/u/.cache/thumbnails/x.png", false, 1, "cache"},
    {"/home/u/.cache", true, 1, nullptr},
    {"/var/cache/apt/archives/p.deb", false, 1, "cache"},
    {"/srv/var/cache/x", false, 1, nullptr},
    {"/var/log/syslog.1.gz", false, 1, "log"},
    {"/tmp/x.iso", false, 1, "temporary"},
    {"/var/tmp/d", true, 1, "temporary"},
    {"/tmp", true, 1, nullptr},
    // Archives by extension (files only), then downloads.
    {"/home/u/Downloads/image.DMG", false, 1, "archive"},
    {"/home/u/backup.tar.gz", false, 1, "archive"},
    {"/home/u/Downloads/paper.pdf", false, 1, "download"},
    {"/home/u/Downloads/folder", true, 1, nullptr},
    {"/home/u/Downloads", false, 1, nullptr},
    {"/home/u/.zip", false, 1, nullptr},   // a dot-name has no extension
    {"/home/u/notes.txt", false, 1, nullptr},
    // The path is standardized before the tests.
    {"/home/u/x/../Downloads//a.txt", false, 1, "download"},
    // Paths that are not ASCII are lower-cased by Unicode's rules (the
    // Kelvin sign becomes "k").
    {"/home/u/Downloads/R\xC3\xA9sum\xC3\xA9.PDF", false, 1, "download"},
    {"/Users/a/Library/Application Support/MobileSync/Bac\xE2\x84\xAAup/x", false, 1, "mobile_backup"},
};

// The kind the SQL expression gives a stored row with these facts.
std::string kindBySQL(sqlite3 *database, const KindCase &c, const std::string &extension)
{
    const std::string name = std::string(c.path).substr(std::string(c.path).rfind('/') + 1);
    const std::string sql = "SELECT COALESCE(" + QVCleanupKindSQLExpression()
        + ",'-') FROM (SELECT ?1 AS path, ?2 AS name, ?3 AS extension, ?4 AS is_directory)";
    sqlite3_stmt *statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database);
    sqlite3_bind_text(statement, 1, c.path, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, extension.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 4, c.directory);
    std::string kind = "<no row>";
    if (sqlite3_step(statement) == SQLITE_ROW)
        kind = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return kind;
}

bool isPlainStandardPath(std::string_view path)
{
    return std::all_of(path.begin(), path.end(), [](char c) { return (unsigned char)c < 0x80; })
        && path.find("//") == std::string_view::npos && path.find("/../") == std::string_view::npos;
}

} // namespace

TEST(QVCleanupKind, RulesInOrder)
{
    const auto &cases = kindCases;
    for (const KindCase &c : cases) {
        QVScanNodePtr node = QVScanNode::create(c.path, c.directory);
        node->setSize(c.size);
        const char *kind = QVCleanupKindForNode(node.get());
        EXPECT_STREQ(kind, c.kind) << c.path << (c.directory ? " (folder)" : "");
    }
}

// Files saved before the kind was stored get it from the same rules in SQL
// (which folds ASCII letters only, so the table's ASCII paths are compared).
TEST(QVCleanupKind, SQLExpressionAgreesForStoredFiles)
{
    sqlite3 *database = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &database), SQLITE_OK);
    for (const KindCase &c : kindCases) {
        if (c.directory || c.size == 0 || !isPlainStandardPath(c.path))
            continue;
        const std::string extension = QVLowercaseBytes(QVPathExtension(c.path));
        EXPECT_EQ(kindBySQL(database, c, extension), c.kind ? c.kind : "-") << c.path;
    }
    sqlite3_close(database);
}

TEST(QVCleanupKind, SyntheticNodesHaveNone)
{
    QVScanNodePtr group = QVScanNode::create("/home/u/.cache/x", true);
    group->setAggregate(true);
    group->setSize(100);
    QVScanNodePtr hidden = QVScanNode::create("/home/u/Downloads/y", false);
    hidden->setVirtualNode(true);
    hidden->setSize(100);
    EXPECT_EQ(QVCleanupKindForNode(group.get()), nullptr);
    EXPECT_EQ(QVCleanupKindForNode(hidden.get()), nullptr);
    EXPECT_EQ(QVCleanupKindForNode(nullptr), nullptr);
}
