#pragma once
// Read-only connections to a scan database, for reads that split their
// work over several threads at once: any thread takes one (a connection a
// part before gave back, or a new one), reads, and gives it back. A new
// connection is kept only while the path still names the file the store
// opened (`device` and `inode`, read before the store opened it): another
// file may have taken its place meanwhile, and no connection is then
// opened any more. Every connection is closed with the set, or by
// closeAll().

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

class QVReaderConnections {
public:
    QVReaderConnections(std::string path, uint64_t device, uint64_t inode);
    ~QVReaderConnections();
    QVReaderConnections(const QVReaderConnections &) = delete;
    QVReaderConnections &operator=(const QVReaderConnections &) = delete;

    // Null once stopped, or when the file cannot be opened as the store's.
    sqlite3 *take();
    void giveBack(sqlite3 *database);
    // Interrupts the reads under way; take() opens no more.
    void interrupt();
    // Closes every connection (none may be in use); take() opens no more.
    void closeAll();
    // Some connection opened so far, for a read that follows the parts on
    // one of them; null when none was.
    sqlite3 *anyConnection();

private:
    sqlite3 *open();

    const std::string path_;
    const uint64_t device_;
    const uint64_t inode_;
    std::mutex mutex_;
    std::vector<sqlite3 *> connections_; // every one opened
    std::vector<sqlite3 *> idle_;
    bool stopped_ = false;
    bool unopenable_ = false;
};
