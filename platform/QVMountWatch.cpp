#include "platform/QVMountWatch.h"

#include "platform/QVPath.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The path the kernel knows the open folder `fd` by, in this process's
// view of the mounts; empty when it cannot be read.
std::string pathOfOpenFolder(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || size_t(length) >= buffer.size() || buffer[0] != '/')
        return {};
    return std::string(buffer.data(), size_t(length));
}

} // namespace

QVMountWatch::QVMountWatch() : table_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC))
{
    readable_ = reread();
}

bool QVMountWatch::reread()
{
    if (!table_.isOpen() || ::lseek(table_.get(), 0, SEEK_SET) != 0)
        return false;
    std::string text;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(table_.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        text.append(buffer.data(), size_t(got));
    }
    mounts_ = QVMountTable::parse(text);
    return true;
}

const QVMountTable &QVMountWatch::current()
{
    // The kernel marks the table changed (POLLPRI) once for each change
    // of the mounts after it was last polled; the look resets the mark,
    // so the table is read again after it.
    pollfd watched{table_.get(), POLLPRI, 0};
    if (table_.isOpen() && ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLPRI | POLLERR)) != 0)
        readable_ = reread();
    return mounts_;
}

bool QVMountWatch::holdsMount(int folderFd, const std::string &name)
{
    const QVMountTable &mounts = current();
    const std::string folder = pathOfOpenFolder(folderFd);
    bool holds = !readable_ || folder.empty();
    if (!holds) {
        const std::string item = QVAppendPathComponent(folder, name);
        holds = std::any_of(mounts.entries().begin(), mounts.entries().end(), [&item](const QVMountEntry &mount) {
            return QVPathIsEqualOrBelow(mount.mountPoint, item);
        });
    }
    if (afterLook_)
        afterLook_();
    return holds;
}
