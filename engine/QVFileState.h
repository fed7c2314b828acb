#pragma once
// What the file system said about one item at a moment: enough to tell
// later whether the same file is still there, unchanged.

#include <cstdint>
#include <sys/types.h>

struct QVFileState {
    dev_t device = 0;
    ino_t inode = 0;
    bool regular = false;
    uint64_t allocatedSize = 0;   // blocks * 512
    uint64_t byteSize = 0;        // st_size
    int64_t modifiedSeconds = 0;  // st_mtim
    int64_t modifiedNanoseconds = 0;
    // st_ctim: set by the kernel on every change of the contents or the
    // status (a modification time put back included); no user can set it.
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    // Seconds since 1970, the expression every date of a scan uses.
    double modificationDate() const { return double(modifiedSeconds) + double(modifiedNanoseconds) / 1e9; }
    double changeDate() const { return double(changedSeconds) + double(changedNanoseconds) / 1e9; }

    // The same file (device and inode) with the same sizes and times.
    bool sameFileUnchanged(const QVFileState &other) const
    {
        return device == other.device && inode == other.inode && regular == other.regular
            && allocatedSize == other.allocatedSize && byteSize == other.byteSize
            && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds
            && changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
    }
};
