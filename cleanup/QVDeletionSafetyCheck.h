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
    Refusal check(const std::string &path) const;
    bool isSafe(const std::string &path) const { return check(path) == Refusal::None; }

private:
    Places places_;
    std::string resolvedRoot_;
};
