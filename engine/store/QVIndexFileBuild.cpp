/*
 * Builds each group of the scan database's indexes in a separate SQLite file that holds only the
 * columns those indexes read, filled from a walk of the scan tree. forDatabase makes one build per
 * group, each at a path from QVTemporaryPathBeside(databasePath). run opens that file; write
 * creates the table and inserts every walked row inside one transaction, feeding each row to the
 * digest, then creates the group's indexes and commits. readIndexes then records each index's
 * name, statement and root page. The file is unlinked when its build is destroyed, and a
 * moved-from build owns no path.
 */
#include "engine/store/QVIndexFileBuild.h"

#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVFileOperations.h"

#include <sqlite3.h>

#include <bit>
#include <functional>
#include <unistd.h>

namespace {

// Binds a row's values; SQLite numbers the rows 1, 2, … as the scan
// database's own rows are numbered.
using BindRow = void (*)(QVSQLiteStatement &statement, const QVScanRow &row, int64_t parentID);

// The values bound exactly as the scan database's own rows bind them.
void bindPath(QVSQLiteStatement &statement, const QVScanRow &row, int64_t)
{
    QVScanStoreBindText(statement.get(), 1, row.path, QVBoundTextLifetime::UntilReset);
}

void bindCleanup(QVSQLiteStatement &statement, const QVScanRow &row, int64_t)
{
    statement.bindInt64(1, int64_t(row.node.size()));
    // A missing date or cleanup kind is left unbound, so the column is NULL; write clears the
    // bindings after every row, so a previous row's value never carries over.
    if (const std::optional<double> modified = row.node.modificationDate())
        statement.bindDouble(2, *modified);
    if (row.cleanupKind)
        QVScanStoreBindText(statement.get(), 3, row.cleanupKind, QVBoundTextLifetime::UntilReset);
}

void bindSize(QVSQLiteStatement &statement, const QVScanRow &row, int64_t)
{
    statement.bindInt64(1, int64_t(row.node.size()));
}

void bindParentAndExtension(QVSQLiteStatement &statement, const QVScanRow &row, int64_t parentID)
{
    // A parentID of 0 is left unbound, so that row's parent_id is NULL.
    if (parentID != 0)
        statement.bindInt64(1, parentID);
    QVScanStoreBindText(statement.get(), 2, row.extension, QVBoundTextLifetime::UntilReset);
}

// Any failure makes the file useless and it is thrown away, so it keeps no journal and does not
// wait for syncs.
constexpr const char *fileScript =
    "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=FILE; PRAGMA threads=0;";

} // namespace

// The columns of the items table some indexes read, declared as the scan
// database declares them (a column's type decides how SQLite stores its
// values, in the index too), and those indexes.
struct QVIndexFileBuild::Group {
    const char *table;
    const char *insert;
    BindRow bind;
    std::vector<const char *> indexes;
};

namespace {

const std::vector<QVIndexFileBuild::Group> &groups()
{
    // The longest first: the path index (the longest keys), then the
    // cleanup index (three columns); each build takes about as long as
    // writing the rows.
    static const std::vector<QVIndexFileBuild::Group> all = {
        {"CREATE TABLE items (id INTEGER PRIMARY KEY, path TEXT NOT NULL)", "INSERT INTO items(path) VALUES(?)",
         bindPath, {QVScanIndexStatements[2]}},
        {"CREATE TABLE items (id INTEGER PRIMARY KEY, size INTEGER NOT NULL, modification_date REAL, "
         "cleanup_kind TEXT, is_deleted INTEGER NOT NULL DEFAULT 0)",
         "INSERT INTO items(size,modification_date,cleanup_kind) VALUES(?,?,?)", bindCleanup,
         {QVScanIndexStatements[5]}},
        {"CREATE TABLE items (id INTEGER PRIMARY KEY, size INTEGER NOT NULL, checksum BLOB)",
         "INSERT INTO items(size) VALUES(?)", bindSize, {QVScanIndexStatements[1], QVScanIndexStatements[4]}},
        {"CREATE TABLE items (id INTEGER PRIMARY KEY, parent_id INTEGER, extension TEXT)",
         "INSERT INTO items(parent_id,extension) VALUES(?,?)", bindParentAndExtension,
         {QVScanIndexStatements[0], QVScanIndexStatements[3]}},
    };
    return all;
}

uint64_t hashOf(std::string_view bytes)
{
    return std::hash<std::string_view>()(bytes);
}

} // namespace

void QVScanRowDigest::mix(uint64_t value)
{
    // Each step folds in the value so far, so the same rows in a different order give a different
    // digest.
    value_ ^= value + 0x9E3779B97F4A7C15ULL + (value_ << 6) + (value_ >> 2);
}

void QVScanRowDigest::add(const QVScanRow &row, int64_t id, int64_t parentID)
{
    ++rows_;
    mix(uint64_t(id));
    mix(uint64_t(parentID));
    mix(hashOf(row.path));
    mix(row.node.size());
    const std::optional<double> modified = row.node.modificationDate();
    // A row with no date mixes 1, which differs from the bits of a date of 0.0 (all zero).
    mix(modified ? std::bit_cast<uint64_t>(*modified) : 1);
}

std::vector<QVIndexFileBuild> QVIndexFileBuild::forDatabase(const std::string &databasePath)
{
    std::vector<QVIndexFileBuild> builds;
    for (const Group &group : groups())
        builds.push_back(QVIndexFileBuild(group, QVTemporaryPathBeside(databasePath)));
    return builds;
}

QVIndexFileBuild::QVIndexFileBuild(const Group &group, std::string path) : group_(&group), path_(std::move(path)) {}

QVIndexFileBuild::QVIndexFileBuild(QVIndexFileBuild &&other) noexcept
    : group_(other.group_), path_(std::move(other.path_)), digest_(other.digest_),
      indexes_(std::move(other.indexes_))
{
    // The moved-from build gives up its path, so its destructor unlinks nothing.
    other.path_.clear();
}

QVIndexFileBuild::~QVIndexFileBuild()
{
    removeFile();
}

void QVIndexFileBuild::removeFile()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
}

bool QVIndexFileBuild::run(const QVScanNode &root)
{
    sqlite3 *database = nullptr;
    // Like the scan database's own connection, it never leaves this thread.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // Short-circuits: rows are written only into an opened file, and indexes are read only after a
    // successful write.
    bool built = sqlite3_open_v2(path_.c_str(), &database, flags, nullptr) == SQLITE_OK
        && write(database, root) && readIndexes(database);
    // The connection is closed on every path (sqlite3_close_v2 accepts a null handle); the build
    // counts only if closing also succeeds.
    built = sqlite3_close_v2(database) == SQLITE_OK && built;
    return built;
}

bool QVIndexFileBuild::write(sqlite3 *database, const QVScanNode &root)
{
    if (!QVScanStoreExec(database, fileScript, nullptr) || !QVScanStoreExec(database, group_->table, nullptr)
        || !QVScanStoreExec(database, "BEGIN IMMEDIATE;", nullptr))
        return false;
    QVScanRowWalk rows;
    QVSQLiteStatement insert;
    if (!insert.prepare(database, group_->insert))
        return false;
    // Returns the new row's id, which SQLite numbers 1, 2, … as rows arrive, and records the row
    // in the digest only after a successful insert; a failed insert returns nullopt.
    const bool walked = rows.run(root, [&](const QVScanRow &row, int64_t parentID) -> std::optional<int64_t> {
        group_->bind(insert, row, parentID);
        if (insert.step() != SQLITE_DONE)
            return std::nullopt;
        insert.resetAndClearBindings();
        const int64_t id = sqlite3_last_insert_rowid(database);
        digest_.add(row, id, parentID);
        return id;
    });
    insert.finalize();
    if (!walked)
        return false;
    // The indexes are created only after all rows are in, so each is built by a single sort over
    // the whole table.
    for (const char *index : group_->indexes) {
        if (!QVScanStoreExec(database, index, nullptr))
            return false;
    }
    return QVScanStoreExec(database, "COMMIT;", nullptr);
}

bool QVIndexFileBuild::readIndexes(sqlite3 *database)
{
    QVSQLiteStatement statement;
    // Ordering by rowid lists the indexes in the order their CREATE INDEX statements ran.
    if (!statement.prepare(database, "SELECT name, sql, rootpage FROM sqlite_schema WHERE type='index' ORDER BY rowid"))
        return false;
    while (statement.step() == SQLITE_ROW) {
        indexes_.push_back({QVScanStoreColumnString(statement.get(), 0), QVScanStoreColumnString(statement.get(), 1),
                            uint32_t(sqlite3_column_int64(statement.get(), 2))});
    }
    // The build succeeds only if every index of its group is in the schema; for example, the size
    // group needs 2 entries.
    return indexes_.size() == group_->indexes.size();
}
