#pragma once
// Which mounts the overview lists as disks: file systems a person stores
// files on, mounted whole (not a bind of a sub-folder), outside the
// system's own trees, one row per device. Reading mountinfo never blocks,
// unlike asking the file systems themselves.

#include "platform/QVMountTable.h"

#include <string>
#include <vector>

class QVDiskList {
public:
    // Whether `entry` is a disk by its own fields (type, root, place, options).
    static bool isListedDisk(const QVMountEntry &entry);
    // The mount points of the listed disks in the kernel's order ("/" comes
    // first), the first mount of each device only.
    static std::vector<std::string> mountPoints(const QVMountTable &table);
    // Whether the disk at `mountPoint` is one the desktop mounted as
    // removable media (below /media or /run/media).
    static bool isExternalMountPoint(const std::string &mountPoint);
    // The same for this process's mounts.
    static std::vector<std::string> mountedDisks();
};
