#pragma once
// The desktop's Trash, laid out as the freedesktop.org Trash standard has
// it, so that the file manager shows, restores and empties what the program
// moved there.
//
// An item goes to the trash of its own file system: the home trash
// ($XDG_DATA_HOME/Trash) for items on the home trash's device, else
// "$topdir/.Trash/$uid" (when "$topdir/.Trash" is a sticky folder of root's
// or this user's) or "$topdir/.Trash-$uid" at the top of the item's mount.
// Each trash folder is reached and checked through descriptors, and records
// and items go in relative to them (QVTrashFolder). The record in
// "info/NAME.trashinfo" is made first, whole (written unnamed and
// then linked under its name, so that no process killed meanwhile leaves an
// empty record behind), and the item then moves to "files/NAME" by a
// rename that never replaces anything. Nothing is ever copied: an item that
// cannot be renamed into a trash on its own file system stays where it is.
//
// The item is reached through descriptors from a folder above it, never by
// its path string (QVAnchoredItem): a folder on the way swapped for a
// symbolic link or for another folder, or an item that is no longer the one
// chosen, is left alone. The rename is relative to the item's folder, and
// what arrived in the Trash is checked to be the item that was checked
// before: anything else is put back at once. A folder moves only when no
// disk is mounted inside it as of the move (QVMountWatch), and one that
// took a disk along (mounted between that look and the rename) is put back
// too: emptying the Trash would delete that disk's files. A run of moves
// looks at what it moved once more at its end, for a disk mounted since
// (putBackItemsHoldingMounts).
//
// Restoring checks that the record is still the one written (its path and
// date), and that the item in the Trash is still the same file (device and
// inode); it walks back down to the old folder the same way, from the same
// folder, refusing when a folder on the way is no longer the one the item
// was taken from, and moves the item back only where nothing is at its old
// place, never replacing what is there, then removes the record.
//
// These calls touch the disk and may block: call them off the main thread.

#include "platform/QVAnchoredItem.h"
#include "platform/QVError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QVMountWatch;

// One item moved to the Trash: enough to find it again and to tell it is
// still the same.
struct QVTrashedItem {
    std::string originalPath; // where it was
    std::string trashedPath;  // where it is now: the trash's "files" folder
    std::string infoPath;     // its record in the trash's "info" folder
    std::string recordedPath; // the record's Path= value, as written
    std::string deletionDate; // the record's DeletionDate= value
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t birth = 0; // see QVFileIdentity
    // The folder the way back starts from, and the identities of it and of
    // each folder below it down to the item's old folder, as the move met
    // them.
    std::string anchorPath;
    std::vector<QVFileIdentity> folders;
};

// An item to move to the Trash, with what was seen of it and of the folders
// on the way to it from a trusted folder above it (see QVAnchoredItem).
struct QVTrashRequest {
    std::string anchorPath;
    std::string path; // below the anchor
    std::vector<std::optional<QVFileIdentity>> folders; // the anchor's first
    QVSeenItem item;
};

class QVTrash {
public:
    // The home trash folder: $XDG_DATA_HOME/Trash.
    static std::string homeTrashPath();

    // Moves the item the request names to the Trash, reaching it from the
    // request's anchor. Nothing, with `error` filled, when it could not be
    // moved: the item is then where it was. Refused, and said so, when a
    // folder on the way is not a real folder on the anchor's disk, or is
    // not the one seen, or when what bears the item's name is not the item
    // seen.
    static std::optional<QVTrashedItem> moveToTrash(const QVTrashRequest &request, QVError *error);
    // The same, with the mount table of a run of moves: a folder with a
    // disk mounted inside it, as of the move, stays where it is (one that
    // took a disk along as it moved goes back at once).
    static std::optional<QVTrashedItem> moveToTrash(const QVTrashRequest &request, QVMountWatch &mounts,
                                                    QVError *error);
    // The same for the item at `path` (not following a symbolic link at its
    // end), reached from its own folder with nothing seen before.
    static std::optional<QVTrashedItem> moveToTrash(const std::string &path, QVError *error);

    // Looks at each of `moved` (the items a run of moves took to the
    // Trash) once more: one with a disk mounted on it or anywhere inside it
    // now, mounted after the run's look as it moved, goes back to its old
    // place (see restore) and leaves `moved`; one that cannot go back (a
    // disk mounted on the item itself cannot be moved) stays in the Trash
    // with its record, where the file manager can restore it once the disk
    // is unmounted, and leaves `moved` too. Answers, for each, what became
    // of it.
    static std::vector<QVError> putBackItemsHoldingMounts(std::vector<QVTrashedItem> &moved, QVMountWatch &mounts);

    // Why an item stays where it is, as the errors of moves say it:
    // "“name” stays where it is: " and `reason`.
    static QVError leftWhereItIs(const std::string &path, const QString &reason);

    // Moves `item` back to its old place and removes its record. False,
    // with `error` filled, when the record is gone or not the one written,
    // the item in the Trash is no longer the one moved, a folder on the way
    // back is not the one the item was taken from, something is at the old
    // place (a dangling symbolic link too), or the move failed; the item
    // then stays in the Trash.
    static bool restore(const QVTrashedItem &item, QVError *error);

    // Removes the records a process killed before its item moved leaves in
    // the trash folder `trash` (the home trash at launch; a disk's own trash
    // the first time a run moves an item into it), whose item is not in
    // "files": empty ones (killed before writing them) unchanged for a
    // minute, and complete ones of this program's (killed between writing
    // and the rename) unchanged for five minutes. Another program's
    // complete record is never touched. Answers how many went.
    static size_t removeLeftoverRecords(const std::string &trash);

    // Flushes the "info" and "files" folders the items went to, so that the
    // moves and their records are on the disk.
    static void syncFolders(const std::vector<QVTrashedItem> &items);

    // A record's text for an item at `recordedPath` deleted at `date`,
    // with the line that marks it as this program's.
    static std::string infoText(std::string_view recordedPath, std::string_view date);
    // A path as a record writes it: bytes other than letters, digits,
    // "-", "_", ".", "~" and "/" percent-encoded.
    static std::string encodePath(std::string_view path);
    // The local time now as a record writes it: "YYYY-MM-DDThh:mm:ss".
    static std::string deletionDateNow();
    // The Path= and DeletionDate= values of a record's text; nothing when
    // it is not a trash record.
    struct Record {
        std::string path;
        std::string deletionDate;
    };
    static std::optional<Record> parseInfo(std::string_view text);
};
