// What the walk saw of items and of the folders on the way to them: the
// identities the writer stored with their rows.

#include "engine/store/QVScanStore.h"

#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVPath.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// The item's row (as nodeAtPath() picks it) and every row above it; UNION
// ends the climb should the parent links of a damaged file form a loop.
constexpr const char *identitiesAlongPathSQL =
    "WITH RECURSIVE chain(id) AS (SELECT id FROM (SELECT id FROM items WHERE path=?1 AND is_deleted=0 "
    "AND is_aggregate=0 AND is_virtual=0 ORDER BY id LIMIT 1) UNION SELECT i.parent_id FROM items i "
    "JOIN chain c ON i.id=c.id WHERE i.parent_id IS NOT NULL) "
    "SELECT i.path,i.device,i.inode,i.birth_time FROM items i JOIN chain c ON i.id=c.id "
    "WHERE i.is_aggregate=0 AND i.device IS NOT NULL AND i.inode IS NOT NULL";

// Paths looked up in one read transaction: the file is locked once for
// them, and other threads wait for the store no longer than that.
constexpr size_t pathsPerTransaction = 256;

} // namespace

std::map<std::string, QVFileIdentity> QVScanStore::scannedIdentitiesAlongPaths(const std::vector<std::string> &paths)
{
    std::map<std::string, QVFileIdentity> identities;
    for (size_t start = 0; start < paths.size(); start += pathsPerTransaction) {
        std::lock_guard guard(lock_);
        sqlite3 *database = database_.load();
        QVSQLiteStatement statement;
        // A file written before identities were kept has no such columns.
        if (!statement.prepare(database, identitiesAlongPathSQL))
            return identities;
        const bool inTransaction = QVScanStoreExec(database, "BEGIN", nullptr);
        for (size_t index = start; index < std::min(paths.size(), start + pathsPerTransaction); ++index) {
            if (paths[index].empty())
                continue;
            QVScanStoreBindText(statement.get(), 1, QVStandardizePath(paths[index]));
            while (statement.step() == SQLITE_ROW) {
                sqlite3_stmt *row = statement.get();
                identities[QVScanStoreColumnString(row, 0)] = {uint64_t(sqlite3_column_int64(row, 1)),
                                                               uint64_t(sqlite3_column_int64(row, 2)),
                                                               sqlite3_column_int64(row, 3)};
            }
            statement.resetAndClearBindings();
        }
        statement.finalize();
        if (inTransaction)
            QVScanStoreExec(database, "COMMIT", nullptr);
    }
    return identities;
}
