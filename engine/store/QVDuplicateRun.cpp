#include "engine/store/QVDuplicateRun.h"

#include "engine/store/QVDuplicateSnapshot.h"
#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStore.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "engine/store/QVStoredDigest.h"
#include "engine/store/QVSubtreeSQL.h"
#include "engine/store/QVSubtreeMembership.h"
#include "platform/QVASCIICase.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVParallelFor.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// The counted files of the subtree (put in order afterwards); %s stands
// for the identity columns of the stored digests, or NULLs in a file that
// lacks them.
constexpr const char *candidatesSQL =
    "WITH RECURSIVE " QV_UNMARKED_SUBTREE_CTE " SELECT i.id,i.path,i.size,i.modification_date,"
    "i.checksum IS NOT NULL,i.checksum_size,i.checksum_modification_date,i.parent_id,%s FROM items i "
    "JOIN subtree s ON i.id=s.id WHERE i.is_deleted=0 AND i.is_directory=0 AND i.is_virtual=0 "
    "AND i.is_aggregate=0 AND i.clone_allocation_elsewhere=0 AND i.size>0";

// The same at the root, where every row that is not marked, and whose
// folders are not, is in the subtree: one pass over the table in row order
// (rows below a folder whose mark is missing on them are left out
// afterwards).
constexpr const char *candidatesAtRootSQL =
    "SELECT id,path,size,modification_date,checksum IS NOT NULL,checksum_size,checksum_modification_date,"
    "parent_id,%s FROM items NOT INDEXED WHERE is_deleted=0 AND is_directory=0 AND is_virtual=0 AND "
    "is_aggregate=0 AND clone_allocation_elsewhere=0 AND size>0";

constexpr const char *clearDigestSQL =
    "UPDATE items SET checksum=NULL,checksum_size=NULL,checksum_modification_date=NULL,checksum_byte_size=NULL,"
    "checksum_change_date=NULL,checksum_inode=NULL WHERE id=?";

constexpr const char *storeDigestSQL =
    "UPDATE items SET checksum=?,checksum_size=?,checksum_modification_date=?,checksum_byte_size=?,"
    "checksum_change_date=?,checksum_inode=? WHERE id=?";

// Threads reading files at once, the caller's included.
constexpr size_t readingThreads = 8;

double columnDouble(sqlite3_stmt *row, int column)
{
    return sqlite3_column_type(row, column) == SQLITE_NULL ? 0 : sqlite3_column_double(row, column);
}

// Signatures are hashes already: two of their words spread them well.
struct SignatureHash {
    size_t operator()(const QVFileHasher::Digest &signature) const
    {
        uint64_t words[2];
        std::memcpy(words, signature.data(), sizeof words);
        return size_t(words[0] ^ (words[1] * 0x9e3779b97f4a7c15ULL));
    }
};

// Ends whatever transaction a failure left open; its own failure changes
// nothing for the caller.
void rollbackIfOpen(sqlite3 *database)
{
    if (database && !sqlite3_get_autocommit(database))
        QVScanStoreExec(database, "ROLLBACK", nullptr);
}

} // namespace

std::atomic<int> QVDuplicateRun::reportIntervalMs{250};

QVDuplicateRun::QVDuplicateRun(QVScanStore &store, QVScanNodePtr node) : store_(&store), node_(std::move(node)) {}

QVDuplicateRun::QVDuplicateRun(QVScanNodeList files) : files_(std::move(files)) {}

QVScanNodeList QVDuplicateRun::run(QVDuplicateGroups *groupsByPath, const QVDuplicateProgress &progress,
                                   QVError *error, bool *cut, const QVCancellationFlag *cancelled)
{
    if (store_ && !readCandidates(error))
        return {};
    if (!store_)
        takeFiles();
    checkCandidates();
    const std::vector<size_t> toDigest = filesToDigest();
    if (!clearStaleDigests(error))
        return {};

    const auto batchAt = [&](size_t begin) {
        const size_t end = std::min(toDigest.size(), begin + batchLength);
        return std::vector<size_t>(toDigest.begin() + ptrdiff_t(begin), toDigest.begin() + ptrdiff_t(end));
    };
    QVScanNodeList last;
    QVDuplicateGroups lastGroups;
    bool lastCut = false;
    std::optional<QVError> failure;
    bool snapshotTaken = false;
    // Hashed files whose digests are not stored yet, and whether any of
    // them got one.
    std::vector<size_t> pending;
    bool digested = false;
    QElapsedTimer sinceReport;
    sinceReport.start();
    std::vector<size_t> batch = batchAt(0);
    std::unique_ptr<QVParallelFor> hashing = startHashing(batch);
    for (size_t begin = 0; begin < toDigest.size(); begin += batchLength) {
        hashing->wait();
        if (cancelled && cancelled->isCancelled()) {
            // What was read is kept; the rest is for another run.
            pending.insert(pending.end(), batch.begin(), batch.end());
            storeBatch(pending, nullptr);
            return {};
        }
        const size_t end = begin + batch.size();
        // The next batch is read while this one is stored and reported.
        std::vector<size_t> next = batchAt(end);
        std::unique_ptr<QVParallelFor> nextHashing = startHashing(next);
        digested = digested || std::any_of(batch.begin(), batch.end(), [&](size_t i) {
            return candidates_[i].digest.has_value();
        });
        pending.insert(pending.end(), batch.begin(), batch.end());
        const bool finished = end == toDigest.size();
        // Each store costs a commit, and each report a read of the groups:
        // both wait until a report is due, or the last batch is done.
        if (finished || sinceReport.elapsed() >= reportIntervalMs.load()) {
            if (!storeBatch(pending, error)) {
                nextHashing->cancel();
                return {};
            }
            pending.clear();
            // Without a progress block only the last batch's groups are used.
            if (digested && (progress || finished)) {
                last = snapshot(&lastGroups, &failure, &lastCut);
                snapshotTaken = true;
                if (progress)
                    progress(last, lastGroups, finished);
            }
            digested = false;
            sinceReport.restart();
        }
        batch = std::move(next);
        hashing = std::move(nextHashing);
    }
    if (!snapshotTaken || last.empty())
        last = snapshot(&lastGroups, &failure, &lastCut);
    if (failure) {
        // An unreadable result must not pass for "no duplicates".
        QVSetError(error, *failure);
    }
    if (groupsByPath)
        *groupsByPath = lastGroups;
    if (cut)
        *cut = lastCut;
    if (progress)
        progress(last, lastGroups, true);
    return last;
}

bool QVDuplicateRun::readCandidates(QVError *error)
{
    std::lock_guard guard(store_->lock());
    sqlite3 *database = store_->database();
    const int64_t nodeID = node_ ? node_->databaseNodeID() : 0;
    const bool atRoot = nodeID != 0 && nodeID == store_->rootNodeID();
    identityColumns_ = QVDigestIdentityColumnsExist(database);
    const std::string sql = QVSelectingDigestIdentity(atRoot ? candidatesAtRootSQL : candidatesSQL, identityColumns_);
    QVSubtreeMembership membership(database, nodeID);
    QVSQLiteStatement statement;
    if (!membership.ok() || !statement.prepare(database, sql)) {
        QVSetError(error, QVScanStoreError(database, QStringLiteral("Find duplicate candidates")));
        return false;
    }
    if (!atRoot)
        statement.bindInt64(1, nodeID);
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
        sqlite3_stmt *row = statement.get();
        if (atRoot && !membership.contains(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 7))) {
            if (!membership.ok()) {
                rc = SQLITE_ERROR;
                break;
            }
            continue;
        }
        Candidate candidate;
        candidate.id = sqlite3_column_int64(row, 0);
        candidate.path = QVScanStoreColumnString(row, 1);
        candidate.storedSize = sqlite3_column_int64(row, 2);
        candidate.storedDate = columnDouble(row, 3);
        candidate.hasDigest = sqlite3_column_int64(row, 4) != 0;
        candidate.stored.allocatedSize = sqlite3_column_int64(row, 5);
        candidate.stored.modificationDate = columnDouble(row, 6);
        QVReadDigestIdentity(row, 8, candidate.stored);
        candidates_.push_back(std::move(candidate));
    }
    if (rc != SQLITE_DONE) {
        QVSetError(error, QVScanStoreError(database, QStringLiteral("Read duplicate candidates")));
        candidates_.clear();
        return false;
    }
    // Largest first, so the biggest groups come first; equal sizes in row
    // order, so that a batch updates rows that lie close together.
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate &a, const Candidate &b) {
        return a.storedSize != b.storedSize ? a.storedSize > b.storedSize : a.id < b.id;
    });
    return true;
}

// The files in memory as candidates, as the database's query picks them:
// counted files whose blocks are not counted on another file.
void QVDuplicateRun::takeFiles()
{
    for (const QVScanNodePtr &file : files_) {
        if (file->isDirectory() || file->isVirtualNode() || file->isAggregate() || file->size() == 0
            || file->cloneAllocationElsewhere())
            continue;
        Candidate candidate;
        candidate.node = file.get();
        candidate.path = file->url();
        candidate.storedSize = int64_t(file->size());
        candidate.storedDate = file->modificationDate().value_or(0);
        candidates_.push_back(std::move(candidate));
    }
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const Candidate &a, const Candidate &b) { return a.storedSize > b.storedSize; });
}

void QVDuplicateRun::checkCandidates()
{
    QVParallelFor::run(candidates_.size(), readingThreads, [this](size_t i) { checkCandidate(candidates_[i]); });
}

// Whether the file is still as the scan saw it, and whether its stored
// digest still describes it. An empty file has no content to compare.
void QVDuplicateRun::checkCandidate(Candidate &candidate) const
{
    const std::optional<QVFileState> state = QVFileHasher::stateAtPath(candidate.path);
    const bool unchanged = state && QVFileIsAsScanned(*state, uint64_t(candidate.storedSize), candidate.storedDate);
    if (!unchanged) {
        candidate.fate = Fate::Dropped;
        candidate.clearDigest = candidate.hasDigest;
        return;
    }
    candidate.state = *state;
    const bool digestValid = candidate.hasDigest && candidate.stored.describes(*state);
    candidate.fate = digestValid ? Fate::DigestValid : Fate::NeedsDigest;
    // A digest taken of another state of the file must not pair it with
    // anything while it waits to be read again.
    candidate.clearDigest = candidate.hasDigest && !digestValid;
}

// The files that still could have a twin and need a digest, in candidate
// order. Files that need one but cannot have a twin lose any stale digest.
std::vector<size_t> QVDuplicateRun::filesToDigest()
{
    // By byte length alone: copies of one content may occupy different
    // blocks.
    std::map<uint64_t, std::vector<size_t>> buckets;
    for (size_t i = 0; i < candidates_.size(); ++i) {
        const Candidate &c = candidates_[i];
        if (c.fate != Fate::Dropped)
            buckets[c.state.byteSize].push_back(i);
    }
    std::vector<size_t> toSign;
    std::vector<const std::vector<size_t> *> signedBuckets;
    for (const auto &[key, members] : buckets) {
        const bool needsDigest = std::any_of(members.begin(), members.end(), [&](size_t i) {
            return candidates_[i].fate == Fate::NeedsDigest;
        });
        if (!needsDigest)
            continue;
        if (members.size() < 2) {
            candidates_[members.front()].clearDigest = candidates_[members.front()].hasDigest;
            continue;
        }
        toSign.insert(toSign.end(), members.begin(), members.end());
        signedBuckets.push_back(&members);
    }
    QVParallelFor::run(toSign.size(), readingThreads, [&](size_t k) {
        Candidate &c = candidates_[toSign[k]];
        c.ends = QVFileHasher::hashEnds(c.path, c.state);
    });
    std::vector<size_t> survivors;
    for (const std::vector<size_t> *bucket : signedBuckets) {
        const std::vector<size_t> kept = survivorsOfBucket(*bucket);
        survivors.insert(survivors.end(), kept.begin(), kept.end());
    }
    std::sort(survivors.begin(), survivors.end());
    return survivors;
}

// The members needing a digest whose signature another member shares. A
// member with a valid digest whose ends could not be read might still match
// any of them: then all of them are kept.
std::vector<size_t> QVDuplicateRun::survivorsOfBucket(const std::vector<size_t> &bucket)
{
    std::unordered_map<QVFileHasher::Digest, size_t, SignatureHash> signatures;
    signatures.reserve(bucket.size());
    bool matchesAnything = false;
    for (size_t i : bucket) {
        const Candidate &c = candidates_[i];
        if (c.ends)
            ++signatures[c.ends->signature];
        else if (c.fate == Fate::DigestValid)
            matchesAnything = true;
    }
    std::vector<size_t> kept;
    for (size_t i : bucket) {
        Candidate &c = candidates_[i];
        if (c.fate != Fate::NeedsDigest)
            continue;
        if (c.ends && (matchesAnything || signatures[c.ends->signature] > 1)) {
            if (c.ends->wholeFile)
                c.digest = c.ends->signature;
            kept.push_back(i);
        } else {
            c.clearDigest = c.hasDigest;
        }
    }
    return kept;
}

// Before the first report: the digests of files that changed, vanished or
// cannot have a twin, and the stale ones of files about to be read again.
bool QVDuplicateRun::clearStaleDigests(QVError *error)
{
    std::vector<size_t> stale;
    for (size_t i = 0; i < candidates_.size(); ++i) {
        if (candidates_[i].clearDigest)
            stale.push_back(i);
    }
    if (stale.empty())
        return true;
    const bool cleared = storeBatch(stale, error);
    for (size_t i : stale) {
        candidates_[i].clearDigest = false;
        candidates_[i].hasDigest = false;
    }
    return cleared;
}

// Hashes the files of `batch` on the pool; files whose small size let the
// signature pass give the digest already.
std::unique_ptr<QVParallelFor> QVDuplicateRun::startHashing(std::vector<size_t> batch)
{
    const size_t count = batch.size();
    return std::make_unique<QVParallelFor>(count, readingThreads, [this, batch = std::move(batch)](size_t k) {
        Candidate &c = candidates_[batch[k]];
        if (c.digest)
            return;
        c.digest = QVFileHasher::hashContents(c.path, c.state);
        if (!c.digest)
            c.clearDigest = c.hasDigest;
    });
}

// Clears the digests of the files of `batch` marked for it and stores the
// new ones of the others, in one transaction. The first failure is
// reported, built before the rollback, and no transaction is left open.
bool QVDuplicateRun::storeBatch(const std::vector<size_t> &batch, QVError *error)
{
    const bool anything = std::any_of(batch.begin(), batch.end(), [&](size_t i) {
        return candidates_[i].digest || candidates_[i].clearDigest;
    });
    if (!anything || !store_)
        return true;
    const QString context = QStringLiteral("Store file digests");
    std::lock_guard guard(store_->lock());
    sqlite3 *database = store_->database();
    if (!database) {
        QVSetError(error, QVScanStoreError(database, context));
        return false;
    }
    if (!QVScanStoreExec(database, "BEGIN IMMEDIATE", error)) {
        rollbackIfOpen(database);
        return false;
    }
    std::optional<QVError> failure;
    if (!identityColumns_) {
        QVError added;
        if (QVAddDigestIdentityColumns(database, &added))
            identityColumns_ = true;
        else
            failure = added;
    }
    {
        QVSQLiteStatement storeDigest;
        QVSQLiteStatement clearDigest;
        if (!failure && (!storeDigest.prepare(database, storeDigestSQL) || !clearDigest.prepare(database, clearDigestSQL)))
            failure = QVScanStoreError(database, context);
        for (size_t k = 0; !failure && k < batch.size(); ++k) {
            const Candidate &c = candidates_[batch[k]];
            int rc = SQLITE_DONE;
            if (c.clearDigest) {
                clearDigest.resetAndClearBindings();
                clearDigest.bindInt64(1, c.id);
                rc = clearDigest.step();
            } else if (c.digest) {
                const QVStoredDigest stored = QVStoredDigest::of(*c.digest, c.state);
                storeDigest.resetAndClearBindings();
                sqlite3_bind_blob(storeDigest.get(), 1, stored.digest.data(), int(stored.digest.size()),
                                  SQLITE_TRANSIENT);
                storeDigest.bindInt64(2, stored.allocatedSize);
                storeDigest.bindDouble(3, stored.modificationDate);
                storeDigest.bindInt64(4, stored.byteSize);
                storeDigest.bindDouble(5, stored.changeDate);
                storeDigest.bindInt64(6, stored.inode);
                storeDigest.bindInt64(7, c.id);
                rc = storeDigest.step();
            }
            if (rc != SQLITE_DONE)
                failure = QVScanStoreError(database, context);
        }
    }
    if (!failure) {
        QVError commit;
        if (QVScanStoreExec(database, "COMMIT", &commit))
            return true;
        failure = commit;
    }
    rollbackIfOpen(database);
    QVSetError(error, *failure);
    return false;
}

// The groups now stored, and the error of reading them (taken under the
// same hold of the lock, so no other thread's read replaces it).
QVScanNodeList QVDuplicateRun::snapshot(QVDuplicateGroups *groups, std::optional<QVError> *failure, bool *cut)
{
    if (!store_)
        return snapshotOfDigests(groups, cut);
    std::lock_guard guard(store_->lock());
    QVScanNodeList nodes = store_->duplicateSnapshotUnderNode(node_, groups, cut);
    *failure = store_->lastReadError();
    return nodes;
}

// The groups of the digests taken so far, offered as the database's query
// offers its stored ones: the group of the largest file first, a group's
// files together by path with ASCII letters folded.
QVScanNodeList QVDuplicateRun::snapshotOfDigests(QVDuplicateGroups *groups, bool *cut) const
{
    struct Row {
        const Candidate *candidate;
        uint64_t groupSize;
    };
    std::map<QVFileHasher::Digest, std::vector<const Candidate *>> byDigest;
    for (const Candidate &c : candidates_)
        if (c.fate != Fate::Dropped && c.digest)
            byDigest[*c.digest].push_back(&c);
    std::vector<Row> rows;
    for (const auto &[digest, members] : byDigest) {
        if (members.size() < 2)
            continue;
        int64_t largest = 0;
        for (const Candidate *member : members)
            largest = std::max(largest, member->storedSize);
        for (const Candidate *member : members)
            rows.push_back({member, uint64_t(largest)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.groupSize != b.groupSize)
            return a.groupSize > b.groupSize;
        if (*a.candidate->digest != *b.candidate->digest)
            return *a.candidate->digest < *b.candidate->digest;
        return QVLessIgnoringASCIICase(a.candidate->path, b.candidate->path);
    });
    QVDuplicateSnapshot snapshot;
    for (const Row &row : rows) {
        const QVFileHasher::Digest &digest = *row.candidate->digest;
        const QByteArray key = QByteArray(reinterpret_cast<const char *>(digest.data()), int(digest.size())).toHex();
        if (!snapshot.offer(QVScanNodePtr(row.candidate->node), key.toStdString()))
            break;
    }
    return snapshot.finish(groups, cut);
}
