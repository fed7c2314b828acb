#pragma once
// A stored access grant for a disk or folder: a small versioned record of
// the item's path bytes, device and inode, and for a disk its file-system
// UUID. Resolving tells whether the same item is still at that path.
// Linux gates access by file permissions alone, so "starting access" checks
// that the folder can be listed and entered, and stopping it does nothing.

#include "platform/QVError.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

// User-defaults keys of the stored grants: dictionaries from a standardized
// path to bookmark data, kept as path dictionaries (every byte of each path).
inline constexpr const char *QVVolumeSecurityBookmarksKey = "QVVolumeSecurityBookmarks";
inline constexpr const char *QVFolderSecurityBookmarksKey = "QVFolderSecurityBookmarks";

class QVBookmark {
public:
    enum class Kind { Folder = 1, Disk = 2 };

    struct Resolution {
        std::string path;
        // Another item now stands at the path (for a disk: a file system with
        // another UUID, or none).
        bool stale = false;
    };

    // The grant for the item at `path`. Empty, with the error set, when the
    // item cannot be examined.
    static QByteArray create(std::string_view path, Kind kind, QVError *error);

    // What `data` names. Nothing, with the error set, when the data is not a
    // grant or no item is at its path any more.
    static std::optional<Resolution> resolve(const QByteArray &data, QVError *error);

    // Whether this user can list and enter the folder at `path`.
    static bool startAccessing(std::string_view path);
    // Access needs no release on Linux: nothing to do.
    static void stopAccessing(std::string_view path);

    // The UUID of the file system mounted at or holding `path`, as listed
    // under /dev/disk/by-uuid; empty when it has none (tmpfs, overlay...).
    static std::string fileSystemUUID(std::string_view path);
};
