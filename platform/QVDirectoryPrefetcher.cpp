#include "platform/QVDirectoryPrefetcher.h"

#include "platform/QVFileFacts.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

// Listings done but not yet taken hold their entries (not their
// descriptor). Workers stop at the high marks and are started again only
// once the walk has brought both below the low marks, so they do not start
// and stop for every folder. Small folders are the rule: the marks let the
// workers stay hundreds of folders ahead of the walk.
constexpr size_t maxDoneJobs = 512;
constexpr size_t maxBufferedEntries = 16384;
constexpr size_t restartDoneJobs = maxDoneJobs / 2;
constexpr size_t restartBufferedEntries = maxBufferedEntries / 2;
// Jobs offered, at work or done: bounds the memory of the offers.
constexpr size_t maxLiveJobs = 2048;
// Subfolders of one folder offered ahead of the walk at a time. Offered all
// at once, the thousands of subfolders of a wide folder would fill the
// limit above with folders the walk reaches last and leave no room for the
// subfolders of the one it is in: the walk would list those itself, one by
// one, while the workers wait. The walk offers more as it passes them.
constexpr size_t offeredAheadPerFolder = 64;
// When this many of the last 64 listings read from the disk (a cold
// cache), readers that mostly sleep are added, so that more requests are in
// flight at once.
constexpr int waitsForMoreReaders = 16;
constexpr size_t listingBufferSize = 64 * 1024;
// How long the walk watches a folder being listed before it sleeps until
// the folder is done, and how often it reads the clock meanwhile.
constexpr std::chrono::microseconds briefWait{100};
constexpr int looksBetweenClockReadings = 64;

// Tells the processor the thread is waiting on a memory location: the
// other hyperthread of its core runs meanwhile.
inline void relaxProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Every worker takes the lock once per folder and holds it for a few
// microseconds: one that finds it taken watches it about as long before
// it sleeps on it, which would cost a thread switch each way.
constexpr int looksAtATakenLock = 200;

void lockBriefly(std::unique_lock<std::mutex> &lock)
{
    for (int look = 0; look < looksAtATakenLock; ++look) {
        if (lock.try_lock())
            return;
        relaxProcessor();
    }
    lock.lock();
}

// The blocks this thread has read from a disk so far.
long blocksReadByThisThread()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_inblock;
}

// Read-ahead tasks to start: on the workers' pool, and on the pool of
// readers added while listings wait for the disk.
struct QVTaskStarts {
    size_t workers = 0;
    size_t waitingReaders = 0;
    bool any() const { return workers + waitingReaders != 0; }
};

// A folder's next subfolders as jobs, built outside the lock, and the
// index of the entry where building them stopped.
struct QVPrepared {
    std::vector<std::shared_ptr<QVPrefetchJob>> jobs;
    size_t end = 0;
};

// Orders a heap of jobs so that the one first in the walk's order is on
// top.
struct LaterInTheWalk {
    bool operator()(const std::shared_ptr<QVPrefetchJob> &a, const std::shared_ptr<QVPrefetchJob> &b) const
    {
        return b->key < a->key;
    }
};

// The job's subfolders offered so far beyond the `passed` ones the walk
// has gone by.
size_t offeredAhead(const QVPrefetchJob &job, size_t passed)
{
    return job.children.size() - std::min(passed, job.children.size());
}

std::string joinPath(std::string_view root, std::string_view relative, std::string_view name)
{
    std::string path(root);
    for (std::string_view part : {relative, name}) {
        if (part.empty())
            continue;
        if (path.empty() || path.back() != '/')
            path.push_back('/');
        path.append(part);
    }
    return path;
}

} // namespace

std::shared_ptr<QVPrefetchJob> QVPrefetchJob::makeChild(uint32_t index) const
{
    auto child = std::make_shared<QVPrefetchJob>();
    const std::string_view name = listing.nameView(index);
    // Deep folders are left to the walk: their keys and paths would cost
    // time and memory in proportion to their depth.
    if (readAhead && relativePath.size() + name.size() + 1 <= QVDirectoryPrefetcher::longestRelativePath) {
        child->readAhead = true;
        child->key.reserve(key.size() + 1);
        child->key = key;
        child->key.push_back(index);
        child->relativePath = relativePath.empty() ? std::string(name) : relativePath + "/" + std::string(name);
    }
    child->device = listing.facts(index).device();
    child->inode = listing.facts(index).inode;
    child->depth = depth + 1;
    return child;
}

struct QVDirectoryPrefetcher::Shared {
    int rootFd = -1;
    std::string rootPath;
    const QVDirectoryWalker::Visitor *visitor = nullptr;
    const QVMountPointsBelow *mountPoints = nullptr;
    Dispatch dispatch = nullptr;
    size_t maxWorkers = 0;
    // Readers added while listings mostly wait for the disk, and the pool
    // they run on.
    size_t waitingReaders = 0;
    Dispatch waitingDispatch = nullptr;
    uint64_t recentWaits = 0; // one bit per recent listing: it read from the disk
    int factHelpers = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stop{false};
    const std::atomic<bool> *walkStop = nullptr;
    // Pending jobs, the first in the walk's order on top. A job the walk
    // takes or drops while it is pending stays in the heap, no longer
    // Pending, until it comes to the top: the heap's vector keeps its room,
    // so offering and taking jobs allocates and frees nothing under the
    // lock that every worker takes once per folder.
    std::vector<std::shared_ptr<QVPrefetchJob>> pending;
    size_t pendingCount = 0; // jobs of `pending` still Pending
    std::atomic<size_t> liveJobs{0};
    std::atomic<size_t> doneJobs{0};
    std::atomic<size_t> bufferedEntries{0};
    size_t tasks = 0;    // dispatched and not yet finished
    size_t working = 0;  // tasks that are running
    std::atomic<bool> resting{false};  // workers stopped at a high mark
    bool walkWaiting = false;   // the walk waits for a running job
    // Listing buffers of tasks that have ended, for the next ones: a walk
    // allocates one per worker at most.
    std::vector<QVListingBuffer> spareBuffers;
    // Large folders being read in parts, whose parts are not all taken.
    std::vector<std::shared_ptr<const std::function<void()>>> helpWanted;

    ~Shared()
    {
        if (rootFd >= 0)
            ::close(rootFd);
    }

    bool hasRoom() const { return doneJobs < maxDoneJobs && bufferedEntries < maxBufferedEntries; }
    bool hasRoomToRestart() const
    {
        return doneJobs <= restartDoneJobs && bufferedEntries <= restartBufferedEntries;
    }
    void markEnterable(QVPrefetchJob &job) const;
    void prepareChildren(QVPrepared &prepared, const QVPrefetchJob &job, size_t passed) const;
    void publishLocked(QVPrepared &prepared, QVPrefetchJob &job);
    bool offerLocked(QVPrefetchJob &job, const std::shared_ptr<QVPrefetchJob> &child);
    size_t workerLimitLocked() const;
    QVTaskStarts tasksToStartLocked();
    void startTasks(const std::shared_ptr<Shared> &self, QVTaskStarts starts);
    void work(const std::shared_ptr<Shared> &self);
    void list(QVPrefetchJob &job, QVListingBuffer &buffer);
    void listAhead(QVPrefetchJob &job, QVListingBuffer &buffer, QVPrepared &prepared);
    void keepSpareBufferLocked(QVListingBuffer &buffer);
    std::shared_ptr<QVPrefetchJob> takeFirstPendingLocked();
    // A job of `pending` is no longer Pending; once none is, the heap
    // holds only jobs it no longer needs.
    void leftPendingLocked()
    {
        if (--pendingCount == 0)
            pending.clear();
    }
    void finishLocked(const std::shared_ptr<QVPrefetchJob> &job, QVPrepared &prepared);
    void dropLocked(const std::shared_ptr<QVPrefetchJob> &job);
    void offerHelp(QVPrefetchJob &job, std::function<void()> help);
    void helpLocked(std::unique_lock<std::mutex> &lock, std::shared_ptr<const std::function<void()>> help);
};

void QVDirectoryPrefetcher::Shared::markEnterable(QVPrefetchJob &job) const
{
    const QVDirectoryListing &listing = job.listing;
    job.enterable.assign(listing.size(), 0);
    for (size_t i = 0; i < listing.size(); ++i) {
        if (listing.isMountPointLeftAlone(i) || listing.error(i) != 0 || !listing.facts(i).isDirectory())
            continue;
        const std::string_view name = listing.nameView(i);
        const std::string path = joinPath(rootPath, job.relativePath, name);
        const QVFileFacts facts = listing.facts(i);
        const QVDirectoryWalker::Entry entry{name, path, job.depth + 1, facts};
        job.enterable[i] = visitor->mayEnter(entry) ? 1 : 0;
    }
}

// Builds the jobs of the job's next subfolders not offered yet, as many as
// keep offeredAheadPerFolder of them beyond the `passed` ones the walk has
// gone by (outside the lock: until the job is done, or once the walk has
// taken it, only one thread touches it).
void QVDirectoryPrefetcher::Shared::prepareChildren(QVPrepared &prepared, const QVPrefetchJob &job,
                                                    size_t passed) const
{
    prepared.jobs.clear();
    prepared.end = job.offered;
    if (!job.listed || !job.readAhead)
        return;
    const size_t ahead = offeredAhead(job, passed);
    if (ahead >= offeredAheadPerFolder)
        return;
    const size_t wanted = offeredAheadPerFolder - ahead;
    size_t index = job.offered;
    for (; index < job.listing.size() && prepared.jobs.size() < wanted; ++index) {
        if (index >= job.enterable.size() || !job.enterable[index])
            continue;
        std::shared_ptr<QVPrefetchJob> child = job.makeChild(uint32_t(index));
        if (!child->readAhead)
            continue;
        child->state = QVPrefetchJob::State::Pending;
        prepared.jobs.push_back(std::move(child));
    }
    prepared.end = index;
}

// Offers the prepared jobs as far as the limit on live jobs (and memory)
// allows; the rest are prepared again at the next offer.
void QVDirectoryPrefetcher::Shared::publishLocked(QVPrepared &prepared, QVPrefetchJob &job)
{
    size_t offeredUpTo = prepared.end;
    for (const std::shared_ptr<QVPrefetchJob> &child : prepared.jobs) {
        if (liveJobs >= maxLiveJobs || !offerLocked(job, child)) {
            offeredUpTo = child->key.back();
            break;
        }
    }
    job.offered = offeredUpTo;
    prepared.jobs.clear();
}

// Offers one job as a child of `job`; false, with nothing changed, when
// there is no memory left to note it.
bool QVDirectoryPrefetcher::Shared::offerLocked(QVPrefetchJob &job, const std::shared_ptr<QVPrefetchJob> &child)
{
    try {
        job.children.emplace_back(child->key.back(), child);
        pending.push_back(child);
    } catch (const std::bad_alloc &) {
        if (!job.children.empty() && job.children.back().second == child)
            job.children.pop_back();
        return false;
    }
    std::push_heap(pending.begin(), pending.end(), LaterInTheWalk());
    ++pendingCount;
    ++liveJobs;
    return true;
}

// The workers, and while the listings mostly wait for the disk the
// readers added for that.
size_t QVDirectoryPrefetcher::Shared::workerLimitLocked() const
{
    return std::popcount(recentWaits) >= waitsForMoreReaders ? maxWorkers + waitingReaders : maxWorkers;
}

QVTaskStarts QVDirectoryPrefetcher::Shared::tasksToStartLocked()
{
    if (resting && hasRoomToRestart())
        resting = false;
    if (stop || resting || !hasRoom())
        return {};
    const size_t wanted = std::min(workerLimitLocked(), pendingCount);
    const size_t count = wanted > tasks ? wanted - tasks : 0;
    QVTaskStarts starts;
    starts.workers = tasks < maxWorkers ? std::min(count, maxWorkers - tasks) : 0;
    starts.waitingReaders = count - starts.workers;
    tasks += count;
    return starts;
}

// Tasks that cannot be handed over for want of memory are not counted:
// the walk reads what they would have.
void QVDirectoryPrefetcher::Shared::startTasks(const std::shared_ptr<Shared> &self, QVTaskStarts starts)
{
    size_t started = 0;
    try {
        for (; started < starts.workers; ++started)
            dispatch([self] { self->work(self); });
        for (; started < starts.workers + starts.waitingReaders; ++started)
            waitingDispatch([self] { self->work(self); });
    } catch (const std::bad_alloc &) {
        std::lock_guard guard(mutex);
        tasks -= starts.workers + starts.waitingReaders - started;
    }
}

// Opens the job's folder by its path below the root and lists it, but only
// when it is still the folder the parent's listing saw. The listing keeps
// no descriptor: the walk opens the folder again if it needs one.
void QVDirectoryPrefetcher::Shared::list(QVPrefetchJob &job, QVListingBuffer &buffer)
{
    const int fd = ::openat(rootFd, job.relativePath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    QVDirectoryListing &listing = job.listing;
    listing.take(fd);
    if (listing.device() != job.device || listing.inode() != job.inode) {
        listing.clear();
        return;
    }
    const QVDirectoryListing::HelpOffer offer = [this, &job](std::function<void()> help) {
        offerHelp(job, std::move(help));
    };
    const std::span<const std::string> mountPointsHere =
        mountPoints ? mountPoints->namesIn(job.relativePath) : std::span<const std::string>();
    listing.readEntries(buffer, &stop, walkStop, dispatch, factHelpers, &offer, mountPointsHere);
    listing.close();
    job.listed = !stop.load() && !(walkStop && walkStop->load());
    if (job.listed)
        markEnterable(job);
}

// Lists the job's folder and prepares its first subfolders as jobs. A
// folder that runs out of memory on the way counts as not read ahead: the
// walk lists it itself (and ends the scan if memory stays short).
void QVDirectoryPrefetcher::Shared::listAhead(QVPrefetchJob &job, QVListingBuffer &buffer, QVPrepared &prepared)
{
    try {
        if (buffer.empty())
            buffer = QVListingBuffer(listingBufferSize);
        list(job, buffer);
        prepareChildren(prepared, job, 0);
    } catch (const std::bad_alloc &) {
        job.listing.clear();
        job.enterable.clear();
        job.listed = false;
        prepared.jobs.clear();
        prepared.end = job.offered;
    }
}

// Keeps a task's listing buffer for the next task; without the memory to
// note it, the buffer goes.
void QVDirectoryPrefetcher::Shared::keepSpareBufferLocked(QVListingBuffer &buffer)
{
    if (buffer.empty())
        return;
    try {
        spareBuffers.push_back(std::move(buffer));
    } catch (const std::bad_alloc &) {
        buffer = QVListingBuffer();
    }
}

// The pending job first in the walk's order (there is one: pendingCount
// is not 0), past those that are no longer pending.
std::shared_ptr<QVPrefetchJob> QVDirectoryPrefetcher::Shared::takeFirstPendingLocked()
{
    while (true) {
        std::pop_heap(pending.begin(), pending.end(), LaterInTheWalk());
        std::shared_ptr<QVPrefetchJob> job = std::move(pending.back());
        pending.pop_back();
        if (job->state == QVPrefetchJob::State::Pending) {
            leftPendingLocked();
            return job;
        }
    }
}

// A worker reads a large folder's facts in parts: the parts not yet taken
// are offered to the other workers and to the walk, and withdrawn once
// every part has been taken.
void QVDirectoryPrefetcher::Shared::offerHelp(QVPrefetchJob &job, std::function<void()> help)
{
    std::lock_guard guard(mutex);
    if (job.help)
        std::erase(helpWanted, job.help);
    job.help.reset();
    if (!help)
        return;
    job.help = std::make_shared<const std::function<void()>>(std::move(help));
    helpWanted.push_back(job.help);
}

// Takes parts of a folder being read until none is left (the lock is
// released meanwhile); the offer then has no more to give.
void QVDirectoryPrefetcher::Shared::helpLocked(std::unique_lock<std::mutex> &lock,
                                               std::shared_ptr<const std::function<void()>> help)
{
    lock.unlock();
    (*help)();
    lock.lock();
    std::erase(helpWanted, help);
}

void QVDirectoryPrefetcher::Shared::finishLocked(const std::shared_ptr<QVPrefetchJob> &job, QVPrepared &prepared)
{
    if (job->dropWhenDone || stop) {
        prepared.jobs.clear();
        job->listing.clear();
        job->state = QVPrefetchJob::State::Dropped;
        --liveJobs;
        return;
    }
    ++doneJobs;
    bufferedEntries += job->listing.size();
    publishLocked(prepared, *job);
    job->state.store(QVPrefetchJob::State::Done, std::memory_order_release);
}

void QVDirectoryPrefetcher::Shared::work(const std::shared_ptr<Shared> &self)
{
    QVPrepared prepared;
    std::unique_lock lock(mutex);
    ++working;
    QVListingBuffer buffer;
    if (!spareBuffers.empty()) {
        buffer = std::move(spareBuffers.back());
        spareBuffers.pop_back();
    }
    // The walk, when it waits for the folder just listed, is woken once the
    // lock is let go: woken under it, it would only wait for the lock.
    bool wakeTheWalk = false;
    long blocksRead = blocksReadByThisThread();
    while (!stop && (!helpWanted.empty() || pendingCount != 0)) {
        if (!helpWanted.empty()) {
            helpLocked(lock, helpWanted.front());
            continue;
        }
        if (!hasRoom()) {
            resting = true;
            break;
        }
        if (working > workerLimitLocked())
            break; // the cache is warm again: a reader added for the disk leaves
        std::shared_ptr<QVPrefetchJob> job = takeFirstPendingLocked();
        job->state = QVPrefetchJob::State::Running;
        lock.unlock();
        if (std::exchange(wakeTheWalk, false))
            changed.notify_all();
        listAhead(*job, buffer, prepared);
        const long blocksNow = blocksReadByThisThread();
        const bool waited = blocksNow != blocksRead;
        blocksRead = blocksNow;
        lockBriefly(lock);
        recentWaits = (recentWaits << 1) | (waited ? 1 : 0);
        finishLocked(job, prepared);
        wakeTheWalk = walkWaiting;
        const QVTaskStarts more = tasksToStartLocked();
        if (more.any()) {
            lock.unlock();
            startTasks(self, more);
            lock.lock();
        }
    }
    if (wakeTheWalk)
        changed.notify_all();
    keepSpareBufferLocked(buffer);
    --working;
    --tasks;
    if (stop)
        changed.notify_all();
}

void QVDirectoryPrefetcher::Shared::dropLocked(const std::shared_ptr<QVPrefetchJob> &top)
{
    std::vector<std::shared_ptr<QVPrefetchJob>> stack{top};
    while (!stack.empty()) {
        std::shared_ptr<QVPrefetchJob> job = std::move(stack.back());
        stack.pop_back();
        switch (job->state) {
        case QVPrefetchJob::State::Pending:
            leftPendingLocked();
            job->state = QVPrefetchJob::State::Dropped;
            --liveJobs;
            break;
        case QVPrefetchJob::State::Running:
            job->dropWhenDone = true;
            break;
        case QVPrefetchJob::State::Done:
            --doneJobs;
            bufferedEntries -= job->listing.size();
            --liveJobs;
            job->state = QVPrefetchJob::State::Dropped;
            job->listing.clear();
            for (auto &child : job->children)
                stack.push_back(std::move(child.second));
            job->children.clear();
            break;
        case QVPrefetchJob::State::Taken:
        case QVPrefetchJob::State::Dropped:
            break;
        }
    }
}

QVDirectoryPrefetcher::QVDirectoryPrefetcher(int rootFd, std::string rootPath,
                                             const QVDirectoryWalker::Visitor &visitor, Dispatch dispatch,
                                             int workers, const std::atomic<bool> *walkStop, int factHelpers,
                                             Dispatch waitingDispatch, int waitingReaders,
                                             const QVMountPointsBelow *mountPoints)
    : shared_(std::make_shared<Shared>())
{
    shared_->mountPoints = mountPoints;
    shared_->factHelpers = factHelpers;
    shared_->walkStop = walkStop;
    shared_->rootFd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    shared_->rootPath = std::move(rootPath);
    shared_->visitor = &visitor;
    shared_->dispatch = dispatch;
    shared_->maxWorkers = shared_->rootFd >= 0 && dispatch && workers > 0 ? size_t(workers) : 0;
    shared_->waitingDispatch = waitingDispatch;
    shared_->waitingReaders = shared_->maxWorkers && waitingDispatch && waitingReaders > 0 ? size_t(waitingReaders) : 0;
}

QVDirectoryPrefetcher::~QVDirectoryPrefetcher()
{
    // Tasks that have not started yet find `stop` set and leave at once;
    // those at work finish their folder first. Waiting for those, and
    // closing the root here rather than with the last task (which a busy
    // pool may start much later), keeps every descriptor of this walk
    // closed once the walk returns.
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->changed.wait(lock, [this] { return shared_->working == 0; });
    shared_->walkStop = nullptr; // the walk's flag may not outlive it
    for (const auto &job : shared_->pending)
        if (job->state == QVPrefetchJob::State::Pending)
            job->state = QVPrefetchJob::State::Dropped;
    shared_->pendingCount = 0;
    shared_->pending.clear();
    if (shared_->rootFd >= 0)
        ::close(shared_->rootFd);
    shared_->rootFd = -1;
}

void QVDirectoryPrefetcher::markEnterable(QVPrefetchJob &job) const
{
    shared_->markEnterable(job);
}

void QVDirectoryPrefetcher::offerChildren(const std::shared_ptr<QVPrefetchJob> &job, size_t passed,
                                          size_t nextEntry)
{
    if (shared_->maxWorkers == 0 || !job->listed || !job->readAhead || job->offered >= job->listing.size())
        return;
    // Topped up in batches, not one folder at a time, to take the lock less.
    if (offeredAhead(*job, passed) > offeredAheadPerFolder / 2)
        return;
    // Entries the walk has gone by are no use ahead of it, and their names
    // may have been given back.
    job->offered = std::max(job->offered, nextEntry);
    QVPrepared prepared;
    shared_->prepareChildren(prepared, *job, passed);
    std::unique_lock lock(shared_->mutex);
    shared_->publishLocked(prepared, *job);
    const QVTaskStarts more = shared_->tasksToStartLocked();
    lock.unlock();
    shared_->startTasks(shared_, more);
}

bool QVDirectoryPrefetcher::take(const std::shared_ptr<QVPrefetchJob> &job)
{
    Shared &shared = *shared_;
    if (job->state.load(std::memory_order_acquire) == QVPrefetchJob::State::Done)
        return takeDone(job);
    std::unique_lock lock(shared.mutex);
    if (job->state == QVPrefetchJob::State::Pending) {
        shared.leftPendingLocked();
        job->state = QVPrefetchJob::State::Taken;
        --shared.liveJobs;
        return false;
    }
    if (job->help)
        shared.helpLocked(lock, job->help);
    lock.unlock();
    const bool listed = awaitBriefly(*job);
    lock.lock();
    if (listed && job->state == QVPrefetchJob::State::Done) {
        lock.unlock();
        return takeDone(job);
    }
    shared.walkWaiting = true;
    shared.changed.wait(lock, [&job] { return job->state != QVPrefetchJob::State::Running; });
    shared.walkWaiting = false;
    if (job->state != QVPrefetchJob::State::Done) {
        job->state = QVPrefetchJob::State::Taken;
        return false;
    }
    lock.unlock();
    return takeDone(job);
}

// Most folders are listed within tens of microseconds: the walk watches the
// job for a while before it sleeps, since going to sleep and being woken
// costs more than that, twice (a virtual machine's processors pay most).
// The walk's processor would only idle meanwhile: the workers have their
// own. True when the job is no longer running.
bool QVDirectoryPrefetcher::awaitBriefly(const QVPrefetchJob &job)
{
    const auto deadline = std::chrono::steady_clock::now() + briefWait;
    while (true) {
        for (int look = 0; look < looksBetweenClockReadings; ++look) {
            if (job.state.load(std::memory_order_acquire) != QVPrefetchJob::State::Running)
                return true;
            relaxProcessor();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

// A finished job: workers no longer touch it, so no lock is needed unless
// resting workers can be started again.
bool QVDirectoryPrefetcher::takeDone(const std::shared_ptr<QVPrefetchJob> &job)
{
    Shared &shared = *shared_;
    job->state.store(QVPrefetchJob::State::Taken, std::memory_order_relaxed);
    --shared.doneJobs;
    --shared.liveJobs;
    shared.bufferedEntries -= job->listing.size();
    if (shared.resting.load(std::memory_order_relaxed) && shared.hasRoomToRestart()) {
        std::unique_lock lock(shared.mutex);
        const QVTaskStarts more = shared.tasksToStartLocked();
        lock.unlock();
        shared.startTasks(shared_, more);
    }
    return job->listed;
}

void QVDirectoryPrefetcher::drop(const std::shared_ptr<QVPrefetchJob> &job)
{
    std::lock_guard lock(shared_->mutex);
    shared_->dropLocked(job);
}
