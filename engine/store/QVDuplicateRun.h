#pragma once
// One run of duplicate detection over a subtree of a scan database: the
// work behind QVScanStore::duplicateFilesUnderNode().
//
// Files are duplicates when their contents are the same: the groups are
// those of hashing in full every counted file whose byte length another
// one shares and that is unchanged since the scan, whatever blocks each
// copy occupies (a sparse file and its dense copy, a copy with blocks
// allocated ahead). Most files are never read in full:
//  1. every counted file of the subtree is checked on disk (lstat); a file
//     that changed or vanished since the scan, or is empty, drops out and
//     loses its digest; a stored digest that still describes the file
//     (QVStoredDigest: sizes, times and inode) is kept without reading it,
//     any other is cleared before the first report, so no report pairs
//     files by a stale digest;
//  2. the remaining files are bucketed by byte length; a file alone in its
//     bucket cannot have a twin;
//  3. in buckets where a digest is still missing, every member's first and
//     last 4 KiB are hashed; a file without a partner of equal signature
//     cannot have a twin either (small files are read whole here, and
//     that read gives their digest);
//  4. what is left is hashed in full, 100 files at a time in parallel; the
//     digests are stored with the file's identity in one transaction, and
//     the groups so far reported, whenever a report is due (every
//     reportIntervalMs, and after the last batch), while the next batch is
//     being read. A commit waits for the disk, so a run stores a few times
//     a second, not per batch.
// Files are read on the user-initiated pool, outside the store's lock. At
// the root, the candidates (and the groups) are read in one pass over the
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

class QVParallelFor;
class QVScanStore;

class QVDuplicateRun {
public:
    QVDuplicateRun(QVScanStore &store, QVScanNodePtr node);

    QVScanNodeList run(QVDuplicateGroups *groupsByPath, const QVDuplicateProgress &progress, QVError *error,
                       bool *cut = nullptr);

    // Files hashed at a time.
    static constexpr size_t batchLength = 100;
    // The least time between two stores of digests (and reports); 0
    // stores and reports after every batch.
    static std::atomic<int> reportIntervalMs;

private:
    enum class Fate { Dropped, DigestValid, NeedsDigest };

    struct Candidate {
        int64_t id = 0;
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
    void checkCandidates();
    void checkCandidate(Candidate &candidate) const;
    std::vector<size_t> filesToDigest();
    std::vector<size_t> survivorsOfBucket(const std::vector<size_t> &bucket);
    bool clearStaleDigests(QVError *error);
    std::unique_ptr<QVParallelFor> startHashing(std::vector<size_t> batch);
    bool storeBatch(const std::vector<size_t> &batch, QVError *error);
    QVScanNodeList snapshot(QVDuplicateGroups *groups, std::optional<QVError> *failure, bool *cut);

    QVScanStore &store_;
    QVScanNodePtr node_;
    // A deque: it grows without moving what it holds.
    std::deque<Candidate> candidates_;
    // Whether the file keeps digests with the file's identity yet (older
    // files gain the columns with the first digests stored).
    bool identityColumns_ = false;
};
