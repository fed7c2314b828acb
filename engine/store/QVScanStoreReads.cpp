// Reading nodes from an open scan database: rows to nodes, the shared
// statement runner, the root, children and lookups by path.

#include "engine/store/QVScanStore.h"

#include "engine/store/QVParentLoopCheck.h"
#include "engine/store/QVParentLoopCheckTask.h"
#include "engine/store/QVReaderConnections.h"
#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVDispatch.h"
#include "platform/QVParallelFor.h"
#include "platform/QVPath.h"

#include <QCoreApplication>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<uint64_t> mainThreadReadCount{0};

// Counts a read that runs on the main thread (see mainThreadReads()).
void noteRead()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        mainThreadReadCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

uint64_t QVScanStore::mainThreadReads()
{
    return mainThreadReadCount.load(std::memory_order_relaxed);
}

namespace {

constexpr const char *rootNodeSQL =
    "SELECT id,parent_id,name,path,size,is_directory,is_package,is_aggregate,is_volume_root,is_virtual,"
    "is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,modification_date FROM items "
    "WHERE id=? AND is_deleted=0";

constexpr const char *nodeAtPathSQL =
    "SELECT id,parent_id,name,path,size,is_directory,is_package,is_aggregate,is_volume_root,is_virtual,"
    "is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,modification_date FROM items "
    "WHERE path=? AND is_deleted=0 AND is_aggregate=0 AND is_virtual=0 ORDER BY id LIMIT 1";

constexpr const char *childrenSQL =
    "SELECT id,parent_id,name,path,size,is_directory,is_package,is_aggregate,is_volume_root,is_virtual,"
    "is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,modification_date FROM items "
    "WHERE parent_id=? AND is_deleted=0 ORDER BY is_virtual,is_aggregate,size DESC,name COLLATE NOCASE";

// Both find the children through the parent index; the sizes are summed
// here, so that the sum can stop as soon as it tells enough.
constexpr const char *largestChildSQL = "SELECT max(size) FROM items WHERE parent_id=? AND is_deleted=0";
constexpr const char *childSizesSQL = "SELECT size FROM items WHERE parent_id=? AND is_deleted=0";
// Whether a folder has at least ?2 rows, and its first and last row ids:
// from the parent index alone. Then its largest child within a range of
// those ids.
constexpr const char *childRowsSQL =
    "SELECT (SELECT count(*) FROM (SELECT 1 FROM items WHERE parent_id=?1 LIMIT ?2)),"
    "(SELECT id FROM items WHERE parent_id=?1 ORDER BY id LIMIT 1),"
    "(SELECT id FROM items WHERE parent_id=?1 ORDER BY id DESC LIMIT 1)";
constexpr const char *largestChildAmongSQL =
    "SELECT max(size) FROM items WHERE parent_id=? AND is_deleted=0 AND id BETWEEN ? AND ?";
// Folders of at least this many rows have their largest child read in
// parts side by side.
constexpr int64_t wideFolderRows = 16384;

constexpr const char *scanIssuesSQL = "SELECT path,message FROM scan_issues ORDER BY id LIMIT 500";

bool columnFlag(sqlite3_stmt *row, int column)
{
    return sqlite3_column_int64(row, column) != 0;
}

uint64_t columnUnsigned(sqlite3_stmt *row, int column)
{
    return uint64_t(sqlite3_column_int64(row, column));
}

// Deletion marks move sizes between rows without clamping, so that undoing
// them restores every size exactly; a size that inconsistent data drove
// below 0 is shown as 0.
uint64_t columnSize(sqlite3_stmt *row, int column)
{
    return uint64_t(std::max<sqlite3_int64>(0, sqlite3_column_int64(row, column)));
}

} // namespace

QVScanTreeRef QVScanStore::newTree()
{
    QVScanTreeRef tree(QVScanTree::make());
    tree->setSource(QVScanTree::Source::Database);
    tree->setStore(shared_from_this());
    return tree;
}

QVScanNodePtr QVScanStore::nodeFromStatement(sqlite3_stmt *row, QVScanTree &tree)
{
    return nodeFromRow(row, -1, tree);
}

QVScanNodePtr QVScanStore::nodeFromRow(sqlite3_stmt *row, int64_t chainStart, QVScanTree &tree)
{
    const int64_t id = sqlite3_column_int64(row, 0);
    const bool directory = columnFlag(row, 5);
    QVScanNodePtr node = QVScanNode::create(tree, QVScanStoreColumnString(row, 3), directory);
    node->setDatabaseNodeID(id);
    node->setName(QVScanStoreColumnString(row, 2));
    node->setSize(columnSize(row, 4));
    node->setPackage(columnFlag(row, 6));
    node->setAggregate(columnFlag(row, 7));
    node->setVolumeRoot(columnFlag(row, 8));
    node->setVirtualNode(columnFlag(row, 9));
    node->setAPFSClone(columnFlag(row, 10));
    node->setCloneAllocationElsewhere(columnFlag(row, 11));
    node->setCloneSharedSize(columnUnsigned(row, 12));
    if (sqlite3_column_type(row, 13) != SQLITE_NULL)
        node->setModificationDate(sqlite3_column_double(row, 13));
    if (directory)
        installChildrenLoader(node, chainStart < 0 ? id : chainStart);
    return node;
}

// The loader holds the store, as the node's tree does. It points at its
// node without holding it: the node's tree owns the loader, and the node
// only runs it from its own children().
void QVScanStore::installChildrenLoader(const QVScanNodePtr &node, int64_t chainStart)
{
    node->setFallibleChildrenLoader(
        [store = shared_from_this(), target = node.get(), chainStart](QVError *error) -> std::optional<QVScanNodeList> {
            std::optional<QVError> failure;
            QVScanNodeList children = store->childrenOfNode(target, chainStart, &failure);
            if (failure) {
                QVSetError(error, *failure);
                return std::nullopt;
            }
            return children;
        });
}

QVScanNodeList QVScanStore::nodesForSQL(std::string_view sql, int64_t nodeID,
                                        std::optional<std::string_view> text, uint64_t limit)
{
    const QVScanTreeRef tree = newTree();
    return nodesForSQL(sql, nodeID, text, limit, *tree);
}

QVScanNodeList QVScanStore::nodesForSQL(std::string_view sql, int64_t nodeID,
                                        std::optional<std::string_view> text, uint64_t limit, QVScanTree &tree)
{
    std::lock_guard guard(lock_);
    lastReadError_.reset();
    sqlite3 *database = database_.load();
    QVSQLiteStatement statement;
    if (!statement.prepare(database, sql)) {
        lastReadError_ = QVScanStoreError(database, QStringLiteral("Prepare scan query"));
        return {};
    }
    int parameter = 1;
    if (nodeID >= 0)
        statement.bindInt64(parameter++, nodeID);
    if (text)
        QVScanStoreBindText(statement.get(), parameter++, *text);
    if (limit != 0)
        statement.bindInt64(parameter, int64_t(limit));
    return nodesFromRows(statement, tree);
}

QVScanNodeList QVScanStore::nodesFromRows(QVSQLiteStatement &statement, QVScanTree &tree)
{
    QVScanNodeList nodes;
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW)
        nodes.push_back(nodeFromStatement(statement.get(), tree));
    if (rc != SQLITE_DONE)
        lastReadError_ = QVScanStoreError(database_.load(), QStringLiteral("Read scan items"));
    return nodes;
}

QVScanNodePtr QVScanStore::rootNode()
{
    const QVScanNodeList rows = nodesForSQL(rootNodeSQL, rootNodeID(), std::nullopt, 0);
    if (rows.empty())
        return nullptr;
    const QVScanNodePtr &root = rows.front();

    std::optional<QVScanMetadata> metadata;
    {
        std::lock_guard guard(lock_);
        QVError metadataError;
        metadata = readMetadata(database_.load(), &metadataError);
        if (!metadata) {
            lastReadError_ = metadataError;
            return nullptr;
        }
    }
    // A date the file does not know (see QVScanMetadata) is none.
    root->setScanDate(metadata->scanDate > 0 ? std::optional<double>(metadata->scanDate) : std::nullopt);
    root->setVolumeCapacity(uint64_t(metadata->volumeCapacity));
    root->setVolumeFreeSpace(uint64_t(metadata->volumeFreeSpace));
    root->setVolumeAvailableSpace(uint64_t(metadata->volumeAvailableSpace));
    root->setSourceFingerprint(uint64_t(metadata->sourceFingerprint));
    root->setSourceItemCount(uint64_t(metadata->sourceItemCount));
    root->setScanIssues(readScanIssues());
    return root;
}

// A loop of parent links anywhere in the file hides its rows from every
// read that goes down from the root, while the sizes above still count
// them: every read below a node reports the file damaged instead of
// answering short. The links are checked once per store: a large file's
// on the user-initiated pool from the moment the store opened (opening
// the file and its root stays quick, and the first reads below the root
// wait only for what is left of it), a small file's at the first such
// read. A check that could not read the rows, or that another
// connection's change to the file may have overtaken, is made again here
// on the store's own connection; when that fails too, the read meets and
// reports the same failure, and the next read checks again.
std::optional<QVError> QVScanStore::parentLoopDamage()
{
    return parentLoopError(QStringLiteral("Read scan items"));
}

std::optional<QVError> QVScanStore::parentLoopError(const QString &context)
{
    std::lock_guard guard(lock_);
    if (!parentLoopFound_ && loopCheck_) {
        const std::optional<bool> answer = loopCheck_->result();
        loopCheck_.reset();
        if (dataVersion(database_.load()) == loopCheckDataVersion_)
            parentLoopFound_ = answer;
    }
    if (!parentLoopFound_)
        parentLoopFound_ = QVParentLoopCheck::findsLoop(database_.load());
    if (parentLoopFound_.value_or(false))
        return QVScanStoreLoopError(context);
    return std::nullopt;
}

// At most 500, in the order they were found. A failure keeps those read so
// far and reports into lastReadError() without failing the root.
std::vector<QVScanIssue> QVScanStore::readScanIssues()
{
    std::lock_guard guard(lock_);
    std::vector<QVScanIssue> issues;
    sqlite3 *database = database_.load();
    QVSQLiteStatement statement;
    if (!statement.prepare(database, scanIssuesSQL)) {
        lastReadError_ = QVScanStoreError(database, QStringLiteral("Prepare scan issues query"));
        return issues;
    }
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
        const std::string message = QVScanStoreColumnString(statement.get(), 1);
        issues.push_back({QVScanStoreColumnString(statement.get(), 0),
                          QString::fromUtf8(message.data(), qsizetype(message.size()))});
    }
    if (rc != SQLITE_DONE)
        lastReadError_ = QVScanStoreError(database, QStringLiteral("Read scan issues"));
    return issues;
}

QVScanNodePtr QVScanStore::nodeAtPath(std::string_view path)
{
    if (path.empty())
        return nullptr;
    const std::string standardized = QVStandardizePath(path);
    const QVScanNodeList rows = nodesForSQL(nodeAtPathSQL, -1, standardized, 0);
    return rows.empty() ? nullptr : rows.front();
}

QVScanNodeList QVScanStore::nodesAtPaths(const std::vector<std::string> &paths)
{
    QVScanNodeList nodes(paths.size());
    if (paths.empty())
        return nodes;
    const QVScanTreeRef tree = newTree();
    std::lock_guard guard(lock_);
    lastReadError_.reset();
    sqlite3 *database = database_.load();
    QVSQLiteStatement statement;
    if (!statement.prepare(database, nodeAtPathSQL)) {
        lastReadError_ = QVScanStoreError(database, QStringLiteral("Prepare scan query"));
        return nodes;
    }
    // In the path index's order, so that each of its pages is read once.
    std::vector<std::pair<std::string, size_t>> byPath;
    byPath.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i].empty())
            byPath.emplace_back(QVStandardizePath(paths[i]), i);
    }
    std::sort(byPath.begin(), byPath.end());
    // One read transaction for all of them, not one per statement.
    const bool reading = sqlite3_get_autocommit(database) && QVScanStoreExec(database, "BEGIN", nullptr);
    for (const auto &[path, i] : byPath) {
        statement.resetAndClearBindings();
        QVScanStoreBindText(statement.get(), 1, path);
        const int rc = statement.step();
        if (rc == SQLITE_ROW) {
            nodes[i] = nodeFromStatement(statement.get(), *tree);
        } else if (rc != SQLITE_DONE) {
            lastReadError_ = QVScanStoreError(database, QStringLiteral("Read scan items"));
            break;
        }
    }
    statement.resetAndClearBindings();
    if (reading && !QVScanStoreExec(database, "COMMIT", nullptr))
        QVScanStoreExec(database, "ROLLBACK", nullptr);
    return nodes;
}

QVScanNodeList QVScanStore::childrenOfNode(const QVScanNodePtr &node)
{
    if (!node)
        return {};
    const QVScanNode *top = node.get();
    while (top->parent())
        top = top->parent();
    return childrenOfNode(node.get(), top->databaseNodeID());
}

// A statement run once per opened folder: prepared on first use and kept
// in `slot`. False, with the reason in lastReadError(), when it cannot be
// prepared. Called under lock_.
bool QVScanStore::keptStatement(std::unique_ptr<QVSQLiteStatement> &slot, const char *sql)
{
    if (slot)
        return true;
    auto statement = std::make_unique<QVSQLiteStatement>();
    if (!statement->prepare(database_.load(), sql, true)) {
        lastReadError_ = QVScanStoreError(database_.load(), QStringLiteral("Prepare scan query"));
        return false;
    }
    slot = std::move(statement);
    return true;
}

// The shared runner with the child query, whose statement is kept. The
// query orders the children as a walk does but for the names of equal
// sizes, which it folds by ASCII letters only: those are put in the walk's
// order here, outside the store's lock, so that a scan read back lists its
// items as it did when it was made.
QVScanNodeList QVScanStore::childrenOfNode(QVScanNode *node, int64_t chainStart, std::optional<QVError> *failure)
{
    noteRead();
    QVScanNodeList children;
    {
        std::lock_guard guard(lock_);
        lastReadError_.reset();
        if (!keptStatement(childrenStatement_, childrenSQL)) {
            if (failure)
                *failure = lastReadError_;
            return {};
        }
        if ((lastReadError_ = parentLoopError(QStringLiteral("Read scan items"))))
            return {};
        const int64_t nodeID = node->databaseNodeID();
        childrenStatement_->bindInt64(1, nodeID);
        bool loopMet = false;
        int rc;
        while ((rc = childrenStatement_->step()) == SQLITE_ROW) {
            const int64_t id = sqlite3_column_int64(childrenStatement_->get(), 0);
            if (id == nodeID || id == chainStart)
                loopMet = true;
            else
                children.push_back(nodeFromRow(childrenStatement_->get(), chainStart, node->tree()));
        }
        if (rc != SQLITE_DONE) {
            lastReadError_ = QVScanStoreError(database_.load(), QStringLiteral("Read scan items"));
            if (failure)
                *failure = lastReadError_;
            childrenStatement_->resetAndClearBindings();
            return {};
        } else if (loopMet)
            lastReadError_ = QVScanStoreLoopError(QStringLiteral("Read scan items"));
        childrenStatement_->resetAndClearBindings();
    }
    std::vector<QVScanNode *> order;
    order.reserve(children.size());
    for (const QVScanNodePtr &child : children) {
        child->setParent(node);
        order.push_back(child.get());
    }
    QVScanNodeSortSiblings(order);
    for (size_t place = 0; place < order.size(); ++place)
        children[place] = QVScanNodePtr(order[place]);
    return children;
}

std::optional<QVScanStore::ChildSizes> QVScanStore::childSizesOfNode(const QVScanNode &node,
                                                                     double enoughTimesLargest)
{
    noteRead();
    const std::optional<uint64_t> largest = largestChildOfWideFolder(node.databaseNodeID());
    std::lock_guard guard(lock_);
    lastReadError_.reset();
    if (!keptStatement(largestChildStatement_, largestChildSQL) || !keptStatement(childSizesStatement_, childSizesSQL))
        return std::nullopt;
    std::optional<ChildSizes> sizes = readChildSizes(*largestChildStatement_, *childSizesStatement_,
                                                     node.databaseNodeID(), enoughTimesLargest, largest);
    if (!sizes)
        lastReadError_ = QVScanStoreError(database_.load(), QStringLiteral("Read scan items"));
    return sizes;
}

// Each folder's rows lie scattered over a large file, one page for about
// every row: read side by side, the folders' reads take about as long as
// the slowest of them. A folder whose read fails on its own connection,
// or that could not have one, is read again on the store's.
std::vector<std::optional<QVScanStore::ChildSizes>>
QVScanStore::childSizesOfNodes(const std::vector<const QVScanNode *> &nodes,
                               const std::vector<double> &enoughTimesLargest)
{
    noteRead();
    std::vector<std::optional<ChildSizes>> sizes(nodes.size());
    if (nodes.size() >= 2)
        readSideBySide(nodes.size(), [&](sqlite3 *database, size_t index) {
            QVSQLiteStatement largest;
            QVSQLiteStatement all;
            const int64_t nodeID = nodes[index]->databaseNodeID();
            if (largest.prepare(database, largestChildSQL) && all.prepare(database, childSizesSQL))
                sizes[index] = readChildSizes(largest, all, nodeID, enoughTimesLargest[index],
                                              largestChildOfWideFolder(nodeID));
        });
    for (size_t index = 0; index < nodes.size(); ++index)
        if (!sizes[index])
            sizes[index] = childSizesOfNode(*nodes[index], enoughTimesLargest[index]);
    return sizes;
}

// The largest first: a folder of 100,000 small files then shows itself
// too wide to draw any child after a few thousand of them are summed.
// The sizes are summed as integers, exact however many there are, until
// the sum passes the largest times `enoughTimesLargest`. None when a read
// fails.
std::optional<QVScanStore::ChildSizes> QVScanStore::readChildSizes(QVSQLiteStatement &largestStatement,
                                                                   QVSQLiteStatement &sizesStatement,
                                                                   int64_t nodeID, double enoughTimesLargest,
                                                                   std::optional<uint64_t> largest)
{
    if (!largest) {
        largestStatement.bindInt64(1, nodeID);
        if (largestStatement.step() == SQLITE_ROW)
            largest = columnSize(largestStatement.get(), 0);
        largestStatement.resetAndClearBindings();
    }
    if (!largest)
        return std::nullopt;
    const double enough = double(*largest) * enoughTimesLargest;
    sizesStatement.bindInt64(1, nodeID);
    uint64_t total = 0;
    int rc;
    while ((rc = sizesStatement.step()) == SQLITE_ROW) {
        total += columnSize(sizesStatement.get(), 0);
        if (double(total) > enough) {
            rc = SQLITE_DONE;
            break;
        }
    }
    sizesStatement.resetAndClearBindings();
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return ChildSizes{double(total), *largest};
}

// Runs `read(database, index)` for every index in [0, count) side by side
// on read-only connections of a large file, each its own while it reads;
// an index whose connection could not be opened is not read. Nothing on a
// small file, which the store reads quicker on its own.
void QVScanStore::readSideBySide(size_t count, const std::function<void(sqlite3 *, size_t)> &read)
{
    if (!largeFileIdentity_)
        return;
    QVReaderConnections readers(url_, largeFileIdentity_->device, largeFileIdentity_->inode);
    QVParallelFor::run(
        count, sideReadThreads,
        [&](size_t index) {
            sqlite3 *database = readers.take();
            if (!database)
                return;
            read(database, index);
            readers.giveBack(database);
        },
        QVDispatchUserInitiated);
}

// The largest child of a wide folder of a large file, read in parts of its
// row ids side by side, each on a connection of its own: alone, a folder
// of 100,000 files takes about as long as the rest of a chart. None for
// another folder, or when a part could not be read (the caller reads it
// then as for any folder).
std::optional<uint64_t> QVScanStore::largestChildOfWideFolder(int64_t nodeID)
{
    if (!largeFileIdentity_)
        return std::nullopt;
    int64_t first = 0;
    int64_t last = 0;
    {
        std::lock_guard guard(lock_);
        if (!keptStatement(childRowsStatement_, childRowsSQL))
            return std::nullopt;
        QVSQLiteStatement &rows = *childRowsStatement_;
        rows.bindInt64(1, nodeID);
        rows.bindInt64(2, wideFolderRows);
        const bool wide = rows.step() == SQLITE_ROW && sqlite3_column_int64(rows.get(), 0) >= wideFolderRows;
        if (wide) {
            first = sqlite3_column_int64(rows.get(), 1);
            last = sqlite3_column_int64(rows.get(), 2);
        }
        rows.resetAndClearBindings();
        if (!wide)
            return std::nullopt;
    }
    const int64_t span = last - first + 1;
    std::vector<std::optional<uint64_t>> parts(sideReadThreads);
    readSideBySide(parts.size(), [&](sqlite3 *database, size_t part) {
        QVSQLiteStatement largest;
        if (!largest.prepare(database, largestChildAmongSQL))
            return;
        largest.bindInt64(1, nodeID);
        largest.bindInt64(2, first + span * int64_t(part) / int64_t(parts.size()));
        largest.bindInt64(3, first + span * int64_t(part + 1) / int64_t(parts.size()) - 1);
        if (largest.step() == SQLITE_ROW)
            parts[part] = columnSize(largest.get(), 0);
    });
    uint64_t largest = 0;
    for (const std::optional<uint64_t> &part : parts) {
        if (!part)
            return std::nullopt;
        largest = std::max(largest, *part);
    }
    return largest;
}
