#pragma once
// The check for loops of parent links (QVParentLoopCheck) of a large scan
// database, started as the store opens and run on the user-initiated
// pool: it reads the whole parent index, which for a scan of a million
// items takes longer than a window may wait, so the first reads below the
// root should find it done or nearly so. The index is read in
// `rangeCount` ranges of parent ids by up to `threadCount` pool threads at
// once, each on a read-only connection of its own, opened on the pool and
// kept for the next range it takes. The ranges split the ids evenly, not
// the rows: a folder of 100,000 files puts all their rows in the range of
// its one id, and a pool thread may start late or stop for a while. With
// many more ranges than threads, each thread takes the next range as it
// finishes one, so the threads end within about one range of each other.
//
// A read that needs the answer asks result(): it reads the ranges no pool
// thread has started itself and waits only for those under way. cancel()
// stops it (closing the store must not leave the file open behind it).

#include "engine/store/QVReaderConnections.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QVParallelFor;

class QVParentLoopCheckTask {
public:
    static constexpr size_t rangeCount = 64;
    static constexpr size_t threadCount = 8;

    // Starts the check of the file at `path`, whose largest row id is
    // `largestRowID`. A connection reads its range only while the file at
    // `path` is still the one with `device` and `inode` (the store's own,
    // read before the store opened it): another file may have taken its
    // place meanwhile, and the range then counts as unread.
    static std::shared_ptr<QVParentLoopCheckTask> start(std::string path, uint64_t device, uint64_t inode,
                                                        int64_t largestRowID);
    // Cancels (see cancel()).
    ~QVParentLoopCheckTask();
    QVParentLoopCheckTask(const QVParentLoopCheckTask &) = delete;
    QVParentLoopCheckTask &operator=(const QVParentLoopCheckTask &) = delete;

    // The answer of QVParentLoopCheck::findsLoop() for the file: true for a
    // loop, false for none, none when the rows could not be read or the
    // check was cancelled.
    std::optional<bool> result();
    // Stops the ranges being read, drops those not started and closes the
    // connections.
    void cancel();

private:
    QVParentLoopCheckTask(std::string path, uint64_t device, uint64_t inode, int64_t largestRowID);
    void checkRange(size_t index);
    std::optional<bool> combinedAnswer();

    std::vector<int64_t> lowestOfRange_; // each range ends below the next one's
    std::vector<std::optional<bool>> rangeAnswers_;
    // Each range's connection, opened on the pool and kept for the next
    // range its thread takes; a cancelled check opens no more, nor does one
    // that could not open the store's file (its ranges count as unread).
    QVReaderConnections connections_;
    std::unique_ptr<QVParallelFor> ranges_;

    std::mutex mutex_; // result() and cancel()
    bool finished_ = false;
    std::optional<bool> answer_;
};
