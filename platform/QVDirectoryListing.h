#pragma once
// The contents of one open folder: its entry names in byte order and, for
// each, its facts or the errno of the statx call that failed. Owns the
// folder's descriptor until close().

#include "platform/QVFileFacts.h"

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

class QVDirectoryListing {
public:
    QVDirectoryListing() = default;
    ~QVDirectoryListing();
    QVDirectoryListing(QVDirectoryListing &&other) noexcept;
    QVDirectoryListing &operator=(QVDirectoryListing &&other) noexcept;
    QVDirectoryListing(const QVDirectoryListing &) = delete;
    QVDirectoryListing &operator=(const QVDirectoryListing &) = delete;

    // Takes `fd`, reads every name with getdents64 (into `buffer`), sorts
    // them and reads each entry's facts. A failure of the listing itself is
    // kept in listError() with the names read before it. Stops early, with
    // ECANCELED for the entries not read, when `stop` or `alsoStop` becomes
    // true.
    void read(int fd, std::vector<char> &buffer, const std::atomic<bool> *stop = nullptr,
              const std::atomic<bool> *alsoStop = nullptr);

    int fd() const { return fd_; }
    void setFd(int fd) { fd_ = fd; }
    void close();
    // Closes the descriptor and gives back the memory of the entries.
    void clear();

    int listError() const { return listError_; }
    size_t size() const { return order_.size(); }
    const char *name(size_t index) const { return names_.data() + order_[index]; }
    // 0 when facts(index) is valid, else the errno of reading it.
    int error(size_t index) const { return errors_[index]; }
    const QVFileFacts &facts(size_t index) const { return facts_[index]; }

private:
    void readNames(std::vector<char> &buffer);
    void sortNames();
    void readFacts(const std::atomic<bool> *stop, const std::atomic<bool> *alsoStop);

    int fd_ = -1;
    int listError_ = 0;
    std::vector<char> names_;      // NUL-terminated names, back to back
    std::vector<uint32_t> order_;  // offsets into names_, in byte order of the names
    std::vector<QVFileFacts> facts_;
    std::vector<int> errors_;
};
