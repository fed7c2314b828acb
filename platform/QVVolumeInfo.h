#pragma once
// Facts of the volume (mount) that holds a path: whether the path is the
// mount's root, the mount point, the volume's name and its space.
//
// Capacity and available space come from statvfs so that "used"
// (capacity - available) equals df's Used column: capacity =
// (f_blocks - f_bfree + f_bavail) * f_frsize, available = f_bavail *
// f_frsize; blocks reserved for root therefore never show up as used.
// A mount may hold only part of a file system (a bind mount of a folder, a
// btrfs subvolume mounted on its own): statvfs still describes the whole
// file system then, not what the mount shows.
// statvfs can block on a dead network mount: read this off the main thread.

#include <cstdint>
#include <string>

class QVVolumeInfo {
public:
    // Facts for `path` (standardized). Unknown facts stay empty or 0.
    static QVVolumeInfo read(const std::string &path);

    // The mount point of the mount holding `path`, from the mount table
    // alone (no call that could block on a dead network mount); empty when
    // `path` cannot be examined.
    static std::string mountPointOf(const std::string &path);

    // The file-system label, else the mount point's last component; the
    // root file system without a label is the "Startup Disk".
    static std::string volumeName(const std::string &mountPoint, const std::string &label);

    // Only the statvfs figures of the file system holding `path`; false,
    // with both left as they were, when statvfs fails.
    static bool readSpace(const std::string &path, uint64_t &capacity, uint64_t &availableCapacity);

    bool isMountRoot() const { return isMountRoot_; }
    // Whether the mount shows its file system from the top (its root in
    // the mount table is "/"); true when the mount is unknown.
    bool mountsWholeFileSystem() const { return mountsWholeFileSystem_; }
    const std::string &mountPoint() const { return mountPoint_; }
    const std::string &fileSystemType() const { return fileSystemType_; }
    const std::string &name() const { return name_; }
    uint64_t capacity() const { return capacity_; }
    uint64_t availableCapacity() const { return availableCapacity_; }

private:
    bool isMountRoot_ = false;
    bool mountsWholeFileSystem_ = true;
    std::string mountPoint_;
    std::string fileSystemType_;
    std::string name_;
    uint64_t capacity_ = 0;
    uint64_t availableCapacity_ = 0;
};
