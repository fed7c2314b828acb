#include "platform/QVDirectoryWalker.h"

#include "platform/QVDirectoryPrefetcher.h"
#include "platform/QVFileFacts.h"
#include "platform/QVMountPointsBelow.h"
#include "platform/QVStorageDevice.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t listingBufferSize = 1024 * 1024;
// How often the walk gives back the memory of the entries it has passed.
constexpr size_t releaseInterval = 4096;
constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int maxWorkers = 7;
constexpr int rotationalDiskWorkers = 1;
constexpr int maxWaitingReaders = 8;

} // namespace

int QVDirectoryWalker::defaultWorkerCount()
{
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 0, maxWorkers);
}

int QVDirectoryWalker::defaultWaitingReaderCount()
{
    return defaultWorkerCount() > 0 ? std::clamp(int(std::thread::hardware_concurrency()), 0, maxWaitingReaders) : 0;
}

QVDirectoryWalker::QVDirectoryWalker(Visitor &visitor, Dispatch dispatch, int workers)
    : visitor_(visitor), dispatch_(dispatch), requestedWorkers_(dispatch ? workers : 0), buffer_(listingBufferSize)
{
}

QVDirectoryWalker::~QVDirectoryWalker()
{
    finish();
}

bool QVDirectoryWalker::walk(std::string_view rootPath)
{
    finish();
    path_.assign(rootPath);
    rootLength_ = path_.size();
    const int fd = ::open(path_.c_str(), folderOpenFlags);
    if (fd < 0)
        return visitor_.failed(rootPath, 0, errno) != Action::Stop;
    auto root = std::make_shared<QVPrefetchJob>();
    root->listing.take(fd);
    root->device = root->listing.device();
    root->inode = root->listing.inode();
    chooseConcurrency(root->device);
    if (workers_ > 0) {
        prefetcher_ = std::make_unique<QVDirectoryPrefetcher>(fd, path_, visitor_, dispatch_, workers_, stop_,
                                                              factHelpers_, waitingDispatch_, waitingReadersOfWalk_,
                                                              mountPoints_);
        root->readAhead = true;
    }
    root->listing.readEntries(buffer_, stop_, nullptr, dispatch_, factHelpers_, nullptr, mountPointsIn(path_));
    root->listed = true;
    bool completed = enter(std::move(root));
    while (completed && depth_ > 0) {
        const Frame &frame = frames_[depth_ - 1];
        completed = frame.next < frame.job->listing.size() ? visitNext() : leaveFrame();
    }
    finish();
    return completed;
}

// A hard disk loses more to the seeks of parallel readers than it gains:
// one worker reads ahead there, nobody helps with a folder's facts, and no
// reader is added while it waits.
void QVDirectoryWalker::chooseConcurrency(uint64_t device)
{
    const bool rotational = requestedWorkers_ > 0 && QVStorageDevice::isRotational(device);
    workers_ = rotational ? std::min(requestedWorkers_, rotationalDiskWorkers) : requestedWorkers_;
    factHelpers_ = rotational ? 0 : workers_;
    waitingReadersOfWalk_ = rotational ? 0 : waitingReaders_;
}

// Stops the read-ahead first (its workers may still be reading), then
// closes and forgets every folder of the walk.
void QVDirectoryWalker::finish()
{
    prefetcher_.reset();
    frames_.clear();
    depth_ = 0;
}

// Makes the listed `job` the current folder and tells the visitor.
bool QVDirectoryWalker::enter(std::shared_ptr<QVPrefetchJob> job)
{
    if (frames_.size() <= depth_)
        frames_.emplace_back();
    Frame &frame = frames_[depth_];
    frame.job = std::move(job);
    frame.pathLength = path_.size();
    frame.next = 0;
    frame.nextChild = 0;
    frame.reopenBeforeNext = false;
    frame.lossReported = false;
    ++depth_;
    closeFoldersLeavingTheLadder();
    QVPrefetchJob &current = *frame.job;
    if (current.listing.listError() != 0
        && visitor_.failed(pathOfFrame(frame), depth_ - 1, current.listing.listError()) == Action::Stop)
        return false;
    if (prefetcher_ && current.readAhead) {
        if (current.enterable.size() != current.listing.size())
            prefetcher_->markEnterable(current);
        prefetcher_->offerChildren(frame.job, 0, 0);
    }
    visitor_.willVisitEntries(depth_, current.listing.size(), current.listing.identity());
    return true;
}

bool QVDirectoryWalker::visitNext()
{
    if (frames_[depth_ - 1].reopenBeforeNext) {
        if (!reopenFrame(depth_ - 1))
            return false;
        if (frames_[depth_ - 1].reopenBeforeNext)
            return true; // moved away: nothing of it is left to visit
    }
    Frame &frame = frames_[depth_ - 1];
    const size_t index = frame.next++;
    QVDirectoryListing &listing = frame.job->listing;
    if (index % releaseInterval == 0)
        listing.releaseBefore(index);
    if (listing.isMountPointLeftAlone(index))
        return true;
    const std::string_view name = listing.nameView(index);
    setEntryPath(frame, name);
    if (const int error = listing.error(index))
        return visitor_.failed(path_, depth_, error) != Action::Stop;
    const QVFileFacts facts = listing.facts(index);
    const Entry entry{name, std::string_view(path_), depth_, facts, this};
    const Action action = visitor_.visit(entry);
    if (action == Action::Stop)
        return false;
    if (action == Action::Continue && facts.isDirectory())
        return enterFolder(frame, index, name.data());
    if (std::shared_ptr<QVPrefetchJob> job = childJob(frame, index))
        prefetcher_->drop(job);
    return true;
}

// The job offered for entry `index` of the frame, if any.
std::shared_ptr<QVPrefetchJob> QVDirectoryWalker::childJob(Frame &frame, size_t index)
{
    const auto &children = frame.job->children;
    while (frame.nextChild < children.size() && children[frame.nextChild].first < index)
        ++frame.nextChild;
    if (prefetcher_)
        prefetcher_->offerChildren(frame.job, frame.nextChild, index);
    if (frame.nextChild < children.size() && children[frame.nextChild].first == index)
        return children[frame.nextChild++].second;
    return nullptr;
}

bool QVDirectoryWalker::enterFolder(Frame &frame, size_t index, const char *name)
{
    std::shared_ptr<QVPrefetchJob> job = childJob(frame, index);
    if (job && prefetcher_->take(job))
        return enter(std::move(job));
    if (!job)
        job = frame.job->makeChild(uint32_t(index));
    // A folder listed ahead keeps no descriptor. When it, or a folder above
    // it, can no longer be opened as the one the walk listed (it moved, or
    // no descriptor is left), this folder cannot be entered: the folder
    // that could not be opened is reported, once, at its own level, this
    // one as a folder not listed, and the walk goes on with the listings
    // it holds.
    if (frame.job->listing.fd() < 0) {
        size_t lostLevel = 0;
        if (const int error = openFrames(depth_ - 1, lostLevel))
            return reportLoss(lostLevel, error) && visitor_.failed(path_, depth_, error) != Action::Stop;
    }
    const int fd = ::openat(frame.job->listing.fd(), name, folderOpenFlags);
    if (fd < 0)
        return visitor_.failed(path_, depth_, errno) != Action::Stop;
    // The walk reads this folder itself: no worker has it.
    job->state = QVPrefetchJob::State::Taken;
    job->listing.read(fd, buffer_, stop_, nullptr, dispatch_, factHelpers_, mountPointsIn(path_));
    job->listed = true;
    job->enterable.clear();
    job->offered = 0;
    job->children.clear();
    return enter(std::move(job));
}

bool QVDirectoryWalker::leaveFrame()
{
    Frame &frame = frames_[depth_ - 1];
    // Only the shell of the job stays (its parent lists it): give back the
    // entries and the descriptor now.
    frame.job->listing.clear();
    frame.job->children.clear();
    frame.job->enterable.clear();
    frame.job.reset();
    --depth_;
    return true;
}

// Whether the folder of frame `index` stays open while the walk is at frame
// `current`: the root always; others for openWindow levels, doubled for
// every factor two of their index.
bool QVDirectoryWalker::staysOpen(size_t index, size_t current)
{
    if (index == 0)
        return true;
    const int zeros = std::countr_zero(index);
    return zeros >= 40 || current - index <= (openWindow << zeros);
}

// The walk has just gone one level deeper: close the folders that no
// longer stay open (at most one per power of two).
void QVDirectoryWalker::closeFoldersLeavingTheLadder()
{
    const size_t current = depth_ - 1;
    for (int zeros = 0; (openWindow << zeros) < current; ++zeros) {
        const size_t index = current - 1 - (openWindow << zeros);
        if (index != 0 && std::countr_zero(index) == zeros)
            closeFrame(frames_[index]);
    }
}

// The walk lets go of a folder it is below: before it visits the folder's
// next entry it makes sure the folder is still the one it listed.
void QVDirectoryWalker::closeFrame(Frame &frame)
{
    frame.job->listing.close();
    frame.reopenBeforeNext = true;
}

// The current frame's folder was closed and its next entry is due: reopen
// it level by level from the nearest open folder above. A level that
// cannot be reopened as the folder the walk listed (moved, removed,
// replaced, or no descriptor left) is reported once, and it and the levels
// below it are given up: each of those with entries left to visit is
// reported too, as a folder the walk could not list in full. Returns false
// when the visitor stopped the walk.
bool QVDirectoryWalker::reopenFrame(size_t index)
{
    size_t lostLevel = 0;
    const int error = openFrames(index, lostLevel);
    if (error == 0)
        return true;
    bool goOn = reportLoss(lostLevel, error);
    for (size_t level = lostLevel + 1; goOn && level <= index; ++level)
        if (frames_[level].next < frames_[level].job->listing.size())
            goOn = reportLoss(level, error);
    loseFrames(lostLevel, index);
    return goOn;
}

// Tells the visitor that the folder of frame `level` could not be opened
// again, unless it was told already. Returns false when the visitor
// stopped the walk.
bool QVDirectoryWalker::reportLoss(size_t level, int error)
{
    Frame &frame = frames_[level];
    if (frame.lossReported)
        return true;
    frame.lossReported = true;
    return visitor_.failed(pathOfFrame(frame), level, error) != Action::Stop;
}

// Opens the folders of frames up to `index` that are closed, from the
// nearest open one above, each checked against the identity its parent's
// listing saw. Those above `index` that do not stay open are closed again.
// Returns 0, or the errno value of the level `failedLevel` that could not
// be opened (the levels from there down stay closed).
int QVDirectoryWalker::openFrames(size_t index, size_t &failedLevel)
{
    size_t open = index;
    while (open > 0 && frames_[open].job->listing.fd() < 0)
        --open;
    int error = 0;
    size_t level = open + 1;
    for (; level <= index && error == 0; ++level) {
        error = reopenLevel(level);
        if (error == 0)
            frames_[level].reopenBeforeNext = false;
    }
    for (size_t above = open + 1; above < index; ++above)
        if (!staysOpen(above, index) && frames_[above].job->listing.fd() >= 0)
            closeFrame(frames_[above]);
    failedLevel = level - 1;
    return error;
}

// The descriptor of frame `index`'s folder, opened again when closed; a
// negative errno value when it cannot be (the walk goes on with what the
// listing holds, and reports the folder once it has to reopen it itself).
int QVDirectoryWalker::folderFd(size_t index)
{
    const int fd = frames_[index].job->listing.fd();
    if (fd >= 0)
        return fd;
    size_t failedLevel = 0;
    const int error = openFrames(index, failedLevel);
    return error == 0 ? frames_[index].job->listing.fd() : -error;
}

int QVDirectoryWalker::currentFolderFd()
{
    return depth_ > 0 ? folderFd(depth_ - 1) : -EBADF;
}

int QVDirectoryWalker::Entry::directoryFd() const
{
    if (!walker)
        return -1;
    const int fd = walker->currentFolderFd();
    return fd >= 0 ? fd : -1;
}

// Opens the folder of frame `index` in its parent's open folder, by the
// name the parent's listing gave it. Returns 0 or the errno value (ESTALE
// for another folder now under that name).
int QVDirectoryWalker::reopenLevel(size_t index)
{
    const QVPrefetchJob &parent = *frames_[index - 1].job;
    QVPrefetchJob &job = *frames_[index].job;
    const int fd = ::openat(parent.listing.fd(), parent.listing.name(frames_[index - 1].next - 1), folderOpenFlags);
    if (fd < 0)
        return errno;
    uint64_t device = 0;
    uint64_t inode = 0;
    if (!QVReadOpenFileIdentity(fd, device, inode) || device != job.device || inode != job.inode) {
        ::close(fd);
        return ESTALE;
    }
    job.listing.setFd(fd);
    return 0;
}

// Frames [from, to] cannot be reached any more: none of their remaining
// entries will be visited.
void QVDirectoryWalker::loseFrames(size_t from, size_t to)
{
    for (size_t index = from; index <= to; ++index) {
        Frame &frame = frames_[index];
        closeFrame(frame);
        frame.next = frame.job->listing.size();
        dropRemainingChildren(frame);
    }
}

void QVDirectoryWalker::dropRemainingChildren(Frame &frame)
{
    if (!prefetcher_)
        return;
    auto &children = frame.job->children;
    for (; frame.nextChild < children.size(); ++frame.nextChild)
        prefetcher_->drop(children[frame.nextChild].second);
}

std::string_view QVDirectoryWalker::pathOfFrame(const Frame &frame) const
{
    return std::string_view(path_).substr(0, frame.pathLength);
}

void QVDirectoryWalker::setEntryPath(const Frame &frame, std::string_view name)
{
    path_.resize(frame.pathLength);
    if (path_.empty() || path_.back() != '/')
        path_.push_back('/');
    path_.append(name);
}

// The names of the mount points to leave alone in the folder at
// `folderPath` (a path below the walk's root, or the root itself).
std::span<const std::string> QVDirectoryWalker::mountPointsIn(std::string_view folderPath) const
{
    if (!mountPoints_ || mountPoints_->empty())
        return {};
    std::string_view relative = folderPath.substr(std::min(rootLength_, folderPath.size()));
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    return mountPoints_->namesIn(relative);
}
