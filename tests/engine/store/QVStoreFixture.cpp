/*
 * Builds a scan database from a real folder, opens it as a store, and offers lookups into it for
 * tests. scan() must run first, because it fills databasePath_, store_ and root_, which the
 * lookups read. at() goes through the store, while rowNode() and markedClone() open a separate
 * SQLite connection, so tests can also see rows the store skips. StoreOnBtrfs puts the same
 * fixture on a freshly mounted btrfs and takes both down in the order the mount needs.
 */
#include "QVStoreFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>

namespace qvtest {

// Each step needs the one before it. On failure it records a non-fatal test failure and returns
// false so the caller can stop, and later members stay unset.
bool StoreFixture::scan()
{
    const QVScanNodePtr tree = scannedTree(folder.path());
    if (!tree) {
        ADD_FAILURE() << "no scan result";
        return false;
    }
    // The database is written to its own temporary folder, so writing it leaves the scanned folder
    // unchanged.
    databasePath_ = databaseFolder_.pathOf("scan.sqlite");
    QVError error;
    if (!QVScanStore::writeRootNode(tree, databasePath_, &error)) {
        ADD_FAILURE() << "write: " << error.localizedDescription.toStdString();
        return false;
    }
    store_ = QVScanStore::storeWithURL(databasePath_, &error);
    if (!store_) {
        ADD_FAILURE() << "open: " << error.localizedDescription.toStdString();
        return false;
    }
    root_ = store_->rootNode();
    if (!root_) {
        ADD_FAILURE() << "no root";
        return false;
    }
    return true;
}

QVScanNodePtr StoreFixture::at(const std::string &relativePath) const
{
    return store_->nodeAtPath(folder.pathOf(relativePath));
}

// Matches the absolute path with is_aggregate=0 and ignores any mark, then builds a fresh node
// that carries only the path, the directory flag and the row id. When no row matches, it reports a
// failure and returns null.
QVScanNodePtr StoreFixture::rowNode(const std::string &relativePath) const
{
    const std::string path = folder.pathOf(relativePath);
    const std::unique_ptr<RawDatabase> db = raw();
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db->get(), "SELECT id,is_directory FROM items WHERE path=? AND is_aggregate=0", -1,
                       &statement, nullptr);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not rely on `path` staying
    // alive.
    sqlite3_bind_text(statement, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    QVScanNodePtr node;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        node = QVScanNode::create(path, sqlite3_column_int(statement, 1) != 0);
        node->setDatabaseNodeID(sqlite3_column_int64(statement, 0));
    } else {
        ADD_FAILURE() << "no row for " << path;
    }
    sqlite3_finalize(statement);
    return node;
}

// With base "/tmp/t", "/tmp/t" gives "" and "/tmp/t/a/b" gives "a/b". "/tmp/tx/a" is returned
// unchanged because the compared prefix includes the slash.
std::string StoreFixture::relative(const std::string &path) const
{
    const std::string &base = folder.path();
    if (path == base)
        return "";
    if (path.compare(0, base.size() + 1, base + "/") == 0)
        return path.substr(base.size() + 1);
    return path;
}

std::vector<std::string> StoreFixture::relative(const QVScanNodeList &nodes) const
{
    std::vector<std::string> paths;
    for (const QVScanNodePtr &node : nodes)
        paths.push_back(relative(node->url()));
    return paths;
}

// Each call opens its own connection to the file written by scan().
std::unique_ptr<RawDatabase> StoreFixture::raw() const
{
    return std::make_unique<RawDatabase>(databasePath_);
}

// With Top, the btrfs is mounted on the fixture's own folder, so the scan starts at the file
// system's top. Otherwise it is mounted at "pool" inside outer, and the fixture's folder is made
// inside the mount.
bool StoreOnBtrfs::make(std::string &whyNot, Folder folder)
{
    atTop_ = folder == Folder::Top;
    if (atTop_) {
        fx.emplace();
        pool = ScopedMount::mountBtrfs(fx->folder.path(), "Reflinks", whyNot);
        return pool != nullptr;
    }
    pool = ScopedMount::mountBtrfs(outer.pathOf("pool"), "Reflinks", whyNot);
    if (!pool)
        return false;
    fx.emplace(pool->path());
    return true;
}

StoreOnBtrfs::~StoreOnBtrfs()
{
    // A folder on the file system goes before it; a file system mounted on
    // the folder goes before the folder.
    if (atTop_)
        pool.reset();
    fx.reset();
    pool.reset();
}

bool StoreFixture::markedClone(const std::string &relativePath) const
{
    // The flag must be exactly 1, and the absolute path is spliced into the SQL text.
    return raw()->integer("SELECT is_apfs_clone FROM items WHERE path='" + folder.pathOf(relativePath)
                          + "' AND is_aggregate=0")
        == 1;
}

void setModificationDate(const std::string &path, double seconds)
{
    const double whole = std::floor(seconds);
    // Splits the time into whole seconds and nanoseconds, so 12.25 gives {12, 250000000}. The
    // modulo keeps a fraction that rounds up to a full second inside the 0–999999999 range
    // utimensat accepts.
    const timespec time{time_t(whole), long(std::lround((seconds - whole) * 1e9) % 1000000000)};
    const timespec times[2] = {time, time};
    // Access and modification times both get this value, and AT_SYMLINK_NOFOLLOW changes a
    // symbolic link itself rather than its target.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ADD_FAILURE() << "utimensat " << path;
}

} // namespace qvtest
