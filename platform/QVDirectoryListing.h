#pragma once
// The contents of one open folder: its entry names in byte order and, for
// each, its facts or the errno of the statx call that failed. Owns the
// folder's descriptor until close().
//
// A folder can hold millions of entries, so the listing is compact: the
// names lie back to back in their sorted order, and each entry's facts take
// 40 bytes (the device and mount that most entries share with the folder
// are kept once). A walk that has gone past a stretch of entries can give
// their memory back before it has finished the folder.

#include "platform/QVFileFacts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Room for the raw entries getdents64 returns. Its memory is not cleared
// first, so the pages a small folder never reaches are never touched.
class QVListingBuffer {
public:
    explicit QVListingBuffer(size_t size = 0) : data_(size ? new char[size] : nullptr), size_(size) {}
    char *data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    std::unique_ptr<char[]> data_;
    size_t size_;
};

class QVDirectoryListing {
public:
    using Dispatch = void (*)(std::function<void()>);
    // Told, while a large folder's facts are read in parts, of a function
    // that reads some of the parts left when another thread calls it, and
    // told again with an empty function once no part is left to take.
    using HelpOffer = std::function<void(std::function<void()> help)>;

    QVDirectoryListing() = default;
    ~QVDirectoryListing();
    QVDirectoryListing(QVDirectoryListing &&other) noexcept;
    QVDirectoryListing &operator=(QVDirectoryListing &&other) noexcept;
    QVDirectoryListing(const QVDirectoryListing &) = delete;
    QVDirectoryListing &operator=(const QVDirectoryListing &) = delete;

    // take(fd), then readEntries().
    void read(int fd, QVListingBuffer &buffer, const std::atomic<bool> *stop = nullptr,
              const std::atomic<bool> *alsoStop = nullptr, Dispatch dispatch = nullptr, int helpers = 0,
              std::span<const std::string> mountPoints = {});
    // Starts afresh with the open folder `fd` and reads its own identity.
    void take(int fd);
    // Reads every name with getdents64 (into `buffer`), sorts them and reads
    // each entry's facts, on up to `helpers` more threads of `dispatch` when
    // the folder is large. A failure of the listing itself is kept in
    // listError() with the names read before it. Stops early, with
    // ECANCELED for the entries not read, when `stop` or `alsoStop` becomes
    // true. A folder read in parts is offered to `offerHelp` (when given),
    // so that threads with nothing better to do can join in. The entries
    // named in `mountPoints` are listed but their facts are never read (see
    // isMountPointLeftAlone()).
    void readEntries(QVListingBuffer &buffer, const std::atomic<bool> *stop = nullptr,
                     const std::atomic<bool> *alsoStop = nullptr, Dispatch dispatch = nullptr, int helpers = 0,
                     const HelpOffer *offerHelp = nullptr, std::span<const std::string> mountPoints = {});

    int fd() const { return fd_; }
    void setFd(int fd) { fd_ = fd; }
    void close();
    // Closes the descriptor and gives back the memory of the entries.
    void clear();

    int listError() const { return listError_; }
    // The folder's own identity, as QVReadOpenFileIdentity gives it (both
    // 0 when it could not be read).
    uint64_t device() const { return (uint64_t(common_.deviceMajor) << 32) | common_.deviceMinor; }
    uint64_t inode() const { return inode_; }
    // The folder's device, inode and birth (QVFileIdentity).
    QVFileIdentity identity() const { return {device(), inode_, birth_}; }
    size_t size() const { return offsets_.size(); }
    const char *name(size_t index) const { return names_.data() + offsets_[index]; }
    // The same name with its length, which the layout gives: the next name
    // starts right after this one's NUL.
    std::string_view nameView(size_t index) const
    {
        const size_t end = index + 1 < offsets_.size() ? size_t(offsets_[index + 1]) : names_.size();
        return std::string_view(names_.data() + offsets_[index], end - offsets_[index] - 1);
    }
    // A mount point the listing was told of: it has no facts and no error,
    // since nothing ever looked at it.
    bool isMountPointLeftAlone(size_t index) const;
    // 0 when facts(index) is valid, else the errno of reading it (0 too for
    // a mount point left alone).
    int error(size_t index) const;
    QVFileFacts facts(size_t index) const;

    // Entries before `index` will not be asked for again: the memory that
    // holds them goes back to the system (whole pages of large listings).
    void releaseBefore(size_t index);

    // Folders with at least this many entries have their facts read on
    // several threads, in parts of factsPerPart entries: a folder that a
    // walk waits for is read by every thread that can help, so even folders
    // of a few hundred entries are worth sharing.
    static constexpr size_t parallelFactsThreshold = 512;
    static constexpr size_t factsPerPart = 128;

private:
    // One entry's facts, or the errno of reading them.
    struct Record {
        uint64_t inode = 0;
        uint64_t blocks = 0;
        uint64_t fileSize = 0;
        double modificationDate = 0;
        uint32_t linkCountOrError = 0;
        uint16_t mode = 0;
        uint8_t flags = 0;
        int64_t birth = 0;
    };
    // Device and mount of an entry.
    struct Placement {
        uint32_t deviceMajor = 0;
        uint32_t deviceMinor = 0;
        uint64_t mountId = 0;
        bool hasMountId = false;
        bool operator==(const Placement &) const = default;
    };

    void readNames(QVListingBuffer &buffer);
    void makeRoomForNames(const char *entries, size_t bytes);
    void sortNames(Dispatch dispatch, int helpers);
    void markMountPoints(std::span<const std::string> mountPoints);
    void readFacts(const std::atomic<bool> *stop, const std::atomic<bool> *alsoStop, Dispatch dispatch,
                   int helpers, const HelpOffer *offerHelp);
    void readFactsOf(size_t begin, size_t end, const std::atomic<bool> *stop, const std::atomic<bool> *alsoStop);
    void keep(size_t index, const QVFileFacts &facts);

    int fd_ = -1;
    int listError_ = 0;
    std::vector<char> names_;       // NUL-terminated names, back to back, in byte order
    std::vector<uint32_t> offsets_; // where each entry's name starts in names_
    std::vector<Record> records_;
    Placement common_;              // the folder's own device and mount
    uint64_t inode_ = 0;            // the folder's own inode
    int64_t birth_ = 0;             // and its birth, where recorded
    // Entries placed otherwise (mount points, other subvolumes): rare, so
    // made on first need (before the threads that read facts start).
    struct ElsewherePlacements {
        std::mutex mutex;
        std::unordered_map<uint32_t, Placement> byIndex;
    };
    std::unique_ptr<ElsewherePlacements> elsewhere_;
    size_t releasedBefore_ = 0;
};
