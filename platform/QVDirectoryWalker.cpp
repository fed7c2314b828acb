#include "platform/QVDirectoryWalker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

constexpr size_t listingBufferSize = 128 * 1024;
// Name buffers above this size are given back when their folder is left.
constexpr size_t keptBufferCapacity = 1024 * 1024;
constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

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

QVDirectoryWalker::QVDirectoryWalker(Visitor &visitor)
    : visitor_(visitor), buffer_(listingBufferSize)
{
}

QVDirectoryWalker::~QVDirectoryWalker()
{
    for (Frame &frame : frames_)
        if (frame.fd >= 0)
            ::close(frame.fd);
}

bool QVDirectoryWalker::walk(std::string_view rootPath)
{
    path_.assign(rootPath);
    depth_ = 0;
    outermostOpen_ = 0;
    const int fd = ::open(path_.c_str(), folderOpenFlags);
    if (fd < 0)
        return visitor_.failed(rootPath, 0, errno) != Action::Stop;
    uint64_t device = 0;
    uint64_t inode = 0;
    identityOf(fd, device, inode);
    bool completed = enter(fd, device, inode);
    while (completed && depth_ > 0) {
        const Frame &frame = frames_[depth_ - 1];
        completed = frame.next < frame.order.size() ? visitNext() : leaveFrame();
    }
    // After a stop, close what is still open.
    for (Frame &frame : frames_) {
        if (frame.fd >= 0)
            ::close(frame.fd);
        frame.fd = -1;
    }
    depth_ = 0;
    return completed;
}

// Makes `fd` the current folder: lists it and tells the visitor.
bool QVDirectoryWalker::enter(int fd, uint64_t device, uint64_t inode)
{
    if (frames_.size() <= depth_)
        frames_.emplace_back();
    Frame &frame = frames_[depth_];
    frame.fd = fd;
    frame.device = device;
    frame.inode = inode;
    frame.pathLength = path_.size();
    frame.next = 0;
    frame.names.clear();
    frame.order.clear();
    ++depth_;
    if (depth_ - outermostOpen_ > maxOpenFolders)
        closeOutermostOpenFolder();
    if (!listFrame(frame, depth_))
        return false;
    visitor_.willVisitEntries(depth_, frame.order.size());
    return true;
}

// Reads every entry name of the frame's folder and sorts them by bytes.
// A failure keeps what was read before it.
bool QVDirectoryWalker::listFrame(Frame &frame, size_t depth)
{
    int error = 0;
    while (error == 0) {
        const ssize_t got = ::getdents64(frame.fd, buffer_.data(), buffer_.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        for (ssize_t offset = 0; offset < got && error == 0;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer_.data() + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (isDotOrDotDot(name))
                continue;
            const size_t length = std::strlen(name);
            if (frame.names.size() + length + 1 > std::numeric_limits<uint32_t>::max()) {
                error = EOVERFLOW;
                break;
            }
            frame.order.push_back(uint32_t(frame.names.size()));
            frame.names.insert(frame.names.end(), name, name + length + 1);
        }
    }
    if (error != 0 && visitor_.failed(pathOfFrame(frame), depth - 1, error) == Action::Stop)
        return false;
    const char *base = frame.names.data();
    std::sort(frame.order.begin(), frame.order.end(), [base](uint32_t a, uint32_t b) {
        return std::strcmp(base + a, base + b) < 0;
    });
    return true;
}

bool QVDirectoryWalker::visitNext()
{
    Frame &frame = frames_[depth_ - 1];
    const char *name = frame.names.data() + frame.order[frame.next++];
    const int folderFd = frame.fd;
    setEntryPath(frame, name);
    QVFileFacts facts;
    if (const int error = QVReadFileFacts(folderFd, name, facts))
        return visitor_.failed(path_, depth_, error) != Action::Stop;
    const Entry entry{std::string_view(name), std::string_view(path_), depth_, folderFd, facts};
    const Action action = visitor_.visit(entry);
    if (action == Action::Stop)
        return false;
    if (action != Action::Continue || !facts.isDirectory())
        return true;
    const int child = ::openat(folderFd, name, folderOpenFlags);
    if (child < 0)
        return visitor_.failed(path_, depth_, errno) != Action::Stop;
    return enter(child, facts.device(), facts.inode);
}

bool QVDirectoryWalker::leaveFrame()
{
    const size_t index = depth_ - 1;
    if (index > 0 && frames_[index - 1].fd < 0 && !reopenParent(frames_[index], frames_[index - 1], index - 1))
        return false;
    Frame &frame = frames_[index];
    if (frame.fd >= 0)
        ::close(frame.fd);
    frame.fd = -1;
    if (frame.names.capacity() > keptBufferCapacity) {
        std::vector<char>().swap(frame.names);
        std::vector<uint32_t>().swap(frame.order);
    }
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
    if (child.fd >= 0) {
        const int fd = ::openat(child.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        } else {
            uint64_t device = 0;
            uint64_t inode = 0;
            if (identityOf(fd, device, inode) && device == parent.device && inode == parent.inode) {
                parent.fd = fd;
                return true;
            }
            ::close(fd);
        }
    }
    const bool entriesLeft = parent.next < parent.order.size();
    parent.next = parent.order.size();
    if (entriesLeft)
        return visitor_.failed(pathOfFrame(parent), parentDepth, error) != Action::Stop;
    return true;
}

void QVDirectoryWalker::closeOutermostOpenFolder()
{
    Frame &frame = frames_[outermostOpen_++];
    if (frame.fd >= 0)
        ::close(frame.fd);
    frame.fd = -1;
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
