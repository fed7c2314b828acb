#pragma once
// Clone facts of regular files: which of a file's extents it shares with
// other files (reflink copies, snapshots, deduplicated ranges), read with
// FIEMAP. Only file systems that can share extents are asked (btrfs, XFS,
// bcachefs, OCFS2); their type is looked up once per device. Elsewhere no
// call is made and nothing is a clone. One inspector serves one walk (one
// thread).
//
// What the extents say:
// - An extent flagged shared whose place on the device is known is a shared
//   extent; a file with one or more is a clone.
// - Every other extent is the file's alone and counts with its full length:
//   unshared extents, preallocated (unwritten) ones, extents not yet placed
//   on the device (delayed allocation, unknown place) and data kept inline
//   in the file system's metadata. Such extents cannot be matched with
//   another file's, even when the file system flags them shared.
// - Compressed extents count with the length FIEMAP gives them, which is
//   their uncompressed length (as the file's allocation figures count them).
// Space the file system keeps for a file outside its extents (such as XFS's
// reservations for copy-on-write) is not in its extent list.

#include <cstdint>
#include <utility>
#include <vector>

// A run of bytes on the device: where a shared extent lies.
struct QVPhysicalExtent {
    uint64_t physical = 0;
    uint64_t length = 0;
};

struct QVCloneFacts {
    bool isClone = false; // some extent is shared with another file
    // Filled when every extent was read: the bytes of the extents this file
    // holds alone, and the places of its shared extents in file order.
    uint64_t unsharedBytes = 0;
    std::vector<QVPhysicalExtent> sharedExtents;

    void clear();
};

class QVCloneInspector {
public:
    enum class Reading {
        UntilShared, // stop at the first shared extent: enough to tell a clone
        AllExtents,  // read every extent and fill in the byte figures
    };

    QVCloneInspector();

    // Reads the facts of the regular file `name` in the open folder
    // `directoryFd`, on the file system named by `device` (statx major << 32
    // | minor). `facts` is reused, so a walk that passes the same one keeps
    // its buffer. Returns false (and a plain file's facts) when the file
    // system cannot share extents or the file or any part of its extent list
    // cannot be read.
    bool read(int directoryFd, const char *name, uint64_t device, QVCloneFacts &facts, Reading reading);

    // Whether the file system of `directoryFd` (on `device`) can share extents.
    bool deviceCanShareExtents(int directoryFd, uint64_t device);
    // The same for the file system that holds `path`.
    bool pathCanShareExtents(const char *path, uint64_t device);

private:
    bool readExtents(int fd, QVCloneFacts &facts, Reading reading);
    const bool *knownCanShare(uint64_t device) const;
    bool remember(uint64_t device, bool known, const struct statfs &info);

    std::vector<std::pair<uint64_t, bool>> devices_;
    std::vector<uint64_t> buffer_; // one FIEMAP request and its answer
};
