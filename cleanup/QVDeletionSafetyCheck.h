#pragma once
// The last check before anything moves to the Trash: whether an item may
// be moved at all. Every item is judged where it really is, with its
// symbolic links resolved, and refused when it is
//   - "/" or cannot be resolved (it is gone);
//   - the scanned folder itself, or not inside it (unless the scan is of "/");
//   - the home folder or any folder above it (the home folder taken both as
//     given and with its links resolved), and so the home folder of every
//     account in the password database;
//   - a protected system folder, inside one, or holding one; or one of the
//     folders protected themselves ("/tmp", "/var/log"...), or holding one;
//   - the application's data folder, inside it or above it (the open scan
//     databases live there);
//   - a Trash folder, inside one or above the home trash;
//   - a mount point, or a folder that holds one (the mounted disk would go
//     to the Trash with it);
//   - not there any more.
// A path too long to be resolved by name (4,096 bytes or more, as deep
// trees have) is reached instead through descriptors from the scanned
// folder, folder by folder, as the move reaches it (QVAnchoredItem): no
// folder on the way may be a link, another disk, or another folder than
// the one the scan found; it then lies where its names say, and is judged
// there.
//
// Only a gone item, or one no longer reached through the folders the scan
// found, concerns the item alone: the cleanup leaves it where it is and
// moves the others. Every other refusal stops the whole cleanup.

#include "platform/QVFileFacts.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QVDeletionSafetyCheck {
public:
    enum class Refusal {
        None,
        TopOfTheDisk,
        ScanRoot,
        Home,
        OutsideTheScan,
        ProtectedFolder,
        ApplicationData,
        Trash,
        MountPoint,
        Missing,
        // Too long to resolve by name, and a folder on its way is not a
        // real folder of the scanned disk, or not the one seen.
        Unreachable,
    };

    // What the check compares with. The check takes each home, data folder
    // and trash both as given and with its links resolved.
    struct Places {
        std::string scanRoot;
        std::vector<std::string> homes;
        std::vector<std::string> applicationData;
        std::vector<std::string> trashes;
        std::vector<std::string> mountPoints;
    };
    // The places as they are now for a scan of `scanRootPath` (the homes:
    // this user's and every account's). Reads the disk, the password
    // database and the mount table: call it off the main thread.
    static Places currentPlaces(const std::string &scanRootPath);

    explicit QVDeletionSafetyCheck(Places places);

    // Why the item at `path` may not be moved; None when it may.
    // `seenFolders`: what the scan saw of the scanned folder and of each
    // folder below it on the way to the item, compared where the item is
    // reached through descriptors (see QVAnchoredItem::reach).
    Refusal check(const std::string &path,
                  const std::vector<std::optional<QVFileIdentity>> &seenFolders = {}) const;
    bool isSafe(const std::string &path) const { return check(path) == Refusal::None; }

    // Whether a refusal stops the whole cleanup: all but those of an item
    // gone or no longer reached, which stays where it is alone.
    static bool stopsEveryMove(Refusal refusal);
    // Why an item is refused, as a sentence about it ("it is no longer
    // there."); empty for None.
    static QString reason(Refusal refusal);

private:
    // The tests of where the item lies, at `item` (a path without links).
    Refusal checkPlace(const std::string &item) const;
    // The check of an item whose path is too long to resolve by name.
    Refusal checkThroughFolders(const std::string &path,
                                const std::vector<std::optional<QVFileIdentity>> &seenFolders) const;

    Places places_;
    std::string givenRoot_;
    std::string resolvedRoot_;
};
