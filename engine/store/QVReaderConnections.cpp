#include "engine/store/QVReaderConnections.h"

#include "engine/store/QVScanStoreSQLite.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// A connection of the set reads each page once or twice, so it keeps only
// a few pages. With SQLite's usual cache of 2 MB each connection allocates
// fresh memory for every page it reads, and several connections faulting
// that memory in at once spend more time waiting on the kernel than
// reading.
constexpr const char *smallCacheSQL = "PRAGMA cache_size=32";

sqlite3 *openReader(const std::string &path)
{
    sqlite3 *database = nullptr;
    if (!QVScanStoreOpenExisting(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, &database, QString(), nullptr))
        return nullptr;
    // Only a hint: a connection that keeps the usual cache reads the same.
    sqlite3_exec(database, smallCacheSQL, nullptr, nullptr, nullptr);
    return database;
}

bool isStill(const std::string &path, uint64_t device, uint64_t inode)
{
    struct stat now {};
    return ::stat(path.c_str(), &now) == 0 && uint64_t(now.st_dev) == device && uint64_t(now.st_ino) == inode;
}

} // namespace

QVReaderConnections::QVReaderConnections(std::string path, uint64_t device, uint64_t inode)
    : path_(std::move(path)), device_(device), inode_(inode)
{
}

QVReaderConnections::~QVReaderConnections()
{
    closeAll();
}

sqlite3 *QVReaderConnections::take()
{
    {
        std::lock_guard guard(mutex_);
        if (stopped_ || unopenable_)
            return nullptr;
        if (!idle_.empty()) {
            sqlite3 *database = idle_.back();
            idle_.pop_back();
            return database;
        }
    }
    return open();
}

// Opened outside the lock: opening reads the file's schema, which other
// threads need not wait for.
sqlite3 *QVReaderConnections::open()
{
    sqlite3 *database = openReader(path_);
    // Opened while the path still names the store's file: the same file.
    const bool same = database && isStill(path_, device_, inode_);
    std::lock_guard guard(mutex_);
    if (!same || stopped_) {
        unopenable_ = unopenable_ || !same;
        sqlite3_close_v2(database);
        return nullptr;
    }
    connections_.push_back(database);
    return database;
}

void QVReaderConnections::giveBack(sqlite3 *database)
{
    std::lock_guard guard(mutex_);
    idle_.push_back(database);
}

void QVReaderConnections::interrupt()
{
    std::lock_guard guard(mutex_);
    stopped_ = true;
    for (sqlite3 *database : connections_)
        sqlite3_interrupt(database);
}

void QVReaderConnections::closeAll()
{
    std::lock_guard guard(mutex_);
    for (sqlite3 *database : connections_)
        sqlite3_close_v2(database);
    connections_.clear();
    idle_.clear();
    stopped_ = true;
}

sqlite3 *QVReaderConnections::anyConnection()
{
    std::lock_guard guard(mutex_);
    return connections_.empty() ? nullptr : connections_.front();
}
