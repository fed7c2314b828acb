// Whole-subtree questions of a scan database: all items, the largest
// files, name search (through QVFileNameIndex), cleanup candidates, the file-type breakdown, files by
// extension and the stream of every item. Each is one statement that
// follows parent_id down from the node asked about inside SQLite.

#include "engine/store/QVScanStore.h"

#include "engine/store/QVCleanupKind.h"
#include "engine/store/QVFileNameIndex.h"
#include "engine/store/QVLargestFilesSearch.h"
#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "engine/store/QVSubtreeMembership.h"
#include "engine/store/QVSubtreeRowWalk.h"
#include "engine/store/QVSubtreeSQL.h"
#include "platform/QVClock.h"
#include "platform/QVPath.h"
#include "platform/QVWellKnownNames.h"

#include <sqlite3.h>

#include <map>


namespace {

// The node's own row, whatever its mark, and every unmarked row reached
// from it through unmarked rows.
#define QV_SUBTREE_PREFIX "WITH RECURSIVE " QV_UNMARKED_SUBTREE_CTE

// Selects the same fourteen node columns, in the same order, as nodeByIDSQL, cleanupCandidatesSQL
// and nodesWithIDsSQL, so one row reader can build a node from any of them. The trailing space
// lets a WHERE clause follow directly.
#define QV_SUBTREE_NODES                                                                                    \
    QV_SUBTREE_PREFIX " SELECT i.id,i.parent_id,i.name,i.path,i.size,i.is_directory,i.is_package,"          \
                      "i.is_aggregate,i.is_volume_root,i.is_virtual,i.is_apfs_clone,"                       \
                      "i.clone_allocation_elsewhere,i.clone_shared_size,i.modification_date "               \
                      "FROM items i JOIN subtree s ON i.id=s.id "

// A counted file is a live, non-directory, non-virtual, non-aggregate row with a positive size, so
// zero-byte files never appear in these results.
#define QV_COUNTED_FILES                                                                                    \
    "WHERE i.is_deleted=0 AND i.is_directory=0 AND i.is_virtual=0 AND i.is_aggregate=0 AND i.size>0"

// Rows of equal size are ordered by name, ignoring case.
#define QV_BY_SIZE_THEN_NAME " ORDER BY i.size DESC,i.name COLLATE NOCASE"

// Keeps directories as well as files and orders shorter paths first, then by path ignoring case.
constexpr const char *allNodesSQL = QV_SUBTREE_NODES "WHERE i.is_deleted=0 ORDER BY length(i.path),i.path COLLATE NOCASE";

// Has no LIMIT: every counted file in the subtree is returned.
constexpr const char *allFilesSQL = QV_SUBTREE_NODES QV_COUNTED_FILES QV_BY_SIZE_THEN_NAME;

// The LIMIT placeholder is the statement's last parameter, after the node id the subtree CTE
// reads.
constexpr const char *largestFilesSQL = QV_SUBTREE_NODES QV_COUNTED_FILES QV_BY_SIZE_THEN_NAME " LIMIT ?";

// Every candidate of the whole table (QVIsCleanupCandidate), through the
// cleanup index; the rows outside the subtree are left out afterwards.
// Candidates are few, so this beats following every folder down from the
// node.
const std::string cleanupCandidatesSQL =
    "SELECT id,parent_id,name,path,size,is_directory,is_package,is_aggregate,is_volume_root,is_virtual,"
    "is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,modification_date FROM items "
    "INDEXED BY items_cleanup_idx WHERE is_deleted=0 AND cleanup_kind IS NOT NULL AND is_virtual=0 "
    "AND is_aggregate=0 AND size>0 AND (cleanup_kind='"
    + std::string(QVCleanupDesktopMetadataKind) + "' OR (size>=" + std::to_string(QVCleanupCandidateMinimumSize)
    + " AND modification_date IS NOT NULL AND modification_date<?)) ORDER BY size DESC,path COLLATE NOCASE";

// Covers the node's own row and its directories too. SQL MAX skips NULL dates and yields NULL when
// no row has one.
constexpr const char *newestModificationDateSQL =
    QV_SUBTREE_PREFIX " SELECT MAX(i.modification_date) FROM items i JOIN subtree s ON i.id=s.id WHERE i.is_deleted=0";

// Fetches one row per id. A deleted or absent id steps straight to SQLITE_DONE, so nodesWithIDs
// skips it without an error.
constexpr const char *nodeByIDSQL =
    "SELECT id,parent_id,name,path,size,is_directory,is_package,is_aggregate,is_volume_root,is_virtual,"
    "is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,modification_date FROM items WHERE id=? AND is_deleted=0";


// A missing extension is grouped as the empty string, and lower() puts "JPG" and "jpg" into one
// group. There is no ORDER BY, so groups come back in whatever order SQLite produces.
constexpr const char *extensionSummarySQL =
    QV_SUBTREE_PREFIX " SELECT lower(COALESCE(i.extension,'')),SUM(i.size),COUNT(*) FROM items i "
                      "JOIN subtree s ON i.id=s.id " QV_COUNTED_FILES " GROUP BY lower(COALESCE(i.extension,''))";

// The ids come as one JSON array bound to ?1.
constexpr const char *nodesWithIDsSQL =
    "SELECT i.id,i.parent_id,i.name,i.path,i.size,i.is_directory,i.is_package,i.is_aggregate,i.is_volume_root,"
    "i.is_virtual,i.is_apfs_clone,i.clone_allocation_elsewhere,i.clone_shared_size,i.modification_date "
    "FROM items i WHERE i.id IN (SELECT value FROM json_each(?1)) AND i.is_deleted=0";

#undef QV_BY_SIZE_THEN_NAME
#undef QV_COUNTED_FILES
#undef QV_SUBTREE_NODES
#undef QV_SUBTREE_PREFIX

// Rows the stream reads per hold of the store's lock.
constexpr int streamRunLength = 64;
// The most rows stepped over while holding the store's lock, also when
// they are left out (a marked folder's contents).
constexpr int streamStepLimit = 1024;

// Every row from the streamed node's on, in row order (see
// QVSubtreeRowWalk); the mark comes after the node's columns.
const std::string streamSQL =
    std::string("SELECT ") + QVScanStoreNodeColumns + ",is_deleted FROM items WHERE id>=?1 ORDER BY id";
// Must equal the number of columns in QVScanStoreNodeColumns, because streamSQL appends is_deleted
// directly after them.
constexpr int streamMarkColumn = 14;

// The columns a subtree summary counts, in row order from its top row on.
constexpr const char *summarySQL =
    "SELECT id,parent_id,is_deleted,is_directory,is_aggregate,is_virtual,is_apfs_clone,size,"
    "lower(COALESCE(extension,'')) FROM items WHERE id>=?1 ORDER BY id";
// Rows a summary steps through per hold of the store's lock.
constexpr int summaryRunLength = 4096;

// A parent column: none for a top row.
std::optional<int64_t> columnParent(sqlite3_stmt *row, int column)
{
    // A NULL parent marks a top row; returning nullopt keeps that apart from a real parent id.
    if (sqlite3_column_type(row, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(row, column);
}

// A null node gives row id 0. subtreeNodesForSQL skips the parent-loop check for it.
int64_t rowIDOf(const QVScanNodePtr &node)
{
    return node ? node->databaseNodeID() : 0;
}

// The extension filter of the files-by-extension query: the inclusion list
// when it has elements, else the exclusion list.
struct ExtensionFilter {
    // Points into the caller's vector without owning it, so the vector must outlive the filter.
    const std::vector<std::string> *list = nullptr;
    bool including = false;

    // Emits one placeholder per list element, for example " AND lower(COALESCE(i.extension,'')) IN
    // (?,?,?)" for three elements. An absent or empty list adds no condition.
    std::string clause() const
    {
        if (!list || list->empty())
            return {};
        std::string text = including ? " AND lower(COALESCE(i.extension,'')) IN (?"
                                     : " AND lower(COALESCE(i.extension,'')) NOT IN (?";
        // The first placeholder is already in the prefix, so the loop starts at the second
        // element.
        for (size_t i = 1; i < list->size(); ++i)
            text += ",?";
        return text + ")";
    }
};

// The text is rebuilt on each call because the placeholder count follows the list size; only the
// fixed head is built once. Parameters run: node id, then the extensions, then the limit.
std::string filesByExtensionSQL(const ExtensionFilter &filter)
{
    static const std::string head =
        "WITH RECURSIVE " QV_UNMARKED_SUBTREE_CTE " SELECT i.id,i.parent_id,i.name,i.path,i.size,i.is_directory,"
        "i.is_package,i.is_aggregate,i.is_volume_root,i.is_virtual,i.is_apfs_clone,i.clone_allocation_elsewhere,"
        "i.clone_shared_size,i.modification_date FROM items i JOIN subtree s ON i.id=s.id WHERE i.is_deleted=0 "
        "AND i.is_directory=0 AND i.is_virtual=0 AND i.is_aggregate=0 AND i.size>0";
    // LIMIT comes last, matching the bind order used in filesUnderNodeMatchingExtensions.
    return head + filter.clause() + " ORDER BY i.size DESC,i.name COLLATE NOCASE LIMIT ?";
}

} // namespace

// The shared runner for a subtree question: nothing, with the damage in
// lastReadError(), for a file whose parent links form a loop.
QVScanNodeList QVScanStore::subtreeNodesForSQL(std::string_view sql, const QVScanNodePtr &node,
                                               std::optional<std::string_view> text, uint64_t limit, QVError *error)
{
    // The error is taken under the lock the read held, so that no other
    // thread's read replaces it meanwhile.
    std::lock_guard guard(lock_);
    // The assignment sits inside the condition, so for a positive id it also clears an older
    // lastReadError_ when no loop is found. A null node skips the check entirely.
    if (rowIDOf(node) > 0 && (lastReadError_ = parentLoopError(QStringLiteral("Read scan items")))) {
        QVSetError(error, *lastReadError_);
        return {};
    }
    // The lock is still held here, so lastReadError_ as left by nodesForSQL is what gets reported;
    // a missing error is reported as an empty QVError.
    QVScanNodeList nodes = nodesForSQL(sql, rowIDOf(node), text, limit);
    QVSetError(error, lastReadError_.value_or(QVError()));
    return nodes;
}

// There is no error out-parameter; a caller learns of a failure only through the store's last read
// error.
QVScanNodeList QVScanStore::allNodesUnderNode(const QVScanNodePtr &node)
{
    return subtreeNodesForSQL(allNodesSQL, node, std::nullopt, 0);
}

QVScanNodeList QVScanStore::allFilesUnderNode(const QVScanNodePtr &node, QVError *error)
{
    return subtreeNodesForSQL(allFilesSQL, node, std::nullopt, 0, error);
}

QVScanNodeList QVScanStore::largestFilesUnderNode(const QVScanNodePtr &node, uint64_t limit, QVError *error)
{
    std::lock_guard guard(lock_);
    // The loop check guards only the QVLargestFilesSearch path. A zero limit or a non-positive id
    // goes straight to the SQL statement below.
    if (limit != 0 && rowIDOf(node) > 0) {
        if ((lastReadError_ = parentLoopError(QStringLiteral("Read scan items")))) {
            QVSetError(error, *lastReadError_);
            return {};
        }
        // Runs with lock_ held. A result clears lastReadError_ and reports success. An empty
        // optional means the search gave no answer, and the SQL query below runs instead under the
        // same lock.
        if (std::optional<QVScanNodeList> found = QVLargestFilesSearch::run(*this, node->databaseNodeID(), limit)) {
            lastReadError_.reset();
            QVSetError(error, QVError());
            return std::move(*found);
        }
    }
    QVScanNodeList nodes = nodesForSQL(largestFilesSQL, rowIDOf(node), std::nullopt, limit);
    QVSetError(error, lastReadError_.value_or(QVError()));
    return nodes;
}

QVScanNodeList QVScanStore::filesUnderNodeMatchingName(const QVScanNodePtr &node, const QString &query,
                                                       uint64_t limit, QVError *error)
{
    // The error is cleared first, so an unusable pattern, a null node or a zero limit returns an
    // empty list with no error.
    QVSetError(error, QVError());
    const std::optional<QVWildcardPattern> pattern = QVWildcardPattern::forNameQuery(query);
    if (!pattern || !node || limit == 0)
        return {};
    {
        // The guard is scoped to the loop check alone. nodesWithIDs takes lock_ itself, so the
        // lock must be free before the index is used.
        std::lock_guard guard(lock_);
        if ((lastReadError_ = parentLoopError(QStringLiteral("Read scan items")))) {
            QVSetError(error, *lastReadError_);
            return {};
        }
    }
    QVError failure;
    // When build returns no index, nodes stays empty and failure keeps what build reported. When
    // it returns one, nodesWithIDs clears failure before its own reads.
    const std::shared_ptr<const QVFileNameIndex> index = QVFileNameIndex::build(*this, *node, nullptr, &failure);
    QVScanNodeList nodes;
    if (index)
        nodes = nodesWithIDs(index->matchingIDs(*pattern, size_t(limit)), &failure);
    // The lock is taken again only to record the outcome in lastReadError_.
    std::lock_guard guard(lock_);
    lastReadError_ = failure.isNull() ? std::nullopt : std::optional<QVError>(failure);
    QVSetError(error, failure);
    return nodes;
}

// One prepared statement is rebound for each id. Results follow the order of ids, with deleted or
// absent ids left out. The first step error stops the loop and returns the nodes read so far along
// with the error. This method leaves lastReadError_ untouched.
QVScanNodeList QVScanStore::nodesWithIDs(const std::vector<int64_t> &ids, QVError *error)
{
    // Every node returned is built into this one fresh tree.
    const QVScanTreeRef answer = newTree();
    QVSetError(error, QVError());
    QVScanNodeList nodes;
    if (ids.empty())
        return nodes;
    std::lock_guard guard(lock_);
    sqlite3 *database = database_.load();
    QVSQLiteStatement statement;
    if (!statement.prepare(database, nodeByIDSQL)) {
        QVSetError(error, QVScanStoreError(database, QStringLiteral("Prepare scan query")));
        return nodes;
    }
    nodes.reserve(ids.size());
    for (const int64_t id : ids) {
        // Resetting is needed before rebinding, because the previous step left the statement
        // finished or on a row.
        statement.resetAndClearBindings();
        statement.bindInt64(1, id);
        const int rc = statement.step();
        if (rc == SQLITE_ROW) {
            nodes.push_back(nodeFromStatement(statement.get(), *answer));
        } else if (rc != SQLITE_DONE) {
            QVSetError(error, QVScanStoreError(database, QStringLiteral("Read scan items")));
            return nodes;
        }
    }
    return nodes;
}

// A null node, a zero limit or a non-positive id returns nothing without an error. Candidates are
// read table-wide in size order, and those outside the subtree are skipped until limit nodes are
// kept. lastReadError_ is not touched.
QVScanNodeList QVScanStore::cleanupCandidatesUnderNode(const QVScanNodePtr &node, uint64_t limit, QVError *error)
{
    const QVScanTreeRef answer = newTree();
    QVSetError(error, QVError());
    QVScanNodeList nodes;
    if (!node || limit == 0 || node->databaseNodeID() <= 0)
        return nodes;
    std::lock_guard guard(lock_);
    if (std::optional<QVError> damage = parentLoopError(QStringLiteral("Read cleanup candidates"))) {
        QVSetError(error, *damage);
        return nodes;
    }
    sqlite3 *database = database_.load();
    QVSQLiteStatement statement;
    // Built while lock_ is held, on the same connection as the statement.
    QVSubtreeMembership membership(database, node->databaseNodeID());
    if (!membership.ok() || !statement.prepare(database, cleanupCandidatesSQL)) {
        QVSetError(error, QVScanStoreError(database, QStringLiteral("Prepare cleanup candidates query")));
        return nodes;
    }
    // The cutoff is the current time minus QVCleanupCandidateMinimumAge. At time 5000 with a
    // minimum age of 100, only modification dates below 4900 qualify by age.
    statement.bindDouble(1, QVSecondsSince1970() - QVCleanupCandidateMinimumAge);
    int rc = SQLITE_DONE;
    while (nodes.size() < limit && (rc = statement.step()) == SQLITE_ROW) {
        // contains gets the row's id and parent id. A false result is either "outside the subtree"
        // or a failed read, and membership.ok() tells them apart.
        if (!membership.contains(sqlite3_column_int64(statement.get(), 0), sqlite3_column_int64(statement.get(), 1))) {
            if (!membership.ok())
                break;
            continue;
        }
        nodes.push_back(nodeFromStatement(statement.get(), *answer));
    }
    // rc starts as SQLITE_DONE for the case where no step ran. SQLITE_ROW here means the loop
    // broke on a membership failure. Once limit nodes are kept, no error is reported.
    if (nodes.size() < limit && ((rc != SQLITE_DONE && rc != SQLITE_ROW) || !membership.ok()))
        QVSetError(error, QVScanStoreError(database, QStringLiteral("Read cleanup candidates")));
    return nodes;
}

std::optional<double> QVScanStore::newestModificationDateUnderNode(const QVScanNode &node, QVError *error)
{
    QVSetError(error, QVError());
    if (node.databaseNodeID() <= 0)
        return std::nullopt;
    const QString context = QStringLiteral("Read modification dates");
    std::lock_guard guard(lock_);
    if (std::optional<QVError> damage = parentLoopError(context)) {
        QVSetError(error, *damage);
        return std::nullopt;
    }
    sqlite3 *database = database_.load();
    QVSQLiteStatement statement;
    if (!statement.prepare(database, newestModificationDateSQL)) {
        QVSetError(error, QVScanStoreError(database, context));
        return std::nullopt;
    }
    statement.bindInt64(1, node.databaseNodeID());
    if (statement.step() != SQLITE_ROW) {
        QVSetError(error, QVScanStoreError(database, context));
        return std::nullopt;
    }
    if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(statement.get(), 0);
}

QVScanNodeList QVScanStore::filesUnderNodeMatchingExtensions(const QVScanNodePtr &node,
                                                             const std::vector<std::string> &included,
                                                             const std::vector<std::string> &excluded,
                                                             uint64_t limit, QVError *error)
{
    const QVScanTreeRef answer = newTree();
    QVScanNodeList nodes;
    if (!node || limit == 0)
        return nodes;
    // Includes win: a non-empty included list is used and excluded is ignored. When both are
    // empty, no extension condition is added.
    const ExtensionFilter filter{included.empty() ? &excluded : &included, !included.empty()};

    std::lock_guard guard(lock_);
    // Any loop damage is recorded here, and the prepare below is then skipped.
    lastReadError_ = parentLoopError(QStringLiteral("Read file-type files"));
    sqlite3 *database = database_.load();
    QVSQLiteStatement statement;
    if (!lastReadError_ && statement.prepare(database, filesByExtensionSQL(filter))) {
        // With two extensions, the node id binds to 1, the extensions to 2 and 3, and the limit to
        // 4.
        int parameter = 1;
        statement.bindInt64(parameter++, node->databaseNodeID());
        for (const std::string &extension : *filter.list)
            QVScanStoreBindText(statement.get(), parameter++, QVLowercaseBytes(extension));
        statement.bindInt64(parameter, int64_t(limit));
        int rc;
        while ((rc = statement.step()) == SQLITE_ROW)
            nodes.push_back(nodeFromStatement(statement.get(), *answer));
        if (rc != SQLITE_DONE)
            lastReadError_ = QVScanStoreError(database, QStringLiteral("Read file-type files"));
    } else if (!lastReadError_) {
        lastReadError_ = QVScanStoreError(database, QStringLiteral("Prepare file-type files query"));
    }
    QVSetError(error, lastReadError_.value_or(QVError()));
    return nodes;
}

// A null node returns an empty list and leaves error unset. Each row holds a lowercased extension,
// its byte total and its file count.
std::vector<QVFileExtensionSummary> QVScanStore::fileExtensionSummaryUnderNode(const QVScanNodePtr &node,
                                                                              QVError *error)
{
    std::vector<QVFileExtensionSummary> rows;
    if (!node)
        return rows;
    std::lock_guard guard(lock_);
    lastReadError_ = parentLoopError(QStringLiteral("Summarize file types"));
    sqlite3 *database = database_.load();
    QVSQLiteStatement statement;
    if (!lastReadError_ && statement.prepare(database, extensionSummarySQL)) {
        statement.bindInt64(1, node->databaseNodeID());
        int rc;
        while ((rc = statement.step()) == SQLITE_ROW) {
            rows.push_back({QVScanStoreColumnString(statement.get(), 0),
                            uint64_t(sqlite3_column_int64(statement.get(), 1)),
                            uint64_t(sqlite3_column_int64(statement.get(), 2))});
        }
        if (rc != SQLITE_DONE)
            lastReadError_ = QVScanStoreError(database, QStringLiteral("Summarize file types"));
    } else if (!lastReadError_) {
        lastReadError_ = QVScanStoreError(database, QStringLiteral("Prepare file-type summary"));
    }
    QVSetError(error, lastReadError_.value_or(QVError()));
    return rows;
}

// The statement stays open for the whole stream, but the store's lock is
// held only while a short run of rows is read: the block must be free to
// wait for a node another thread is loading, and that loader waits for the
// store's lock. The rows come in row order from the node's on, followed
// by a QVSubtreeRowWalk.
bool QVScanStore::enumerateNodesUnderNode(const QVScanNodePtr &node, const NodeBlock &block, QVError *error)
{
    // Every streamed node is built into this one tree.
    const QVScanTreeRef answer = newTree();
    // Nothing to stream counts as a complete stream.
    if (!node || !block)
        return true;
    const QString context = QStringLiteral("Stream scan items");
    QVSQLiteStatement statement;
    std::optional<QVError> failure;
    bool readAll = false;
    {
        std::lock_guard guard(lock_);
        failure = parentLoopError(context);
        if (!failure && statement.prepare(database_.load(), streamSQL))
            statement.bindInt64(1, node->databaseNodeID());
        else if (!failure)
            failure = QVScanStoreError(database_.load(), context);
    }

    // The walk starts at the node's id, matching streamSQL's id>=?1 start.
    QVSubtreeRowWalk walk(node->databaseNodeID());
    // Reads the current row into `run` when the subtree queries would see
    // it; false past the subtree (or at a loop, with `failure` set).
    const auto takeRow = [&](QVScanNodeList &run) {
        sqlite3_stmt *row = statement.get();
        switch (walk.next(sqlite3_column_int64(row, 0), columnParent(row, 1),
                          sqlite3_column_int64(row, streamMarkColumn) != 0)) {
        case QVSubtreeRowWalk::Row::Visible:
            run.push_back(nodeFromStatement(row, *answer));
            return true;
        // A hidden row is consumed but never handed to the block. It still counts toward
        // streamStepLimit.
        case QVSubtreeRowWalk::Row::Hidden:
            return true;
        case QVSubtreeRowWalk::Row::Loop:
            failure = QVScanStoreLoopError(context);
            return false;
        // The first row beyond the subtree ends the stream as fully read.
        case QVSubtreeRowWalk::Row::Past:
            break;
        }
        return false;
    };

    QVError slot;
    bool stoppedByBlock = false;
    QVScanNodeList run;
    while (statement && !failure && !readAll && !stoppedByBlock) {
        run.clear();
        {
            std::lock_guard guard(lock_);
            int rc = SQLITE_ROW;
            int steps = 0;
            // A hold ends after 64 visible rows or 1024 steps, whichever comes first. A marked
            // folder with 5000 hidden rows is therefore crossed in five holds rather than one.
            while (int(run.size()) < streamRunLength && steps++ < streamStepLimit
                   && (rc = statement.step()) == SQLITE_ROW) {
                // A false result means either past the subtree, which makes readAll true, or a
                // loop, where failure is already set and readAll stays false.
                if (!takeRow(run)) {
                    readAll = !failure;
                    break;
                }
            }
            // If the hold ended on a limit, rc is still SQLITE_ROW and the outer loop continues
            // reading.
            if (rc == SQLITE_DONE)
                readAll = true;
            else if (rc != SQLITE_ROW)
                failure = QVScanStoreError(database_.load(), context);
        }
        // The block runs without lock_ held. slot is its shared error output across all calls.
        for (const QVScanNodePtr &item : run) {
            if (!block(item, &slot)) {
                stoppedByBlock = true;
                break;
            }
        }
    }
    run.clear();

    // True only when the subtree was read to its end, the block never refused and no read failed.
    const bool result = readAll && !stoppedByBlock && !failure;
    std::optional<QVError> outcome;
    // An error the block set takes precedence over a read failure.
    if (!slot.isNull())
        outcome = slot;
    else if (failure)
        outcome = failure;
    // Finalizing, recording lastReadError_ and reporting happen under the lock, on the connection
    // the other queries share.
    std::lock_guard guard(lock_);
    statement.finalize();
    lastReadError_ = outcome;
    QVSetError(error, outcome.value_or(QVError()));
    return result;
}

// This uses the same chunked scheme as the stream, but the visitor is called while lock_ is held
// and sees the raw summarySQL row. It returns the loop or read error, or nullopt when the whole
// subtree was visited.
std::optional<QVError> QVScanStore::visitSubtreeRows(const QVScanNodePtr &node, const QString &context,
                                                     const std::function<void(sqlite3_stmt *row)> &visit)
{
    QVSQLiteStatement statement;
    {
        std::lock_guard guard(lock_);
        if (std::optional<QVError> damage = parentLoopError(context))
            return damage;
        if (!statement.prepare(database_.load(), summarySQL))
            return QVScanStoreError(database_.load(), context);
        statement.bindInt64(1, node->databaseNodeID());
    }
    QVSubtreeRowWalk walk(node->databaseNodeID());
    std::optional<QVError> failure;
    for (bool more = true; more && !failure;) {
        std::lock_guard guard(lock_);
        // Each hold of the lock covers up to 4096 steps, counting hidden rows as well.
        for (int steps = 0; more && steps < summaryRunLength; ++steps) {
            const int rc = statement.step();
            if (rc != SQLITE_ROW) {
                if (rc != SQLITE_DONE)
                    failure = QVScanStoreError(database_.load(), context);
                more = false;
                break;
            }
            sqlite3_stmt *row = statement.get();
            const QVSubtreeRowWalk::Row verdict =
                walk.next(sqlite3_column_int64(row, 0), columnParent(row, 1), sqlite3_column_int64(row, 2) != 0);
            if (verdict == QVSubtreeRowWalk::Row::Loop)
                failure = QVScanStoreLoopError(context);
            // A loop ends the walk with failure set; passing the subtree's last row ends it
            // cleanly.
            if (verdict == QVSubtreeRowWalk::Row::Past || verdict == QVSubtreeRowWalk::Row::Loop) {
                more = false;
                break;
            }
            if (verdict == QVSubtreeRowWalk::Row::Visible)
                visit(row);
        }
    }
    std::lock_guard guard(lock_);
    statement.finalize();
    return failure;
}

std::optional<QVScanStore::SubtreeSummary> QVScanStore::subtreeSummaryUnderNode(const QVScanNodePtr &node,
                                                                               QVError *error)
{
    SubtreeSummary summary;
    // A null node gives an empty summary rather than nullopt, and error is left unset.
    if (!node)
        return summary;
    std::map<std::string, QVFileExtensionSummary> byExtension;
    const std::optional<QVError> failure =
        visitSubtreeRows(node, QStringLiteral("Summarize scan items"), [&](sqlite3_stmt *row) {
            const bool directory = sqlite3_column_int64(row, 3) != 0;
            const bool aggregate = sqlite3_column_int64(row, 4) != 0;
            const bool virtualNode = sqlite3_column_int64(row, 5) != 0;
            const int64_t size = sqlite3_column_int64(row, 7);
            // Virtual rows and rows of size zero or less are ignored entirely, folders included.
            if (virtualNode || size <= 0)
                return;
            if (directory) {
                // Aggregate directories are skipped; every other directory adds one folder.
                summary.folderCount += aggregate ? 0 : 1;
                return;
            }
            // Clones are counted before the aggregate check, so an aggregate file row with the
            // clone flag still adds to cloneCount.
            if (sqlite3_column_int64(row, 6) != 0)
                ++summary.cloneCount;
            if (aggregate)
                return;
            std::string extension = QVScanStoreColumnString(row, 8);
            // Keys are lowercased extensions, so the later loop emits entries in sorted key order.
            // Two "jpg" files of 100 and 200 bytes give one entry of 300 bytes and a count of 2.
            QVFileExtensionSummary &entry = byExtension[extension];
            // The extension is stored once, when the entry is first created.
            if (entry.count == 0)
                entry.extension = std::move(extension);
            entry.bytes += uint64_t(size);
            ++entry.count;
        });
    if (failure) {
        QVSetError(error, *failure);
        return std::nullopt;
    }
    for (auto &[extension, entry] : byExtension)
        summary.extensions.push_back(std::move(entry));
    QVSetError(error, QVError());
    return summary;
}

// The block runs with lock_ held. It receives each counted file's id, size and lowercased
// extension; a read or loop failure sets error and returns false.
bool QVScanStore::enumerateCountedFilesUnderNode(const QVScanNodePtr &node, const CountedFileBlock &block,
                                                 QVError *error)
{
    if (!node || !block)
        return true;
    const std::optional<QVError> failure =
        visitSubtreeRows(node, QStringLiteral("Read file-type sizes"), [&](sqlite3_stmt *row) {
            const int64_t size = sqlite3_column_int64(row, 7);
            // This is the counted-file test of QV_COUNTED_FILES on columns is_directory,
            // is_aggregate and is_virtual plus size; deleted rows are already hidden by the walk.
            const bool counted = sqlite3_column_int64(row, 3) == 0 && sqlite3_column_int64(row, 4) == 0
                                 && sqlite3_column_int64(row, 5) == 0 && size > 0;
            if (!counted)
                return;
            // The text is read before its byte count, in the order SQLite requires. The view is
            // valid only during this call, until the statement steps again.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, 8));
            block(sqlite3_column_int64(row, 0), uint64_t(size),
                  std::string_view(text ? text : "", size_t(sqlite3_column_bytes(row, 8))));
        });
    QVSetError(error, failure.value_or(QVError()));
    return !failure;
}

// Ids are joined into a JSON array for json_each, so {3,7,12} becomes "[3,7,12]" and an empty list
// becomes "[]", which matches no rows. The array is bound as text, with -1 passed in place of a
// row id.
QVScanNodeList QVScanStore::nodesWithIDs(const std::vector<int64_t> &ids)
{
    std::string list = "[";
    for (const int64_t id : ids) {
        // A length above 1 means an id already follows "[", so a comma separates the next one.
        if (list.size() > 1)
            list += ',';
        list += std::to_string(id);
    }
    list += ']';
    return nodesForSQL(nodesWithIDsSQL, -1, list, 0);
}
