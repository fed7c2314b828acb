#pragma once
// What the walk needs to know of one item, read with a single statx call
// that never follows a symbolic link at the end of the name and never
// triggers an automount.

#include <cstdint>
#include <sys/stat.h>

// Which item of which file system: what tells one file or folder from
// another that later takes its name.
struct QVFileIdentity {
    uint64_t device = 0; // major and minor combined, as QVFileFacts::device()
    uint64_t inode = 0;
    // When the item was made, in nanoseconds since 1970, where the file
    // system records it (0 where not): a new item may get the inode number
    // of one just removed, never its birth.
    int64_t birth = 0;

    // The same item: the same device and inode, born at the same time
    // where both know when.
    bool isSameItem(const QVFileIdentity &other) const
    {
        return device == other.device && inode == other.inode
            && (birth == 0 || other.birth == 0 || birth == other.birth);
    }
};

struct QVFileFacts {
    uint32_t mode = 0;
    uint32_t linkCount = 0;
    uint64_t inode = 0;
    uint32_t deviceMajor = 0;
    uint32_t deviceMinor = 0;
    uint64_t mountId = 0;
    bool hasMountId = false;      // the kernel reported the mount id
    bool isMountRoot = false;     // the item is the root of its mount
    bool knowsMountRoot = false;  // the kernel reported the attribute above
    uint64_t allocatedBytes = 0;  // blocks * 512
    uint64_t fileSize = 0;        // bytes of a regular file, 0 for anything else
    double modificationDate = 0;  // seconds since 1970
    int64_t birth = 0;            // nanoseconds since 1970 when made; 0 when not recorded

    bool isDirectory() const { return S_ISDIR(mode); }
    bool isRegularFile() const { return S_ISREG(mode); }
    bool isSymbolicLink() const { return S_ISLNK(mode); }
    // The device as one number (major and minor combined).
    uint64_t device() const { return (uint64_t(deviceMajor) << 32) | deviceMinor; }
    QVFileIdentity identity() const { return {device(), inode, birth}; }
};

// Reads the facts of `name` relative to the open folder `directoryFd` (or
// AT_FDCWD with a path). Returns 0, or the errno value of the failure.
int QVReadFileFacts(int directoryFd, const char *name, QVFileFacts &facts);

// The facts of the open file or folder `fd` itself. Returns 0, or the
// errno value of the failure.
int QVReadOpenFileFacts(int fd, QVFileFacts &facts);

// The device (combined as QVFileFacts::device() combines it) and inode of
// the open file `fd`. False when they cannot be read.
bool QVReadOpenFileIdentity(int fd, uint64_t &device, uint64_t &inode);

// Seconds since 1970 of a statx time stamp. Every date the program takes
// from the file system goes through this one expression, so equal stamps
// give bit-equal doubles.
double QVStatxSeconds(int64_t seconds, uint32_t nanoseconds);
