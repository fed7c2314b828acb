#pragma once
// The check for loops of parent links (QVParentLoopCheck) of a scan
// database, started as the store opens and run on the user-initiated pool: it
// reads the whole parent index, which for a scan of a million items takes
// longer than a window may wait, so the first reads below the root should
// find it done or nearly so. The index is read in `rangeCount` ranges of
// parent ids at once, each on a read-only connection of its own.
//
// A read that needs the answer asks result(): it reads the ranges no pool
// thread has started itself and waits only for those under way. cancel()
// stops it (closing the store must not leave the file open behind it).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QVParallelFor;
struct sqlite3;

class QVParentLoopCheckTask {
public:
    static constexpr size_t rangeCount = 8;

    // Opens connections to the file at `path` and starts the check on
    // them. Null when they cannot be opened, or when the file now at `path`
    // is not the one with `device` and `inode` (the store's own, read
    // before the store opened it): another file may have taken its place
    // meanwhile.
    static std::shared_ptr<QVParentLoopCheckTask> start(const std::string &path, uint64_t device, uint64_t inode);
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
    QVParentLoopCheckTask(std::vector<sqlite3 *> connections, int64_t largestRowID);
    void checkRange(size_t index);
    std::optional<bool> combinedAnswer();
    void closeConnections();

    std::mutex mutex_;
    std::vector<sqlite3 *> connections_; // one per range
    std::vector<int64_t> lowestOfRange_; // and the range ends below the next one's
    std::vector<std::optional<bool>> rangeAnswers_;
    std::unique_ptr<QVParallelFor> ranges_;
    bool finished_ = false;
    std::optional<bool> answer_;
};
