// What the walk saw of the folders on the way to an item: the identities
// the writer stored with each folder's row.

#include "engine/store/QVScanStore.h"

#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVPath.h"

#include <sqlite3.h>

namespace {

// The item's row (as nodeAtPath() picks it) and every row above it; UNION
// ends the climb should the parent links of a damaged file form a loop.
constexpr const char *identitiesAlongPathSQL =
    "WITH RECURSIVE chain(id) AS (SELECT id FROM (SELECT id FROM items WHERE path=?1 AND is_deleted=0 "
    "AND is_aggregate=0 AND is_virtual=0 ORDER BY id LIMIT 1) UNION SELECT i.parent_id FROM items i "
    "JOIN chain c ON i.id=c.id WHERE i.parent_id IS NOT NULL) "
    "SELECT i.path,i.device,i.inode,i.birth_time FROM items i JOIN chain c ON i.id=c.id "
    "WHERE i.is_aggregate=0 AND i.device IS NOT NULL AND i.inode IS NOT NULL";

} // namespace

std::map<std::string, QVFileIdentity> QVScanStore::scannedIdentitiesAlongPath(std::string_view path)
{
    std::map<std::string, QVFileIdentity> identities;
    if (path.empty())
        return identities;
    const std::string standardized = QVStandardizePath(path);
    std::lock_guard guard(lock_);
    QVSQLiteStatement statement;
    // A file written before identities were kept has no such columns.
    if (!statement.prepare(database_.load(), identitiesAlongPathSQL))
        return identities;
    QVScanStoreBindText(statement.get(), 1, standardized);
    while (statement.step() == SQLITE_ROW) {
        sqlite3_stmt *row = statement.get();
        identities[QVScanStoreColumnString(row, 0)] = {uint64_t(sqlite3_column_int64(row, 1)),
                                                       uint64_t(sqlite3_column_int64(row, 2)),
                                                       sqlite3_column_int64(row, 3)};
    }
    return identities;
}
