#pragma once
// The mount points below a folder, as the mount table lists them. A walk
// that stays on the folder's own mount passes them by name, without a look
// at them: a look at a mount whose server has stopped answering (a network
// file system gone away, a FUSE daemon that hangs) never returns, and so
// would the walk.
//
// Only mounts stacked directly on the folder's own mount count: one deeper
// lies below one of these, and one hidden by a later mount over a folder
// above it is not where its mount point's path leads.

#include "platform/QVFileFacts.h"
#include "platform/QVMountTable.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

class QVMountPointsBelow {
public:
    QVMountPointsBelow() = default;
    // The mounts of `table` whose mount point lies below `rootPath` (a path
    // without symbolic links, as the table gives them) and whose parent is
    // the root's mount, when `rootFacts` carry its mount id; every mount
    // below the path otherwise.
    QVMountPointsBelow(const QVMountTable &table, std::string_view rootPath, const QVFileFacts &rootFacts);
    // Those of this process's mount table below the folder `rootPath` (a
    // standardized path; its symbolic links are resolved to match the
    // table's paths), whose own facts are `rootFacts`; none when those are
    // not a folder's.
    static QVMountPointsBelow read(const std::string &rootPath, const QVFileFacts &rootFacts);

    bool empty() const { return folders_.empty(); }
    // The names of the mount points in the folder at `relativePath` below
    // the root ("" for the root itself), in byte order; none for a folder
    // that holds no mount point.
    std::span<const std::string> namesIn(std::string_view relativePath) const;

private:
    struct Folder {
        std::string relativePath;
        std::vector<std::string> names;
    };
    std::vector<Folder> folders_; // by relative path, in byte order
};
