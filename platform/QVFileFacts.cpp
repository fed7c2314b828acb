/*
 * Fills QVFileFacts from one statx call, either for a name in a folder or for an open descriptor,
 * and reads only the identity of an open file. Every date goes through QVStatxSeconds.
 */
#include "platform/QVFileFacts.h"

#include <cerrno>
#include <fcntl.h>

namespace {

constexpr unsigned int factsMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE
    | STATX_BLOCKS | STATX_MTIME | STATX_MNT_ID | STATX_BTIME;
// AT_STATX_SYNC_AS_STAT lets a network file system answer from its cache, as stat does.
constexpr int factsFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT;

} // namespace

double QVStatxSeconds(int64_t seconds, uint32_t nanoseconds)
{
    return double(seconds) + double(nanoseconds) / 1e9;
}

namespace {

int readFacts(int directoryFd, const char *name, int flags, QVFileFacts &facts)
{
    struct statx buffer;
    if (::statx(directoryFd, name, flags, factsMask, &buffer) != 0)
        return errno;
    facts.mode = buffer.stx_mode;
    facts.linkCount = buffer.stx_nlink;
    facts.inode = buffer.stx_ino;
    facts.deviceMajor = buffer.stx_dev_major;
    facts.deviceMinor = buffer.stx_dev_minor;
    // stx_mask and stx_attributes_mask say which fields the kernel filled. Where it did not fill
    // them, the mount id stays 0 and knowsMountRoot stays false.
    facts.hasMountId = (buffer.stx_mask & STATX_MNT_ID) != 0;
    facts.mountId = facts.hasMountId ? buffer.stx_mnt_id : 0;
    facts.knowsMountRoot = (buffer.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    facts.isMountRoot = (buffer.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // stx_blocks counts 512-byte units whatever the file system's block size, so 8 blocks give
    // 4096 bytes.
    facts.allocatedBytes = uint64_t(buffer.stx_blocks) * 512u;
    facts.fileSize = S_ISREG(buffer.stx_mode) ? uint64_t(buffer.stx_size) : 0;
    facts.modificationDate = QVStatxSeconds(buffer.stx_mtime.tv_sec, buffer.stx_mtime.tv_nsec);
    // One second and five nanoseconds after 1970 gives 1000000005.
    facts.birth = (buffer.stx_mask & STATX_BTIME) != 0
        ? int64_t(buffer.stx_btime.tv_sec) * 1000000000 + int64_t(buffer.stx_btime.tv_nsec)
        : 0;
    return 0;
}

} // namespace

int QVReadFileFacts(int directoryFd, const char *name, QVFileFacts &facts)
{
    return readFacts(directoryFd, name, factsFlags, facts);
}

int QVReadOpenFileFacts(int fd, QVFileFacts &facts)
{
    // An empty name with AT_EMPTY_PATH makes statx describe fd itself.
    return readFacts(fd, "", factsFlags | AT_EMPTY_PATH, facts);
}

bool QVReadOpenFileIdentity(int fd, uint64_t &device, uint64_t &inode)
{
    struct statx buffer;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO, &buffer) != 0)
        return false;
    device = (uint64_t(buffer.stx_dev_major) << 32) | buffer.stx_dev_minor;
    inode = buffer.stx_ino;
    return true;
}
