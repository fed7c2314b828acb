/*
 * Chooses, from the mount table's fields alone, which mounts count as disks, and lists their mount
 * points. isListedDisk() rejects an entry on root, place, file-system type or a hide option.
 * mountPoints() then keeps each device's first listed mount and each standardized point once, and
 * moves "/" to the front.
 */
#include "platform/QVDiskList.h"

#include "platform/QVPath.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>

namespace {

// File systems of the kernel and the session rather than of a disk.
constexpr std::array<std::string_view, 27> systemTypes = {
    "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "pstore", "securityfs",
    "debugfs", "tracefs", "configfs", "bpf", "mqueue", "hugetlbfs", "fusectl", "autofs", "binfmt_misc",
    "efivarfs", "rpc_pipefs", "nsfs", "overlay", "squashfs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse"};

constexpr std::array<std::string_view, 6> systemTrees = {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"};

// Compares each comma-separated field whole: "rw,x-gvfs-hide" holds "x-gvfs-hide", but
// "x-gvfs-hidden" does not.
bool hasOption(std::string_view options, std::string_view option)
{
    size_t start = 0;
    while (start <= options.size()) {
        // For the last field find() gives npos, clamped to size(), so start becomes size() + 1 and
        // the loop ends.
        const size_t comma = std::min(options.find(',', start), options.size());
        if (options.substr(start, comma - start) == option)
            return true;
        start = comma + 1;
    }
    return false;
}

bool isInSystemTree(std::string_view mountPoint)
{
    // /run/media lies below /run, a system tree, yet holds removable disks, so it is let through
    // first.
    if (QVPathIsEqualOrBelow(mountPoint, "/run/media"))
        return false;
    return std::any_of(systemTrees.begin(), systemTrees.end(),
                       [&](std::string_view tree) { return QVPathIsEqualOrBelow(mountPoint, tree); });
}

} // namespace

bool QVDiskList::isListedDisk(const QVMountEntry &entry)
{
    // A root other than "/" is a bind of a sub-folder; a mount point that is not absolute is not a
    // place in the tree.
    if (entry.root != "/" || entry.mountPoint.empty() || entry.mountPoint[0] != '/')
        return false;
    if (std::find(systemTypes.begin(), systemTypes.end(), entry.fileSystemType) != systemTypes.end())
        return false;
    if (isInSystemTree(entry.mountPoint))
        return false;
    return !hasOption(entry.mountOptions, "x-gvfs-hide") && !hasOption(entry.superOptions, "x-gvfs-hide");
}

std::vector<std::string> QVDiskList::mountPoints(const QVMountTable &table)
{
    std::vector<std::string> points;
    std::set<std::pair<uint32_t, uint32_t>> devices;
    for (const QVMountEntry &entry : table.entries()) {
        // A device's later mounts are skipped even when they sit at other points.
        if (!isListedDisk(entry) || !devices.emplace(entry.deviceMajor, entry.deviceMinor).second)
            continue;
        const std::string point = QVStandardizePath(entry.mountPoint);
        // Two devices can sit at the same point; only the first stays.
        if (std::find(points.begin(), points.end(), point) == points.end())
            points.push_back(point);
    }
    // The startup disk leads even when the kernel lists it later.
    auto root = std::find(points.begin(), points.end(), "/");
    if (root != points.end())
        std::rotate(points.begin(), root, root + 1);
    return points;
}

std::vector<std::string> QVDiskList::mountedDisks()
{
    return mountPoints(QVMountTable::read());
}

bool QVDiskList::isExternalMountPoint(const std::string &mountPoint)
{
    return QVPathIsEqualOrBelow(mountPoint, "/media") || QVPathIsEqualOrBelow(mountPoint, "/run/media");
}
