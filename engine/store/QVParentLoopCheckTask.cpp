#include "engine/store/QVParentLoopCheckTask.h"

#include "engine/store/QVParentLoopCheck.h"
#include "platform/QVDispatch.h"
#include "platform/QVParallelFor.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <limits>

namespace {

// A range is read once from end to end and no page of it twice, so a
// connection keeps only a few pages. With SQLite's usual cache of 2 MB
// each connection allocates fresh memory for every page it reads, and
// eight connections faulting that memory in at once spend more time
// waiting on the kernel than reading (about twice the check's time).
constexpr const char *smallCacheSQL = "PRAGMA cache_size=32";

sqlite3 *openReader(const std::string &path)
{
    sqlite3 *database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        sqlite3_close_v2(database);
        return nullptr;
    }
    // Only a hint: a connection that keeps the usual cache reads the same.
    sqlite3_exec(database, smallCacheSQL, nullptr, nullptr, nullptr);
    return database;
}

bool isStill(const std::string &path, uint64_t device, uint64_t inode)
{
    struct stat now {};
    return ::stat(path.c_str(), &now) == 0 && uint64_t(now.st_dev) == device && uint64_t(now.st_ino) == inode;
}

} // namespace

std::shared_ptr<QVParentLoopCheckTask> QVParentLoopCheckTask::start(std::string path, uint64_t device,
                                                                     uint64_t inode, int64_t largestRowID)
{
    return std::shared_ptr<QVParentLoopCheckTask>(
        new QVParentLoopCheckTask(std::move(path), device, inode, largestRowID));
}

// The ranges split the row ids evenly; the first reaches down to the
// smallest integer and the last up to the largest, so that a parent id
// outside the rows' own is read too.
QVParentLoopCheckTask::QVParentLoopCheckTask(std::string path, uint64_t device, uint64_t inode,
                                             int64_t largestRowID)
    : path_(std::move(path))
    , device_(device)
    , inode_(inode)
    , rangeAnswers_(rangeCount)
{
    lowestOfRange_.push_back(std::numeric_limits<int64_t>::min());
    for (size_t range = 1; range < rangeCount; ++range)
        lowestOfRange_.push_back(int64_t(uint64_t(std::max<int64_t>(largestRowID, 0)) * range / rangeCount) + 1);
    ranges_ = std::make_unique<QVParallelFor>(
        rangeCount, threadCount, [this](size_t range) { checkRange(range); }, QVDispatchUserInitiated);
}

QVParentLoopCheckTask::~QVParentLoopCheckTask()
{
    cancel();
}

// A connection free for a range: one a range before left, or a new one;
// null once the check is cancelled or when the file cannot be opened.
sqlite3 *QVParentLoopCheckTask::takeConnection()
{
    {
        std::lock_guard guard(connectionsMutex_);
        if (cancelled_ || unopenable_)
            return nullptr;
        if (!idleConnections_.empty()) {
            sqlite3 *database = idleConnections_.back();
            idleConnections_.pop_back();
            return database;
        }
    }
    return openConnection();
}

// Opened outside the lock: opening reads the file's schema, which other
// threads need not wait for.
sqlite3 *QVParentLoopCheckTask::openConnection()
{
    sqlite3 *database = openReader(path_);
    // Opened while the path still names the store's file: the same file.
    const bool same = database && isStill(path_, device_, inode_);
    std::lock_guard guard(connectionsMutex_);
    if (!same || cancelled_) {
        unopenable_ = unopenable_ || !same;
        sqlite3_close_v2(database);
        return nullptr;
    }
    connections_.push_back(database);
    return database;
}

void QVParentLoopCheckTask::giveBack(sqlite3 *database)
{
    std::lock_guard guard(connectionsMutex_);
    idleConnections_.push_back(database);
}

void QVParentLoopCheckTask::checkRange(size_t index)
{
    sqlite3 *database = takeConnection();
    if (!database)
        return;
    const int64_t low = lowestOfRange_[index];
    const int64_t high = index + 1 < lowestOfRange_.size() ? lowestOfRange_[index + 1] - 1
                                                           : std::numeric_limits<int64_t>::max();
    rangeAnswers_[index] = QVParentLoopCheck::anyRowAfterItsParentAmong(database, low, high);
    giveBack(database);
}

std::optional<bool> QVParentLoopCheckTask::result()
{
    std::lock_guard guard(mutex_);
    if (finished_)
        return answer_;
    ranges_->wait();
    answer_ = combinedAnswer();
    closeConnections();
    return answer_;
}

// No range unread and none suspect: no loop. A suspect row is followed up
// by reading every link, as findsLoop() does.
std::optional<bool> QVParentLoopCheckTask::combinedAnswer()
{
    bool suspect = false;
    for (const std::optional<bool> &answer : rangeAnswers_) {
        if (!answer)
            return std::nullopt;
        suspect = suspect || *answer;
    }
    if (!suspect)
        return false;
    return QVParentLoopCheck::linksFormLoop(connections_.front());
}

void QVParentLoopCheckTask::cancel()
{
    std::lock_guard guard(mutex_);
    if (finished_)
        return;
    {
        std::lock_guard connectionsGuard(connectionsMutex_);
        cancelled_ = true;
        for (sqlite3 *database : connections_)
            sqlite3_interrupt(database);
    }
    ranges_->cancel();
    answer_ = std::nullopt;
    closeConnections();
}

void QVParentLoopCheckTask::closeConnections()
{
    std::lock_guard guard(connectionsMutex_);
    for (sqlite3 *database : connections_)
        sqlite3_close_v2(database);
    connections_.clear();
    idleConnections_.clear();
    finished_ = true;
}
