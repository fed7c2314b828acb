// Deletion marks: items moved to the Trash stop counting in a saved scan,
// and count again when the move is undone, without rewriting the file.
//
// The mark of a row (`is_deleted`) has three values, and every read treats
// any non-zero value as deleted:
//   0  not marked;
//   1  marked by a call of its own (a "top" mark): the row's size has been
//      taken out of its ancestors, up to the nearest ancestor that carries
//      a top mark itself;
//   2  hidden because a top mark above it covers it.
// Marking gives the chosen row 1 and the unmarked rows below it 2; it does
// not enter rows that already carry a top mark (their subtrees are hidden
// already, and their sizes already left the ancestors). Unmarking clears
// the chosen row and the 2s below it, stopping at rows with a top mark of
// their own, which an earlier, separate call made. So every stored size
// equals the row's scanned size minus what the outermost top marks below it
// took out (their sizes, or the smaller amount a caller gave for a mark:
// the space the move actually freed), and marking then unmarking with the
// same amounts restores every size exactly. Sizes are never clamped here,
// so nothing is lost.

#include "engine/store/QVScanStore.h"

#include "engine/store/QVCleanupKind.h"
#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanRowWalk.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "engine/store/QVSubtreeSQL.h"
#include "platform/QVPath.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace {

constexpr int64_t markedByCall = 1;
constexpr int64_t hiddenByMarkAbove = 2;

constexpr const char *readStateSQL =
    "SELECT i.size,i.is_deleted,COALESCE(p.is_deleted,0),i.parent_id,"
    "EXISTS(SELECT 1 FROM items c WHERE c.parent_id=i.id) FROM items i LEFT JOIN items p ON p.id=i.parent_id "
    "WHERE i.id=?";

constexpr const char *markSubtreeSQL =
    "WITH RECURSIVE " QV_UNMARKED_SUBTREE_CTE " "
    "UPDATE items SET is_deleted=CASE WHEN id=?1 THEN 1 ELSE 2 END WHERE id IN (SELECT id FROM subtree)";

// A row with no rows below it (most files) is its whole subtree: the walk
// above, without its temporary tables, for a cleanup of many files.
constexpr const char *markRowSQL = "UPDATE items SET is_deleted=?2 WHERE id=?1";

constexpr const char *unmarkSubtreeSQL =
    "WITH RECURSIVE " QV_SUBTREE_CTE("i.is_deleted=2") " "
    "UPDATE items SET is_deleted=?2 WHERE id IN (SELECT id FROM subtree)";

// A parent, its parent and so on, up to and including the first one that
// carries a top mark (or the root). Each row once: in a damaged file whose
// parent links form a loop the climb ends where it comes round. The rows a
// call marks lie in no other chosen row, so no mark of the same call stands
// on a climb: the amounts of the rows of one parent are summed and climb
// once, after the marks.
constexpr const char *adjustAncestorsSQL =
    "WITH RECURSIVE ancestors(id) AS (SELECT ?1 UNION "
    "SELECT i.parent_id FROM items i JOIN ancestors a ON i.id=a.id WHERE i.is_deleted<>1) "
    "UPDATE items SET size=size+?2 WHERE id IN (SELECT id FROM ancestors WHERE id IS NOT NULL)";

// Marks written the older way gave every row below a marked row the mark 1
// as well, so taking the top mark away would revive none of them. A file
// holding no mark 2 at all has only such marks: the rows of 1 below a
// marked row become 2, hidden by the mark above.
constexpr const char *olderMarksSQL =
    "UPDATE items SET is_deleted=2 WHERE is_deleted=1 AND parent_id IN (SELECT id FROM items WHERE is_deleted<>0) "
    "AND NOT EXISTS (SELECT 1 FROM items WHERE is_deleted=2)";

// The figures are presented, so a size that inconsistent data drove below
// 0 shows as 0 there; they are recomputed at every call.
constexpr const char *closingSQL =
    "UPDATE scan_metadata SET logical_size=(SELECT MAX(0,size) FROM items WHERE id=root_node_id),"
    "source_item_count=(SELECT COUNT(*) FROM items WHERE is_deleted=0); COMMIT";

// A name of a hard-linked file that a handover gives a row: in its folder,
// the file's row copied under the name's own name, path, extension and
// cleanup kind. Taking it back finds the row by its path again.
constexpr const char *folderRowSQL =
    "SELECT id FROM items WHERE path=? AND is_deleted=0 AND is_directory=1 AND is_aggregate=0 AND is_virtual=0 "
    "ORDER BY id LIMIT 1";
constexpr const char *fileRowSQL =
    "SELECT id,size,modification_date FROM items WHERE path=? AND is_directory=0 AND is_aggregate=0 "
    "AND is_virtual=0 ORDER BY is_deleted,id LIMIT 1";
constexpr const char *insertNameSQL =
    "INSERT INTO items(parent_id,name,path,size,is_directory,is_package,is_aggregate,is_volume_root,is_virtual,"
    "is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,modification_date,extension,checksum,is_deleted,"
    "checksum_size,checksum_modification_date,cleanup_kind,device,inode,birth_time) "
    "SELECT ?1,?2,?3,size,0,0,0,0,0,is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,modification_date,"
    "?4,checksum,0,checksum_size,checksum_modification_date,?5,device,inode,birth_time FROM items WHERE id=?6";
constexpr const char *handedRowSQL =
    "SELECT id,size,parent_id FROM items WHERE path=? AND is_deleted=0 AND is_directory=0 AND is_aggregate=0 "
    "AND is_virtual=0 ORDER BY id DESC LIMIT 1";
constexpr const char *deleteRowSQL = "DELETE FROM items WHERE id=?";

const QString markContext = QStringLiteral("Update deletion marks");

struct ChosenNode {
    int64_t id;
    std::string path;
};

struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
};
using PathSet = std::unordered_set<std::string, PathHash, std::equal_to<>>;

// Whether `path` or one of the folders it lies in is in `chosen`.
bool isEqualOrBelowChosen(std::string_view path, const PathSet &chosen)
{
    if (chosen.find(path) != chosen.end())
        return true;
    for (size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
        if (chosen.find(path.substr(0, slash)) != chosen.end())
            return true;
    }
    return !path.empty() && path.front() == '/' && path != "/" && chosen.find(std::string_view("/")) != chosen.end();
}

// The nodes with a row id that lie in no other chosen node, shortest path
// first; a second node for the same path is dropped.
std::vector<ChosenNode> topMostNodes(const QVScanNodeList &nodes)
{
    std::vector<std::pair<std::string, int64_t>> byLength;
    byLength.reserve(nodes.size());
    for (const QVScanNodePtr &node : nodes) {
        if (node)
            byLength.emplace_back(node->url(), node->databaseNodeID());
    }
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const auto &a, const auto &b) { return a.first.size() < b.first.size(); });
    std::vector<ChosenNode> chosen;
    PathSet chosenPaths;
    chosenPaths.reserve(byLength.size());
    for (const auto &[url, id] : byLength) {
        if (id < 1)
            continue;
        std::string path = QVStandardizePath(url);
        if (isEqualOrBelowChosen(path, chosenPaths))
            continue;
        chosenPaths.insert(path);
        chosen.push_back({id, std::move(path)});
    }
    return chosen;
}

// The statements of one call, inside its transaction. The first failure is
// kept, built from the connection's state at the failing call.
class MarkTransaction {
public:
    MarkTransaction(sqlite3 *database, bool deleted, const QVScanStore::MovedSizes &moved)
        : database_(database), deleted_(deleted), moved_(moved)
    {
    }

    bool prepare();
    bool apply(const ChosenNode &node);
    // Gives the name a handover names a row (marking), or takes it away
    // (unmarking); its size joins the parents' sums.
    bool handOver(const QVScanStore::NameHandover &handover);
    bool takeBack(const QVScanStore::NameHandover &handover);
    // Takes the summed amounts out of (or back into) each parent's chain.
    bool adjustAncestors();
    const std::optional<QVError> &failure() const { return failure_; }

private:
    bool fail();
    bool fail(const QVError &error);
    bool runSubtree(int64_t id, int64_t newMark, bool hasRowsBelow);
    void addToParent(std::optional<int64_t> parent, int64_t change);
    // What the node's mark moves out of (or back into) its ancestors.
    int64_t movedSize(int64_t id, int64_t size) const;

    sqlite3 *database_;
    bool deleted_;
    const QVScanStore::MovedSizes &moved_;
    QVSQLiteStatement readState_;
    QVSQLiteStatement subtree_;
    QVSQLiteStatement row_;
    QVSQLiteStatement ancestors_;
    // Per parent row, what its chain gains (negative: loses).
    std::map<int64_t, int64_t> parentChanges_;
    std::optional<QVError> failure_;
};

bool MarkTransaction::fail()
{
    return fail(QVScanStoreError(database_, markContext));
}

bool MarkTransaction::fail(const QVError &error)
{
    if (!failure_)
        failure_ = error;
    return false;
}

bool MarkTransaction::prepare()
{
    return (readState_.prepare(database_, readStateSQL)
            && subtree_.prepare(database_, deleted_ ? markSubtreeSQL : unmarkSubtreeSQL)
            && row_.prepare(database_, markRowSQL)
            && ancestors_.prepare(database_, adjustAncestorsSQL))
        || fail();
}

bool MarkTransaction::apply(const ChosenNode &node)
{
    readState_.resetAndClearBindings();
    readState_.bindInt64(1, node.id);
    const int rc = readState_.step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            return fail();
        return fail(QVError{QVSQLiteErrorDomain, SQLITE_NOTFOUND,
                            markContext + QStringLiteral(": The item “") + QVDisplayString(node.path)
                                + QStringLiteral("” is no longer in the scan database.")});
    }
    const int64_t size = sqlite3_column_int64(readState_.get(), 0);
    const int64_t mark = sqlite3_column_int64(readState_.get(), 1);
    const bool parentHidden = sqlite3_column_int64(readState_.get(), 2) != 0;
    const std::optional<int64_t> parent = sqlite3_column_type(readState_.get(), 3) == SQLITE_NULL
        ? std::nullopt
        : std::optional(sqlite3_column_int64(readState_.get(), 3));
    const bool hasRowsBelow = sqlite3_column_int64(readState_.get(), 4) != 0;
    readState_.resetAndClearBindings();

    if (deleted_) {
        // A row hidden by a mark above it is deleted already.
        if (mark != 0)
            return true;
        if (!runSubtree(node.id, markedByCall, hasRowsBelow))
            return false;
        addToParent(parent, -movedSize(node.id, size));
        return true;
    }
    // Only a mark of its own can be taken away; a row merely covered by a
    // mark above stays hidden with it.
    if (mark != markedByCall)
        return true;
    if (!runSubtree(node.id, parentHidden ? hiddenByMarkAbove : 0, hasRowsBelow))
        return false;
    addToParent(parent, movedSize(node.id, size));
    return true;
}

bool MarkTransaction::handOver(const QVScanStore::NameHandover &handover)
{
    const std::string to = QVStandardizePath(handover.to);
    QVSQLiteStatement folder;
    QVSQLiteStatement file;
    QVSQLiteStatement insert;
    if (!folder.prepare(database_, folderRowSQL) || !file.prepare(database_, fileRowSQL)
        || !insert.prepare(database_, insertNameSQL))
        return fail();
    QVScanStoreBindText(folder.get(), 1, QVDeletingLastPathComponent(to));
    QVScanStoreBindText(file.get(), 1, QVStandardizePath(handover.from));
    const int folderStep = folder.step();
    const int fileStep = file.step();
    if ((folderStep != SQLITE_ROW && folderStep != SQLITE_DONE) || (fileStep != SQLITE_ROW && fileStep != SQLITE_DONE))
        return fail();
    // A folder or file the scan no longer shows: nothing to count there.
    if (folderStep != SQLITE_ROW || fileStep != SQLITE_ROW)
        return true;
    const int64_t fileID = sqlite3_column_int64(file.get(), 0);
    const int64_t size = sqlite3_column_int64(file.get(), 1);
    const QVScanNodePtr named = QVScanNode::create(to, false);
    named->setSize(uint64_t(std::max<int64_t>(size, 0)));
    if (sqlite3_column_type(file.get(), 2) != SQLITE_NULL)
        named->setModificationDate(sqlite3_column_double(file.get(), 2));
    std::string extension;
    QVScanRowWalk::lowercasedExtension(*named, to, extension);
    const int64_t folderID = sqlite3_column_int64(folder.get(), 0);
    insert.bindInt64(1, folderID);
    QVScanStoreBindText(insert.get(), 2, named->nameView());
    QVScanStoreBindText(insert.get(), 3, to);
    QVScanStoreBindText(insert.get(), 4, extension);
    const char *kind = QVCleanupKindForItem(*named, to, extension);
    if (kind)
        QVScanStoreBindText(insert.get(), 5, std::string_view(kind));
    insert.bindInt64(6, fileID);
    if (insert.step() != SQLITE_DONE)
        return fail();
    addToParent(folderID, size);
    return true;
}

bool MarkTransaction::takeBack(const QVScanStore::NameHandover &handover)
{
    QVSQLiteStatement row;
    if (!row.prepare(database_, handedRowSQL))
        return fail();
    QVScanStoreBindText(row.get(), 1, QVStandardizePath(handover.to));
    const int rc = row.step();
    if (rc == SQLITE_DONE)
        return true;
    if (rc != SQLITE_ROW)
        return fail();
    const int64_t id = sqlite3_column_int64(row.get(), 0);
    const int64_t size = sqlite3_column_int64(row.get(), 1);
    if (sqlite3_column_type(row.get(), 2) != SQLITE_NULL)
        addToParent(sqlite3_column_int64(row.get(), 2), -size);
    QVSQLiteStatement remove;
    if (!remove.prepare(database_, deleteRowSQL))
        return fail();
    remove.bindInt64(1, id);
    return remove.step() == SQLITE_DONE || fail();
}

int64_t MarkTransaction::movedSize(int64_t id, int64_t size) const
{
    const auto given = moved_.find(id);
    if (given == moved_.end() || size < 0)
        return size;
    return int64_t(std::min(given->second, uint64_t(size)));
}

bool MarkTransaction::runSubtree(int64_t id, int64_t newMark, bool hasRowsBelow)
{
    if (!hasRowsBelow) {
        row_.resetAndClearBindings();
        row_.bindInt64(1, id);
        row_.bindInt64(2, newMark);
        return row_.step() == SQLITE_DONE || fail();
    }
    subtree_.resetAndClearBindings();
    subtree_.bindInt64(1, id);
    if (!deleted_)
        subtree_.bindInt64(2, newMark);
    return subtree_.step() == SQLITE_DONE || fail();
}

void MarkTransaction::addToParent(std::optional<int64_t> parent, int64_t change)
{
    if (parent)
        parentChanges_[*parent] += change;
}

bool MarkTransaction::adjustAncestors()
{
    for (const auto &[parent, change] : parentChanges_) {
        if (change == 0)
            continue;
        ancestors_.resetAndClearBindings();
        ancestors_.bindInt64(1, parent);
        ancestors_.bindInt64(2, change);
        if (ancestors_.step() != SQLITE_DONE)
            return fail();
    }
    parentChanges_.clear();
    return true;
}

// Ends whatever transaction a failure left open; its own failure changes
// nothing for the caller.
void rollbackIfOpen(sqlite3 *database)
{
    if (!sqlite3_get_autocommit(database))
        QVScanStoreExec(database, "ROLLBACK", nullptr);
}

} // namespace

bool QVScanStore::setNodes(const QVScanNodeList &nodes, bool deleted, QVError *error, const MovedSizes &moved,
                           const std::vector<NameHandover> &handovers)
{
    if (nodes.empty())
        return true;
    const std::vector<ChosenNode> chosen = topMostNodes(nodes);
    if (chosen.empty())
        return true;

    std::lock_guard guard(lock_);
    sqlite3 *database = database_.load();
    if (!database) {
        QVSetError(error, QVScanStoreError(database, markContext));
        return false;
    }
    if (!QVScanStoreExec(database, "BEGIN IMMEDIATE", error)) {
        rollbackIfOpen(database);
        return false;
    }
    std::optional<QVError> failure;
    // Once per store, inside the same transaction as the first change.
    if (!marksInCurrentForm_) {
        QVError converting;
        if (!QVScanStoreExec(database, olderMarksSQL, &converting)) {
            rollbackIfOpen(database);
            QVSetError(error, converting);
            return false;
        }
    }
    {
        MarkTransaction transaction(database, deleted, moved);
        bool applied = transaction.prepare();
        // A file's other name is given its row while the name it was
        // counted at still has its own, and loses it before that comes back.
        for (size_t i = 0; applied && i < handovers.size(); ++i)
            applied = deleted ? transaction.handOver(handovers[i]) : transaction.takeBack(handovers[i]);
        for (size_t i = 0; applied && i < chosen.size(); ++i)
            applied = transaction.apply(chosen[i]);
        if (applied)
            transaction.adjustAncestors();
        failure = transaction.failure();
    }
    if (!failure) {
        QVError closing;
        if (QVScanStoreExec(database, closingSQL, &closing)) {
            marksInCurrentForm_ = true;
            return true;
        }
        failure = closing;
    }
    rollbackIfOpen(database);
    QVSetError(error, *failure);
    return false;
}
