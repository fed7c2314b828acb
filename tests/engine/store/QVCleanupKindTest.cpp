#include "engine/store/QVCleanupKind.h"
#include "engine/store/QVCleanupLocation.h"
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

namespace {

// The parts of a path after its first "/", as a walk meets them.
std::vector<std::string> partsOf(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 1;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The kind of the item at `path` as a writer that walks down from the
// folder at the path's first `known` parts finds it: from that folder's
// location and each name below, or from the whole path where the location
// cannot tell.
const char *kindWalkedDown(std::string_view path, size_t known, bool directory, uint64_t size)
{
    const std::vector<std::string> parts = partsOf(path);
    std::string folder;
    for (size_t i = 0; i < known; ++i)
        folder += "/" + parts[i];
    QVCleanupLocation location = QVCleanupLocation::ofFolder(folder.empty() ? "/" : folder);
    for (size_t i = known; i + 1 < parts.size(); ++i)
        location = location.inside(parts[i]);
    QVScanNodePtr node = QVScanNode::create(path, directory);
    node->setName(parts.back());
    node->setSize(size);
    const std::string extension = directory ? std::string() : QVLowercaseBytes(QVPathExtension(path));
    if (!location.isExactFor(parts.back()))
        return QVCleanupKindForItem(*node, path, extension);
    return location.kindOfItem(*node, extension);
}

} // namespace

// A folder's location tells the kinds of the items inside it exactly as
// their whole paths do, wherever the walk starts from: texts that span
// several names, that end where a name ends, that start the path, names
// lower-cased by Unicode's rules, and the names a location cannot vouch for
// (not UTF-8, or changed by standardizing), where the whole path decides.
TEST(QVCleanupKind, ALocationTellsTheKindsInsideItsFolder)
{
    std::vector<KindCase> cases(std::begin(kindCases), std::end(kindCases));
    const KindCase more[] = {
        {"/home/u/Library/Ca/ches/x", false, 1, nullptr},
        {"/home/u/library/cachesx/y", false, 1, nullptr},
        {"/home/u/xlibrary/caches/y", false, 1, nullptr},
        {"/var/cache", true, 1, nullptr},
        {"/var/cache/x", true, 1, "cache"},
        {"/srv/tmp/x", false, 1, nullptr},
        {"/home/u/.Cache/a/b/c/d/e/f.zip", false, 1, "cache"},
        {"/home/u/Downloads/.DS_Store", false, 1, "ds_store"},
        {"/home/u/Downloads/sub/deeper/a.zip", false, 1, "archive"},
        // A name lower-cased alone keeps a leading byte order mark, as the
        // whole path does.
        {"/home/u/\xEF\xBB\xBF" "Downloads/a.txt", false, 1, nullptr},
        // Not UTF-8: the whole path is lower-cased as ASCII, so a Kelvin
        // sign higher up stays what it is.
        {"/Users/a/Library/Application Support/MobileSync/Bac\xE2\x84\xAAup/\xFF/x", false, 1, nullptr},
        {"/Users/a/Library/Caches/\xFF.zip", false, 1, "cache"},
        {"/home/u/Downloads/\xC3", false, 1, "download"},
        // Standardized before the rules look: "." and ".." names.
        {"/home/u/x/../Downloads/./a.txt", false, 1, "download"},
        {"/home/u/Downloads/..", false, 1, nullptr},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    for (const KindCase &c : cases) {
        QVScanNodePtr whole = QVScanNode::create(c.path, c.directory);
        whole->setSize(c.size);
        ASSERT_STREQ(QVCleanupKindForNode(whole.get()), c.kind) << c.path;
        const size_t parts = partsOf(c.path).size();
        for (size_t known = 0; known < parts; ++known)
            EXPECT_STREQ(kindWalkedDown(c.path, known, c.directory, c.size), c.kind) << c.path << " from part " << known;
    }
}
