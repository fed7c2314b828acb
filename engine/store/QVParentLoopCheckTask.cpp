#include "engine/store/QVParentLoopCheckTask.h"

#include "engine/store/QVParentLoopCheck.h"
#include "platform/QVDispatch.h"
#include "platform/QVParallelFor.h"

#include <sqlite3.h>

#include <limits>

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
    : rangeAnswers_(rangeCount), connections_(std::move(path), device, inode)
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

void QVParentLoopCheckTask::checkRange(size_t index)
{
    sqlite3 *database = connections_.take();
    if (!database)
        return;
    const int64_t low = lowestOfRange_[index];
    const int64_t high = index + 1 < lowestOfRange_.size() ? lowestOfRange_[index + 1] - 1
                                                           : std::numeric_limits<int64_t>::max();
    rangeAnswers_[index] = QVParentLoopCheck::anyRowAfterItsParentAmong(database, low, high);
    connections_.giveBack(database);
}

std::optional<bool> QVParentLoopCheckTask::result()
{
    std::lock_guard guard(mutex_);
    if (finished_)
        return answer_;
    ranges_->wait();
    answer_ = combinedAnswer();
    connections_.closeAll();
    finished_ = true;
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
    return QVParentLoopCheck::linksFormLoop(connections_.anyConnection());
}

void QVParentLoopCheckTask::cancel()
{
    std::lock_guard guard(mutex_);
    if (finished_)
        return;
    connections_.interrupt();
    ranges_->cancel();
    answer_ = std::nullopt;
    connections_.closeAll();
    finished_ = true;
}
