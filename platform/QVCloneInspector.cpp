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
// Extents asked for per call; files with more are read in several calls.
constexpr unsigned extentsPerCall = 256;
constexpr size_t requestBytes = sizeof(struct fiemap) + extentsPerCall * sizeof(struct fiemap_extent);
// Room for the shared extents of ordinary files, kept between files.
constexpr size_t keptExtentCapacity = 4096;
// Extents with no place of their own on the device.
constexpr uint32_t unplacedFlags = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;

bool typeCanShareExtents(long type)
{
    return type == btrfsMagic || type == xfsMagic || type == bcachefsMagic || type == ocfs2Magic;
}

bool isSharedAndPlaced(const struct fiemap_extent &extent)
{
    return (extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0 && (extent.fe_flags & unplacedFlags) == 0;
}

} // namespace

void QVCloneFacts::clear()
{
    isClone = false;
    unsharedBytes = 0;
    // A buffer grown by one heavily fragmented file is not kept for the rest.
    if (sharedExtents.capacity() > keptExtentCapacity)
        std::vector<QVPhysicalExtent>().swap(sharedExtents);
    else
        sharedExtents.clear();
}

QVCloneInspector::QVCloneInspector() : buffer_((requestBytes + sizeof(uint64_t) - 1) / sizeof(uint64_t)) {}

const bool *QVCloneInspector::knownCanShare(uint64_t device) const
{
    for (const auto &[known, canShare] : devices_)
        if (known == device)
            return &canShare;
    return nullptr;
}

bool QVCloneInspector::remember(uint64_t device, bool known, const struct statfs &info)
{
    const bool canShare = known && typeCanShareExtents(long(info.f_type));
    devices_.emplace_back(device, canShare);
    return canShare;
}

bool QVCloneInspector::deviceCanShareExtents(int directoryFd, uint64_t device)
{
    if (const bool *canShare = knownCanShare(device))
        return *canShare;
    struct statfs info {};
    return remember(device, ::fstatfs(directoryFd, &info) == 0, info);
}

bool QVCloneInspector::pathCanShareExtents(const char *path, uint64_t device)
{
    if (const bool *canShare = knownCanShare(device))
        return *canShare;
    struct statfs info {};
    return remember(device, ::statfs(path, &info) == 0, info);
}

bool QVCloneInspector::read(int directoryFd, const char *name, uint64_t device, QVCloneFacts &facts,
                            Reading reading)
{
    facts.clear();
    if (!deviceCanShareExtents(directoryFd, device))
        return false;
    const int fd = ::openat(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool ok = readExtents(fd, facts, reading);
    ::close(fd);
    if (!ok)
        facts.clear();
    return ok;
}

// Asks for the extents from `start` on, a batch at a time, until the one
// flagged last (or none is left).
bool QVCloneInspector::readExtents(int fd, QVCloneFacts &facts, Reading reading)
{
    auto *map = reinterpret_cast<struct fiemap *>(buffer_.data());
    uint64_t start = 0;
    for (;;) {
        std::memset(map, 0, sizeof(struct fiemap));
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET;
        map->fm_extent_count = extentsPerCall;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
            return false;
        const unsigned count = std::min(map->fm_mapped_extents, extentsPerCall);
        if (count == 0)
            return true;
        for (unsigned i = 0; i < count; ++i) {
            const struct fiemap_extent &extent = map->fm_extents[i];
            if (isSharedAndPlaced(extent)) {
                facts.isClone = true;
                if (reading == Reading::UntilShared)
                    return true;
                facts.sharedExtents.push_back(QVPhysicalExtent{extent.fe_physical, extent.fe_length});
            } else {
                facts.unsharedBytes += extent.fe_length;
            }
            if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                return true;
        }
        const struct fiemap_extent &last = map->fm_extents[count - 1];
        const uint64_t next = last.fe_logical + last.fe_length;
        // An answer that does not move on would ask the same forever.
        if (next <= start)
            return true;
        start = next;
    }
}
