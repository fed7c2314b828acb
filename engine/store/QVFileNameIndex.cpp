#include "engine/store/QVFileNameIndex.h"

#include "engine/QVScanNode.h"
#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStore.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "engine/store/QVSubtreeMembership.h"
#include "engine/store/QVSubtreeSQL.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVNameCollator.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

#define QV_COUNTED_FILE_COLUMNS "i.id,i.parent_id,i.name,i.size"
#define QV_COUNTED_FILE_CONDITION "i.is_deleted=0 AND i.is_directory=0 AND i.is_virtual=0 AND i.is_aggregate=0 AND i.size>0"

// Below a folder: the subtree followed down from it.
constexpr const char *subtreeFilesSQL = "WITH RECURSIVE " QV_UNMARKED_SUBTREE_CTE " SELECT " QV_COUNTED_FILE_COLUMNS
                                        " FROM items i JOIN subtree s ON i.id=s.id WHERE " QV_COUNTED_FILE_CONDITION;

// At the root: every counted row in one pass over the table, in row order
// (read through an index, the rows would be fetched one by one); rows below
// a marked folder are left out by the membership test.
constexpr const char *allFilesSQL =
    "SELECT " QV_COUNTED_FILE_COLUMNS " FROM items i NOT INDEXED WHERE " QV_COUNTED_FILE_CONDITION;

// Whether any row carries a mark: without one, every row at the root lies
// in its subtree.
constexpr const char *anyMarkSQL = "SELECT 1 FROM items WHERE is_deleted<>0 LIMIT 1";

#undef QV_COUNTED_FILE_CONDITION
#undef QV_COUNTED_FILE_COLUMNS

// Rows read per hold of the store's lock, and between looks at the
// cancellation flag.
constexpr int rowsPerHold = 4096;

bool isCancelled(const QVCancellationFlag *cancelled)
{
    return cancelled && cancelled->isCancelled();
}

// Under the store's lock. A failed look counts as a mark: the membership
// test then decides row by row.
bool anyRowMarked(QVScanStore &store)
{
    QVSQLiteStatement statement;
    if (!statement.prepare(store.database(), anyMarkSQL))
        return true;
    const int rc = statement.step();
    return rc != SQLITE_DONE;
}

} // namespace

std::shared_ptr<const QVFileNameIndex> QVFileNameIndex::build(QVScanStore &store, const QVScanNode &node,
                                                               const QVCancellationFlag *cancelled, QVError *error)
{
    auto index = std::shared_ptr<QVFileNameIndex>(new QVFileNameIndex);
    if (!index->readRows(store, node, cancelled, error))
        return nullptr;
    index->store_ = store.shared_from_this();
    index->sortEntries();
    return index;
}

std::shared_ptr<const QVFileNameIndex> QVFileNameIndex::ofFiles(const QVScanNodeList &files)
{
    auto index = std::shared_ptr<QVFileNameIndex>(new QVFileNameIndex);
    if (files.empty())
        return index;
    // The files' own names are compared: a pointer a file, and one hold on
    // their tree.
    index->tree_ = QVScanTreeRef(&files.front()->tree());
    index->files_.reserve(files.size());
    for (const QVScanNodePtr &file : files)
        index->files_.push_back(file.get());
    std::stable_sort(index->files_.begin(), index->files_.end(),
                     [](const QVScanNode *a, const QVScanNode *b) { return a->size() > b->size(); });
    return index;
}

// The lock is given up between runs of rows, so the main thread's reads of
// the same store (a folder opened in the browser) wait for one run at most.
bool QVFileNameIndex::readRows(QVScanStore &store, const QVScanNode &node, const QVCancellationFlag *cancelled,
                               QVError *error)
{
    const int64_t nodeID = node.databaseNodeID();
    if (nodeID <= 0)
        return true;
    const bool atRoot = nodeID == store.rootNodeID();
    QVSQLiteStatement statement;
    std::unique_ptr<QVSubtreeMembership> membership;
    // Statements end under the store's lock, as every statement of it runs.
    struct FinalizeUnderLock {
        QVScanStore &store;
        QVSQLiteStatement &statement;
        std::unique_ptr<QVSubtreeMembership> &membership;
        ~FinalizeUnderLock()
        {
            std::lock_guard guard(store.lock());
            membership.reset();
            statement.finalize();
        }
    } finalizeUnderLock{store, statement, membership};
    {
        std::lock_guard guard(store.lock());
        if (!statement.prepare(store.database(), atRoot ? allFilesSQL : subtreeFilesSQL)) {
            QVSetError(error, QVScanStoreError(store.database(), QStringLiteral("Prepare file name search")));
            return false;
        }
        if (!atRoot)
            statement.bindInt64(1, nodeID);
        else if (anyRowMarked(store))
            membership = std::make_unique<QVSubtreeMembership>(store.database(), nodeID);
    }
    for (;;) {
        if (isCancelled(cancelled))
            return false;
        std::lock_guard guard(store.lock());
        for (int n = 0; n < rowsPerHold; ++n) {
            const int rc = statement.step();
            if (rc == SQLITE_DONE)
                return true;
            sqlite3_stmt *row = statement.get();
            if (rc != SQLITE_ROW || (membership && !membership->ok())) {
                QVSetError(error, QVScanStoreError(store.database(), QStringLiteral("Read file names")));
                return false;
            }
            const int64_t id = sqlite3_column_int64(row, 0);
            if (membership && !membership->contains(id, sqlite3_column_int64(row, 1)))
                continue;
            const auto *name = static_cast<const char *>(sqlite3_column_blob(row, 2));
            const int nameLength = sqlite3_column_bytes(row, 2);
            if (names_.size() + size_t(nameLength) > std::numeric_limits<uint32_t>::max()) {
                QVSetError(error, QVError{QString::fromLatin1(QVSQLiteErrorDomain), SQLITE_TOOBIG,
                                          QStringLiteral("Read file names: too many names")});
                return false;
            }
            entries_.push_back({id, uint64_t(sqlite3_column_int64(row, 3)), uint32_t(names_.size()),
                                uint32_t(nameLength)});
            names_.append(name ? name : "", size_t(nameLength));
        }
    }
}

// Larger first. Equal sizes are put in name order only among the matches of
// a search (see matchingIDs): comparing names by the collator's rules costs
// far more than a search.
void QVFileNameIndex::sortEntries()
{
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) { return a.size > b.size; });
}

size_t QVFileNameIndex::count() const
{
    return store_ ? entries_.size() : files_.size();
}

// The matches in size order, and past the limit the rest of the matches of
// the last size taken: which of those make the cut depends on their names.
std::vector<int64_t> QVFileNameIndex::matchingIDs(const QVWildcardPattern &pattern, size_t limit,
                                                  const QVCancellationFlag *cancelled) const
{
    if (store_) {
        return matching(
            pattern, limit, cancelled, entries_.size(), [this](size_t i) { return entries_[i].size; },
            [this](size_t i) { return nameOf(entries_[i]); }, [this](size_t i) { return entries_[i].id; });
    }
    return matching(
        pattern, limit, cancelled, files_.size(), [this](size_t i) { return files_[i]->size(); },
        [this](size_t i) { return files_[i]->nameView(); }, [](size_t i) { return int64_t(i); });
}

template <class SizeAt, class NameAt, class IDAt>
std::vector<int64_t> QVFileNameIndex::matching(const QVWildcardPattern &pattern, size_t limit,
                                               const QVCancellationFlag *cancelled, size_t count, SizeAt sizeAt,
                                               NameAt nameAt, IDAt idAt)
{
    std::vector<size_t> matches;
    for (size_t i = 0; i < count; ++i) {
        if (i % rowsPerHold == 0 && isCancelled(cancelled))
            break;
        if (limit != 0 && matches.size() >= limit && sizeAt(i) != sizeAt(matches.back()))
            break;
        if (pattern.matches(nameAt(i)))
            matches.push_back(i);
    }
    std::stable_sort(matches.begin(), matches.end(), [&](size_t a, size_t b) {
        if (sizeAt(a) != sizeAt(b))
            return sizeAt(a) > sizeAt(b);
        const int order = QVCompareNames(nameAt(a), nameAt(b));
        return order != 0 ? order < 0 : idAt(a) < idAt(b);
    });
    if (limit != 0 && matches.size() > limit)
        matches.resize(limit);
    std::vector<int64_t> ids;
    ids.reserve(matches.size());
    for (const size_t match : matches)
        ids.push_back(idAt(match));
    return ids;
}

QVScanNodeList QVFileNameIndex::filesWithIDs(const std::vector<int64_t> &ids, QVError *error) const
{
    if (store_)
        return store_->nodesWithIDs(ids, error);
    QVSetError(error, QVError());
    QVScanNodeList files;
    files.reserve(ids.size());
    for (const int64_t id : ids)
        files.emplace_back(files_[size_t(id)]);
    return files;
}

QVScanNodeList QVFileNameIndex::filesMatching(const QVWildcardPattern &pattern, size_t limit,
                                              const Exclusion &excluded, const QVCancellationFlag &cancelled,
                                              QVError *error) const
{
    QVSetError(error, QVError());
    QVScanNodeList found;
    for (size_t asked = limit;; asked *= 4) {
        const std::vector<int64_t> ids = matchingIDs(pattern, asked, &cancelled);
        if (cancelled.isCancelled())
            return {};
        QVError readError;
        found = filesWithIDs(ids, &readError);
        if (excluded)
            std::erase_if(found, [&excluded](const QVScanNodePtr &file) { return excluded(*file); });
        if (found.size() >= limit || ids.size() < asked || !readError.isNull()) {
            QVSetError(error, readError);
            break;
        }
    }
    if (found.size() > limit)
        found.resize(limit);
    return found;
}
