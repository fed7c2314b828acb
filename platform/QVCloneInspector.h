#pragma once
// Clone facts of regular files: whether a file shares its extents with
// other files (a reflink copy), read with FIEMAP. Only file systems that can
// share extents are asked (btrfs, XFS, bcachefs, OCFS2); their type is
// looked up once per device. Elsewhere no call is made and nothing is a
// clone. One inspector serves one walk (one thread).

#include <cstdint>
#include <utility>
#include <vector>

struct QVCloneFacts {
    bool isClone = false;           // the first extent is shared
    bool sharesAllBlocks = false;   // every extent is shared
    uint64_t familyDevice = 0;      // (device, physical offset of the first
    uint64_t familyPhysical = 0;    //  extent): the same for every member
};

class QVCloneInspector {
public:
    // Reads the facts of the regular file `name` in the open folder
    // `directoryFd`, on the file system named by `device` (statx major << 32
    // | minor). Physical offsets are unique across a whole file system, so
    // pass one device per file system: btrfs gives every subvolume a device
    // number of its own, though a snapshot shares the extents of its source.
    // Returns false (and a plain file's facts) when the file system cannot
    // share extents or the file cannot be inspected.
    bool read(int directoryFd, const char *name, uint64_t device, QVCloneFacts &facts);

    // Whether the file system of `directoryFd` (on `device`) can share extents.
    bool deviceCanShareExtents(int directoryFd, uint64_t device);

private:
    std::vector<std::pair<uint64_t, bool>> devices_;
};
