// Duplicate detection over a scan database: the groups of files that share
// size and stored SHA-256 digest (a reflink copy of another member left
// out), and the run that brings the digests up to date (QVDuplicateRun).

#include "engine/store/QVScanStore.h"

#include "engine/store/QVDuplicateRun.h"
#include "engine/store/QVDuplicateSnapshot.h"
#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "engine/store/QVStoredDigest.h"
#include "engine/store/QVSubtreeSQL.h"
#include "engine/store/QVSubtreeMembership.h"
#include "platform/QVPath.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// The files of one content are a group, whatever blocks each occupies: a
// group is its digest, and it is as large as its largest member. Ordered
// so that the rows of a group come together, larger groups first; the
// result is put in its presented order afterwards.
constexpr const char *duplicateGroupsSQL =
    "WITH RECURSIVE " QV_UNMARKED_SUBTREE_CTE ", groups(checksum,size) AS (SELECT i.checksum,MAX(i.size) FROM "
    "items i JOIN subtree s ON i.id=s.id WHERE i.is_deleted=0 AND i.checksum IS NOT NULL AND i.size>0 GROUP BY "
    "i.checksum HAVING COUNT(*)>1) SELECT i.id,i.parent_id,i.name,i.path,i.size,i.is_directory,i.is_package,"
    "i.is_aggregate,i.is_volume_root,i.is_virtual,i.is_apfs_clone,i.clone_allocation_elsewhere,"
    "i.clone_shared_size,i.modification_date,hex(i.checksum) FROM items i JOIN subtree s ON i.id=s.id JOIN "
    "groups g ON g.checksum=i.checksum WHERE i.is_deleted=0 AND i.checksum IS NOT NULL AND i.size>0 "
    "ORDER BY g.size DESC,i.checksum,i.path COLLATE NOCASE";

// At the root every row that is not marked, and whose folders are not,
// is in the subtree: the groups come straight from the digest index.
constexpr const char *duplicateGroupsAtRootSQL =
    "WITH groups(checksum,size) AS (SELECT checksum,MAX(size) FROM items WHERE is_deleted=0 AND checksum IS NOT "
    "NULL AND size>0 GROUP BY checksum HAVING COUNT(*)>1) SELECT i.id,i.parent_id,i.name,i.path,i.size,"
    "i.is_directory,i.is_package,i.is_aggregate,i.is_volume_root,i.is_virtual,i.is_apfs_clone,"
    "i.clone_allocation_elsewhere,i.clone_shared_size,i.modification_date,hex(i.checksum) FROM items i JOIN "
    "groups g ON g.checksum=i.checksum WHERE i.is_deleted=0 AND i.checksum IS NOT NULL AND i.size>0 "
    "ORDER BY g.size DESC,i.checksum,i.path COLLATE NOCASE";

// The digest of a row with what was stored beside it; %s stands for the
// identity columns, or NULLs in a file that lacks them.
constexpr const char *storedDigestSQL =
    "SELECT checksum,checksum_size,checksum_modification_date,%s FROM items WHERE id=?1 AND checksum IS NOT NULL";

} // namespace

QVScanNodeList QVScanStore::duplicateSnapshotUnderNode(const QVScanNodePtr &node, QVDuplicateGroups *groupsByPath,
                                                       bool *cut)
{
    const QVScanTreeRef answer = newTree();
    QVDuplicateSnapshot snapshot;
    {
        std::lock_guard guard(lock_);
        if ((lastReadError_ = parentLoopError(QStringLiteral("Read duplicate groups"))))
            return {};
        sqlite3 *database = database_.load();
        const int64_t nodeID = node ? node->databaseNodeID() : 0;
        const bool atRoot = nodeID != 0 && nodeID == rootNodeID();
        QVSubtreeMembership membership(database, nodeID);
        QVSQLiteStatement statement;
        if (membership.ok() && statement.prepare(database, atRoot ? duplicateGroupsAtRootSQL : duplicateGroupsSQL)) {
            if (!atRoot)
                statement.bindInt64(1, nodeID);
            int rc;
            while ((rc = statement.step()) == SQLITE_ROW) {
                // A row below a marked folder whose own mark is missing.
                if (atRoot && !membership.contains(sqlite3_column_int64(statement.get(), 0),
                                                   sqlite3_column_int64(statement.get(), 1))) {
                    if (!membership.ok()) {
                        rc = SQLITE_ERROR;
                        break;
                    }
                    continue;
                }
                if (!snapshot.offer(nodeFromStatement(statement.get(), *answer),
                                    QVScanStoreColumnString(statement.get(), 14)))
                    break;
            }
            if (rc != SQLITE_DONE && rc != SQLITE_ROW)
                lastReadError_ = QVScanStoreError(database, QStringLiteral("Read duplicate groups"));
        } else {
            lastReadError_ = QVScanStoreError(database, QStringLiteral("Prepare duplicate groups query"));
        }
    }
    return snapshot.finish(groupsByPath, cut);
}

QVScanNodeList QVScanStore::duplicateFilesUnderNode(const QVScanNodePtr &node, QVDuplicateGroups *groupsByPath,
                                                    const QVDuplicateProgress &progress, QVError *error, bool *cut,
                                                    const QVCancellationFlag *cancelled)
{
    {
        std::lock_guard guard(lock_);
        if ((lastReadError_ = parentLoopError(QStringLiteral("Find duplicate candidates")))) {
            QVSetError(error, *lastReadError_);
            return {};
        }
    }
    QVDuplicateRun run(*this, node);
    return run.run(groupsByPath, progress, error, cut, cancelled);
}

QVScanNodeList QVScanStore::duplicateFilesUnderNode(const QVScanNodePtr &node, QVDuplicateGroups *groupsByPath,
                                                    QVError *error)
{
    return duplicateFilesUnderNode(node, groupsByPath, QVDuplicateProgress(), error);
}

std::unordered_map<int64_t, QVStoredDigest> QVScanStore::storedDigestsOfNodes(const QVScanNodeList &nodes,
                                                                             QVError *error)
{
    std::unordered_map<int64_t, QVStoredDigest> digests;
    std::lock_guard guard(lock_);
    sqlite3 *database = database_.load();
    const std::string sql = QVSelectingDigestIdentity(storedDigestSQL, QVDigestIdentityColumnsExist(database));
    QVSQLiteStatement statement;
    if (!statement.prepare(database, sql)) {
        QVSetError(error, QVScanStoreError(database, QStringLiteral("Read file digests")));
        return digests;
    }
    for (const QVScanNodePtr &node : nodes) {
        if (!node || node->databaseNodeID() <= 0)
            continue;
        statement.resetAndClearBindings();
        statement.bindInt64(1, node->databaseNodeID());
        const int rc = statement.step();
        if (rc == SQLITE_DONE)
            continue;
        if (rc != SQLITE_ROW) {
            QVSetError(error, QVScanStoreError(database, QStringLiteral("Read file digests")));
            return digests;
        }
        QVStoredDigest stored;
        if (sqlite3_column_bytes(statement.get(), 0) != int(stored.digest.size()))
            continue;
        std::memcpy(stored.digest.data(), sqlite3_column_blob(statement.get(), 0), stored.digest.size());
        stored.allocatedSize = sqlite3_column_int64(statement.get(), 1);
        stored.modificationDate = sqlite3_column_double(statement.get(), 2);
        QVReadDigestIdentity(statement.get(), 3, stored);
        digests.emplace(node->databaseNodeID(), stored);
    }
    QVSetError(error, QVError());
    return digests;
}
