#include "engine/store/QVLargestFilesSearch.h"

#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStore.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "engine/store/QVSubtreeMembership.h"
#include "platform/QVASCIICase.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Rows without children, largest first, read from the size and parent
// indexes alone: the folders that fill the top of the size order are left
// out without reading their rows.
constexpr const char *leavesBySizeSQL =
    "SELECT id,size FROM items INDEXED BY items_size_idx WHERE size>0 AND NOT EXISTS "
    "(SELECT 1 FROM items c WHERE c.parent_id=items.id) ORDER BY size DESC";

// A counted file's row, or none.
constexpr const char *countedFileSQL =
    "SELECT parent_id,name FROM items WHERE id=? AND is_deleted=0 AND is_directory=0 AND is_virtual=0 "
    "AND is_aggregate=0";

constexpr const char *nodeSQL =
    "SELECT id,parent_id,name,path,size,is_directory,is_package,is_aggregate,is_volume_root,is_virtual,"
    "is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,modification_date FROM items WHERE id=?";

// Index entries looked at before the subtree query is the better choice
// for a node below the root. At the root every row is in the subtree, so
// the walk never looks at more rows than the subtree query would.
uint64_t entryBudget(uint64_t limit, bool atRoot)
{
    return atRoot ? UINT64_MAX : 20 * limit + 10000;
}

struct Found {
    int64_t id;
    int64_t size;
    std::string name;
};

} // namespace

std::optional<QVScanNodeList> QVLargestFilesSearch::run(QVScanStore &store, int64_t nodeID, uint64_t limit)
{
    std::lock_guard guard(store.lock());
    sqlite3 *database = store.database();
    QVSQLiteStatement leaves;
    QVSQLiteStatement file;
    QVSubtreeMembership membership(database, nodeID);
    if (!membership.ok() || !leaves.prepare(database, leavesBySizeSQL) || !file.prepare(database, countedFileSQL))
        return std::nullopt;

    // Every file larger than the limit-th one, and all of its size.
    const uint64_t budget = entryBudget(limit, nodeID == store.rootNodeID());
    std::vector<Found> found;
    uint64_t looked = 0;
    int rc;
    while ((rc = leaves.step()) == SQLITE_ROW) {
        const int64_t size = sqlite3_column_int64(leaves.get(), 1);
        if (found.size() >= limit && size < found.back().size)
            break;
        if (++looked > budget)
            return std::nullopt;
        const int64_t id = sqlite3_column_int64(leaves.get(), 0);
        file.resetAndClearBindings();
        file.bindInt64(1, id);
        const int fileRC = file.step();
        if (fileRC == SQLITE_ROW) {
            if (membership.contains(id, sqlite3_column_int64(file.get(), 0)))
                found.push_back({id, size, QVScanStoreColumnString(file.get(), 1)});
            if (!membership.ok())
                return std::nullopt;
        } else if (fileRC != SQLITE_DONE) {
            return std::nullopt;
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return std::nullopt;
    leaves.finalize();
    file.finalize();

    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.size != b.size ? a.size > b.size : QVLessIgnoringASCIICase(a.name, b.name);
    });
    if (found.size() > limit)
        found.resize(size_t(limit));

    QVSQLiteStatement row;
    if (!row.prepare(database, nodeSQL))
        return std::nullopt;
    QVScanNodeList nodes;
    nodes.reserve(found.size());
    const QVScanTreeRef tree = store.newTree();
    for (const Found &file : found) {
        row.resetAndClearBindings();
        row.bindInt64(1, file.id);
        if (row.step() != SQLITE_ROW)
            return std::nullopt;
        nodes.push_back(store.nodeFromStatement(row.get(), *tree));
    }
    return nodes;
}
