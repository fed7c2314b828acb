#pragma once
// A real folder, scanned and saved as a scan database, opened as a store:
// the fixture of the query, deletion mark and duplicate tests.

#include "QVScanStoreTestSupport.h"
#include "engine/store/QVScanStore.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

class StoreFixture {
public:
    StoreFixture() = default;
    // The folder made inside `parentFolder` rather than the temporary folder.
    explicit StoreFixture(const std::string &parentFolder) : folder(parentFolder) {}

    // The folder to fill before scan().
    TempTree folder;

    // Scans the folder with the real scanner, writes the scan database and
    // opens it. Fails the test (returns false) when any step fails.
    bool scan();

    const std::shared_ptr<QVScanStore> &store() const { return store_; }
    const std::string &databasePath() const { return databasePath_; }
    QVScanNodePtr root() const { return root_; }
    // The stored, unmarked node of the item at `relative` in the folder
    // ("" for the folder itself).
    QVScanNodePtr at(const std::string &relative) const;
    // A node for the row of `relative` that carries its row id even when
    // the row is marked (as the cleanup machinery keeps them).
    QVScanNodePtr rowNode(const std::string &relative) const;
    // The paths of `nodes`, relative to the folder, in their order.
    std::vector<std::string> relative(const QVScanNodeList &nodes) const;
    std::string relative(const std::string &path) const;
    // A second, plain connection to the database file.
    std::unique_ptr<RawDatabase> raw() const;
    // Whether the scan marked the file at `relative` as a clone, a file
    // that shares blocks with another (as the database holds it).
    bool markedClone(const std::string &relative) const;

private:
    TempTree databaseFolder_;
    std::string databasePath_;
    std::shared_ptr<QVScanStore> store_;
    QVScanNodePtr root_;
};

// A StoreFixture whose folder lies on a fresh btrfs, so that its files can
// share their blocks (reflink copies, see shareExtents): a folder on the
// file system (its scan is a folder's), or the file system's top (its scan
// is a disk's).
struct StoreOnBtrfs {
    enum class Folder { Inside, Top };
    StoreOnBtrfs() = default;
    StoreOnBtrfs(const StoreOnBtrfs &) = delete;
    StoreOnBtrfs &operator=(const StoreOnBtrfs &) = delete;
    // Unmounts the file system and removes the folder, in the order their
    // places need.
    ~StoreOnBtrfs();
    // Mounts the file system and makes the fixture on it; false, with the
    // reason, where the machine cannot make a btrfs.
    bool make(std::string &whyNot, Folder folder = Folder::Inside);

    TempTree outer;
    std::unique_ptr<ScopedMount> pool;
    std::optional<StoreFixture> fx;

private:
    bool atTop_ = false;
};

// Sets the modification time of the item at `path` (seconds since 1970).
void setModificationDate(const std::string &path, double seconds);

} // namespace qvtest
