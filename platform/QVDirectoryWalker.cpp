#include "platform/QVDirectoryWalker.h"

#include "platform/QVDirectoryPrefetcher.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t listingBufferSize = 128 * 1024;
constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int maxWorkers = 7;

// Device and inode of an open folder, as statx reports them.
bool identityOf(int fd, uint64_t &device, uint64_t &inode)
{
    struct statx buffer;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO, &buffer) != 0)
        return false;
    device = (uint64_t(buffer.stx_dev_major) << 32) | buffer.stx_dev_minor;
    inode = buffer.stx_ino;
    return true;
}

} // namespace

int QVDirectoryWalker::defaultWorkerCount()
{
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 0, maxWorkers);
}

QVDirectoryWalker::QVDirectoryWalker(Visitor &visitor, Dispatch dispatch, int workers)
    : visitor_(visitor), dispatch_(dispatch), workers_(dispatch ? workers : 0), buffer_(listingBufferSize)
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
    const int fd = ::open(path_.c_str(), folderOpenFlags);
    if (fd < 0)
        return visitor_.failed(rootPath, 0, errno) != Action::Stop;
    auto root = std::make_shared<QVPrefetchJob>();
    identityOf(fd, root->device, root->inode);
    if (workers_ > 0) {
        prefetcher_ = std::make_unique<QVDirectoryPrefetcher>(fd, path_, visitor_, dispatch_, workers_, stop_);
        root->readAhead = true;
    }
    root->listing.read(fd, buffer_, stop_);
    root->listed = true;
    bool completed = enter(std::move(root));
    while (completed && depth_ > 0) {
        const Frame &frame = frames_[depth_ - 1];
        completed = frame.next < frame.job->listing.size() ? visitNext() : leaveFrame();
    }
    finish();
    return completed;
}

// Stops the read-ahead first (its workers may still be reading), then
// closes and forgets every folder of the walk.
void QVDirectoryWalker::finish()
{
    prefetcher_.reset();
    frames_.clear();
    depth_ = 0;
    outermostOpen_ = 0;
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
    ++depth_;
    if (depth_ - outermostOpen_ > maxOpenFolders)
        closeOutermostOpenFolder();
    QVPrefetchJob &current = *frame.job;
    if (current.listing.listError() != 0
        && visitor_.failed(pathOfFrame(frame), depth_ - 1, current.listing.listError()) == Action::Stop)
        return false;
    if (prefetcher_ && current.readAhead) {
        if (current.enterable.size() != current.listing.size())
            prefetcher_->markEnterable(current);
        prefetcher_->offerChildren(frame.job);
    }
    visitor_.willVisitEntries(depth_, current.listing.size());
    return true;
}

bool QVDirectoryWalker::visitNext()
{
    Frame &frame = frames_[depth_ - 1];
    const size_t index = frame.next++;
    const QVDirectoryListing &listing = frame.job->listing;
    const char *name = listing.name(index);
    setEntryPath(frame, name);
    if (const int error = listing.error(index))
        return visitor_.failed(path_, depth_, error) != Action::Stop;
    const QVFileFacts &facts = listing.facts(index);
    const Entry entry{std::string_view(name), std::string_view(path_), depth_, listing.fd(), facts};
    const Action action = visitor_.visit(entry);
    if (action == Action::Stop)
        return false;
    if (action == Action::Continue && facts.isDirectory())
        return enterFolder(frame, index, name);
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
    const int fd = ::openat(frame.job->listing.fd(), name, folderOpenFlags);
    if (fd < 0)
        return visitor_.failed(path_, depth_, errno) != Action::Stop;
    // The walk reads this folder itself: no worker has it.
    job->state = QVPrefetchJob::State::Taken;
    job->listing.read(fd, buffer_, stop_);
    job->listed = true;
    job->enterable.clear();
    job->offered = 0;
    job->children.clear();
    return enter(std::move(job));
}

bool QVDirectoryWalker::leaveFrame()
{
    const size_t index = depth_ - 1;
    if (index > 0 && frames_[index - 1].job->listing.fd() < 0
        && !reopenParent(frames_[index], frames_[index - 1], index - 1))
        return false;
    Frame &frame = frames_[index];
    // Only the shell of the job stays (its parent lists it): give back the
    // entries and the descriptor now.
    frame.job->listing.clear();
    frame.job->children.clear();
    frame.job->enterable.clear();
    frame.job.reset();
    --depth_;
    return true;
}

// Climbing back into a folder that was closed to save descriptors: reopen
// it through the child's "..", and only when it is still the same folder.
// Otherwise its remaining entries are reported lost.
bool QVDirectoryWalker::reopenParent(Frame &child, Frame &parent, size_t parentDepth)
{
    outermostOpen_ = parentDepth;
    int error = ESTALE;
    const int childFd = child.job->listing.fd();
    if (childFd >= 0) {
        const int fd = ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        } else {
            uint64_t device = 0;
            uint64_t inode = 0;
            if (identityOf(fd, device, inode) && device == parent.job->device && inode == parent.job->inode) {
                parent.job->listing.setFd(fd);
                return true;
            }
            ::close(fd);
        }
    }
    const bool entriesLeft = parent.next < parent.job->listing.size();
    parent.next = parent.job->listing.size();
    dropRemainingChildren(parent);
    if (entriesLeft)
        return visitor_.failed(pathOfFrame(parent), parentDepth, error) != Action::Stop;
    return true;
}

void QVDirectoryWalker::dropRemainingChildren(Frame &frame)
{
    if (!prefetcher_)
        return;
    auto &children = frame.job->children;
    for (; frame.nextChild < children.size(); ++frame.nextChild)
        prefetcher_->drop(children[frame.nextChild].second);
}

void QVDirectoryWalker::closeOutermostOpenFolder()
{
    frames_[outermostOpen_++].job->listing.close();
}

std::string_view QVDirectoryWalker::pathOfFrame(const Frame &frame) const
{
    return std::string_view(path_).substr(0, frame.pathLength);
}

void QVDirectoryWalker::setEntryPath(const Frame &frame, const char *name)
{
    path_.resize(frame.pathLength);
    if (path_.empty() || path_.back() != '/')
        path_.push_back('/');
    path_.append(name);
}
