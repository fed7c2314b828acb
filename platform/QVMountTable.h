#pragma once
// The mounted file systems as /proc/self/mountinfo lists them. Path fields
// there escape space, tab, line feed and backslash as \040 \011 \012 \134;
// they are decoded here into the raw bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct QVMountEntry {
    uint64_t mountId = 0;
    uint64_t parentId = 0;
    uint32_t deviceMajor = 0;
    uint32_t deviceMinor = 0;
    std::string root;           // the folder of the file system mounted here
    std::string mountPoint;
    std::string mountOptions;
    std::string fileSystemType;
    std::string source;
    std::string superOptions;
};

class QVMountTable {
public:
    // The mounts of this process's namespace; empty when unreadable.
    static QVMountTable read();
    // Parses mountinfo text; lines that do not parse are skipped.
    static QVMountTable parse(std::string_view text);

    const std::vector<QVMountEntry> &entries() const { return entries_; }

    // The disks the overview lists: mounts of a whole file system (root
    // "/") of a type that stores files (no pseudo, system or overlay file
    // systems), not under /proc, /sys, /dev, /run (but /run/media), /snap
    // or /boot, not marked x-gvfs-hide; one per device, the first listed,
    // and "/" first.
    std::vector<QVMountEntry> disks() const;
    static bool isDisk(const QVMountEntry &entry);
    // Whether the disk at `mountPoint` is one the desktop mounted as
    // removable media (below /media or /run/media).
    static bool isExternalMountPoint(const std::string &mountPoint);
    const QVMountEntry *findByMountId(uint64_t mountId) const;
    // The last-mounted entry of the device whose mount point is `path` or
    // its nearest ancestor (for kernels that do not report mount ids).
    const QVMountEntry *findByDevice(uint32_t major, uint32_t minor, std::string_view path) const;

private:
    std::vector<QVMountEntry> entries_;
};

// Decodes the octal escapes ("\040" and the like) of a mountinfo field.
std::string QVDecodeMountField(std::string_view field);
