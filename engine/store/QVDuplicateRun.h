#pragma once
// One run of duplicate detection: the work behind
// QVScanStore::duplicateFilesUnderNode() over a subtree of a scan
// database, and the same over the counted files of a tree in memory, with
// the same rules and the same result; only where the digests are kept
// differs (the database keeps them for later runs, a run in memory for
// itself).
//
// Files are duplicates when their contents are the same: the groups are
// those of hashing in full every counted file whose byte length another
// one shares and that is unchanged since the scan, whatever blocks each
// copy occupies (a sparse file and its dense copy, a copy with blocks
// allocated ahead). A clone whose blocks are counted on another file takes
// no part. Most files are never read in full:
//  1. every candidate is checked on disk (lstat); a file that changed or
//     vanished since the scan, or is empty, drops out and loses its
//     digest (QVFileIsAsScanned); a stored digest that still describes the
//     file (QVStoredDigest: sizes, times and inode) is kept without reading
//     it, any other is cleared before the first report, so no report pairs
//     files by a stale digest;
//  2. the remaining files are bucketed by byte length; a file alone in its
//     bucket cannot have a twin;
//  3. in buckets where a digest is still missing, every member's first and
//     last 4 KiB are hashed; a file without a partner of equal signature
//     cannot have a twin either (small files are read whole here, and
//     that read gives their digest);
//  4. what is left is hashed in full, 100 files at a time in parallel; the
//     digests are kept (in a database, stored with the file's identity in
//     one transaction), and the groups so far reported, whenever a report
//     is due (every reportIntervalMs, and after the last batch), while the
//     next batch is being read. A commit waits for the disk, so a run
//     stores a few times a second, not per batch.
// The groups are shown as QVDuplicateSnapshot shows them. Files are read
// on the user-initiated pool, outside the store's lock. At a database's
// root, the candidates (and the groups) are read in one pass over the
// table (or the digest index) instead of following every folder.

#include "engine/store/QVDuplicateGroups.h"
#include "engine/store/QVStoredDigest.h"
#include "engine/QVFileHasher.h"
#include "engine/QVScanNode.h"
#include "platform/QVError.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVCancellationFlag;
class QVParallelFor;
class QVScanStore;

class QVDuplicateRun {
public:
    // Over the subtree of `node`, a node of `store`.
    QVDuplicateRun(QVScanStore &store, QVScanNodePtr node);
    // Over `files`, counted files of one tree in memory.
    explicit QVDuplicateRun(QVScanNodeList files);

    // The duplicates, their groups and whether the limit cut them (see
    // QVDuplicateSnapshot). Once `cancelled` is raised no further batch is
    // read and the result is empty.
    QVScanNodeList run(QVDuplicateGroups *groupsByPath, const QVDuplicateProgress &progress, QVError *error,
                       bool *cut = nullptr, const QVCancellationFlag *cancelled = nullptr);

    // Files hashed at a time.
    static constexpr size_t batchLength = 100;
    // The least time between two stores of digests (and reports); 0
    // stores and reports after every batch.
    static std::atomic<int> reportIntervalMs;

private:
    enum class Fate { Dropped, DigestValid, NeedsDigest };

    struct Candidate {
        int64_t id = 0;                    // the row (a database's)
        QVScanNode *node = nullptr;        // the file (a tree in memory's)
        std::string path;
        int64_t storedSize = 0;
        double storedDate = 0;     // 0: none
        bool hasDigest = false;
        QVStoredDigest stored;     // what was stored beside the digest

        Fate fate = Fate::Dropped;
        QVFileState state;
        std::optional<QVFileHasher::Ends> ends;
        std::optional<QVFileHasher::Digest> digest;
        bool clearDigest = false;
    };

    bool readCandidates(QVError *error);
    void takeFiles();
    void checkCandidates();
    void checkCandidate(Candidate &candidate) const;
    std::vector<size_t> filesToDigest();
    std::vector<size_t> survivorsOfBucket(const std::vector<size_t> &bucket);
    bool clearStaleDigests(QVError *error);
    std::unique_ptr<QVParallelFor> startHashing(std::vector<size_t> batch);
    bool storeBatch(const std::vector<size_t> &batch, QVError *error);
    QVScanNodeList snapshot(QVDuplicateGroups *groups, std::optional<QVError> *failure, bool *cut);
    QVScanNodeList snapshotOfDigests(QVDuplicateGroups *groups, bool *cut) const;

    // The database, or null for files in memory.
    QVScanStore *store_ = nullptr;
    QVScanNodePtr node_;
    QVScanNodeList files_;
    // A deque: it grows without moving what it holds.
    std::deque<Candidate> candidates_;
    // Whether the file keeps digests with the file's identity yet (older
    // files gain the columns with the first digests stored).
    bool identityColumns_ = false;
};
