// The names a walk met of its files with several links, as the scan
// database keeps them beside the rows (see QVHardLinkNames).

#include "engine/store/QVScanStore.h"

#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVPath.h"

#include <sqlite3.h>

namespace {

constexpr const char *namesSQL =
    "SELECT path FROM hard_link_names WHERE file=(SELECT file FROM hard_link_names WHERE path=?1 LIMIT 1) "
    "ORDER BY rowid";

} // namespace

std::optional<std::vector<std::string>> QVScanStore::hardLinkNamesOf(const std::string &path)
{
    std::lock_guard guard(lock_);
    sqlite3 *database = database_.load();
    if (!database)
        return std::nullopt;
    // A scan saved without the table fails to prepare: it cannot tell.
    QVSQLiteStatement names;
    if (!names.prepare(database, namesSQL))
        return std::nullopt;
    QVScanStoreBindText(names.get(), 1, QVStandardizePath(path));
    std::vector<std::string> found;
    int rc = SQLITE_ROW;
    while ((rc = names.step()) == SQLITE_ROW)
        found.push_back(QVScanStoreColumnString(names.get(), 0));
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return found;
}
