#pragma once
// One trash folder of the freedesktop.org Trash standard, opened for use:
// the folder and its "info" and "files" folders, each reached through a
// descriptor from the one above it without following a symbolic link, and
// each checked on that descriptor to be a real folder of this user's that
// no other user may write in. Records are made and items moved relative to
// these descriptors, so that a folder on the way renamed or swapped for a
// symbolic link afterwards changes nothing of where they go.
//
// The trash of a disk lies at the top of the item's mount (the folder
// opened there is checked to be that mount's top): "$topdir/.Trash/$uid"
// where "$topdir/.Trash" is a sticky folder owned by root or by this user,
// else "$topdir/.Trash-$uid". A shared ".Trash" of anyone else's is never
// used: its owner may rename and replace what other users keep in it.
//
// These calls touch the disk and may block: call them off the main thread.

#include "platform/QVFileDescriptor.h"
#include "platform/QVFileFacts.h"

#include <optional>
#include <string>

class QVTrashFolder {
public:
    // The home trash at `path` (its folders made when missing), when its
    // "files" folder lies on the disk `device`.
    static std::optional<QVTrashFolder> openHome(const std::string &path, uint64_t device);
    // The trash at `topdir`, the top of the mount that holds the item whose
    // facts are `item`, made when missing.
    static std::optional<QVTrashFolder> openOnDisk(const std::string &topdir, const QVFileFacts &item);
    // The trash folder at `path` as it is: nothing is made.
    static std::optional<QVTrashFolder> openExisting(const std::string &path);

    // Where the folder was found.
    const std::string &path() const { return path_; }
    // The top of the disk it serves; empty for the home trash, whose
    // records hold absolute paths.
    const std::string &topdir() const { return topdir_; }
    int infoFd() const { return info_.get(); }
    int filesFd() const { return files_.get(); }
    std::string infoPath() const { return path_ + "/info"; }
    std::string filesPath() const { return path_ + "/files"; }

private:
    QVTrashFolder() = default;
    // The trash `name` in the open folder `parentFd`, found at `path`.
    static std::optional<QVTrashFolder> openIn(int parentFd, const std::string &name, std::string path,
                                               std::string topdir, bool make);

    std::string path_;
    std::string topdir_;
    QVFileDescriptor folder_;
    QVFileDescriptor info_;
    QVFileDescriptor files_;
};
