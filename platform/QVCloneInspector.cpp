#include "platform/QVCloneInspector.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr long btrfsMagic = 0x9123683E;
constexpr long xfsMagic = 0x58465342;
constexpr long bcachefsMagic = 0xCA451A4E;
constexpr long ocfs2Magic = 0x7461636F;
// A few extents tell whether a file is a clone; all of them are not needed.
constexpr unsigned extentsAsked = 16;

bool typeCanShareExtents(long type)
{
    return type == btrfsMagic || type == xfsMagic || type == bcachefsMagic || type == ocfs2Magic;
}

constexpr size_t extentMapSize = sizeof(struct fiemap) + extentsAsked * sizeof(struct fiemap_extent);

} // namespace

bool QVCloneInspector::deviceCanShareExtents(int directoryFd, uint64_t device)
{
    for (const auto &[known, canShare] : devices_)
        if (known == device)
            return canShare;
    struct statfs info {};
    const bool canShare = ::fstatfs(directoryFd, &info) == 0 && typeCanShareExtents(long(info.f_type));
    devices_.emplace_back(device, canShare);
    return canShare;
}

bool QVCloneInspector::read(int directoryFd, const char *name, uint64_t device, QVCloneFacts &facts)
{
    facts = QVCloneFacts();
    if (!deviceCanShareExtents(directoryFd, device))
        return false;
    const int fd = ::openat(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    alignas(struct fiemap) unsigned char buffer[extentMapSize];
    std::memset(buffer, 0, sizeof buffer);
    auto *map = reinterpret_cast<struct fiemap *>(buffer);
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = 0;
    map->fm_extent_count = extentsAsked;
    const bool ok = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    if (!ok || map->fm_mapped_extents == 0)
        return false;
    const unsigned count = std::min(map->fm_mapped_extents, extentsAsked);
    const struct fiemap_extent *extents = map->fm_extents;
    const struct fiemap_extent &first = extents[0];
    facts.isClone = (first.fe_flags & FIEMAP_EXTENT_SHARED) != 0;
    // Every extent is known only when the last one was among those returned.
    bool allShared = (extents[count - 1].fe_flags & FIEMAP_EXTENT_LAST) != 0;
    for (unsigned i = 0; i < count && allShared; ++i)
        allShared = (extents[i].fe_flags & FIEMAP_EXTENT_SHARED) != 0;
    facts.sharesAllBlocks = allShared;
    facts.familyDevice = device;
    facts.familyPhysical = first.fe_physical;
    return true;
}
