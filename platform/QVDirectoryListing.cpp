#include "platform/QVDirectoryListing.h"

#include "platform/QVFreeMemory.h"
#include "platform/QVParallelFor.h"
#include "platform/QVParallelSort.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <utility>

namespace {

enum RecordFlag : uint8_t {
    Failed = 1 << 0,          // linkCountOrError holds the errno
    Elsewhere = 1 << 1,       // device and mount differ from the folder's
    MountRoot = 1 << 2,
    KnowsMountRoot = 1 << 3,
    MountPointLeftAlone = 1 << 4, // a mount point never looked at
};

// How often a thread reading facts looks at the stop flags.
constexpr size_t stopCheckInterval = 256;
// Room left over in the offsets once every name is read, below which it is
// kept: trimming costs a new block and a copy, and most listings are small
// and soon freed. Only a large folder's listing, which may wait a long time
// while the walk is below it, gives back its spare room.
constexpr size_t sparedOffsetBytes = 64 * 1024;

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool isSet(const std::atomic<bool> *flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

// Gives back to the system the whole pages of `base` up to `to` that
// start at or after the page holding `from` (all of it was passed too).
void releasePages(const void *base, size_t from, size_t to)
{
    static const uintptr_t pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = std::max(reinterpret_cast<uintptr_t>(base),
                                     (reinterpret_cast<uintptr_t>(base) + from) & ~(pageSize - 1));
    const uintptr_t end = reinterpret_cast<uintptr_t>(base) + to;
    if (end > start)
        QVReleaseWholePages(reinterpret_cast<void *>(start), end - start);
}

} // namespace

QVDirectoryListing::~QVDirectoryListing()
{
    close();
}

QVDirectoryListing::QVDirectoryListing(QVDirectoryListing &&other) noexcept
{
    *this = std::move(other);
}

QVDirectoryListing &QVDirectoryListing::operator=(QVDirectoryListing &&other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        listError_ = other.listError_;
        names_ = std::move(other.names_);
        offsets_ = std::move(other.offsets_);
        records_ = std::move(other.records_);
        common_ = other.common_;
        inode_ = other.inode_;
        elsewhere_ = std::move(other.elsewhere_);
        releasedBefore_ = std::exchange(other.releasedBefore_, 0);
    }
    return *this;
}

void QVDirectoryListing::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void QVDirectoryListing::clear()
{
    close();
    listError_ = 0;
    std::vector<char>().swap(names_);
    std::vector<uint32_t>().swap(offsets_);
    std::vector<Record>().swap(records_);
    elsewhere_.reset();
    releasedBefore_ = 0;
}

void QVDirectoryListing::read(int fd, QVListingBuffer &buffer, const std::atomic<bool> *stop,
                              const std::atomic<bool> *alsoStop, Dispatch dispatch, int helpers,
                              std::span<const std::string> mountPoints)
{
    take(fd);
    readEntries(buffer, stop, alsoStop, dispatch, helpers, nullptr, mountPoints);
}

void QVDirectoryListing::take(int fd)
{
    clear();
    fd_ = fd;
    common_ = Placement{};
    inode_ = 0;
    birth_ = 0;
    struct statx own;
    if (::statx(fd_, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_MNT_ID | STATX_BTIME, &own) == 0) {
        common_ = Placement{own.stx_dev_major, own.stx_dev_minor, own.stx_mnt_id,
                            (own.stx_mask & STATX_MNT_ID) != 0};
        if (!common_.hasMountId)
            common_.mountId = 0;
        inode_ = own.stx_ino;
        if (own.stx_mask & STATX_BTIME)
            birth_ = int64_t(own.stx_btime.tv_sec) * 1000000000 + own.stx_btime.tv_nsec;
    }
}

void QVDirectoryListing::readEntries(QVListingBuffer &buffer, const std::atomic<bool> *stop,
                                     const std::atomic<bool> *alsoStop, Dispatch dispatch, int helpers,
                                     const HelpOffer *offerHelp, std::span<const std::string> mountPoints)
{
    readNames(buffer);
    sortNames(dispatch, helpers);
    records_.resize(offsets_.size());
    markMountPoints(mountPoints);
    readFacts(stop, alsoStop, dispatch, helpers, offerHelp);
}

void QVDirectoryListing::readNames(QVListingBuffer &buffer)
{
    while (listError_ == 0) {
        const ssize_t got = ::getdents64(fd_, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno != EINTR)
                listError_ = errno;
            continue;
        }
        makeRoomForNames(buffer.data(), size_t(got));
        for (ssize_t offset = 0; offset < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer.data() + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (isDotOrDotDot(name))
                continue;
            const size_t length = std::strlen(name);
            if (names_.size() + length + 1 > std::numeric_limits<uint32_t>::max()) {
                listError_ = EOVERFLOW;
                break;
            }
            offsets_.push_back(uint32_t(names_.size()));
            names_.insert(names_.end(), name, name + length + 1);
        }
    }
    if ((offsets_.capacity() - offsets_.size()) * sizeof(uint32_t) >= sparedOffsetBytes)
        offsets_.shrink_to_fit();
}

// Makes room at once for the names of the raw entries getdents64 returned
// (a record's length bounds its name's): a small folder's names and
// offsets are then allocated once each rather than grown step by step.
// Room grows at least twofold, so a folder read in many parts is not
// copied once per part.
void QVDirectoryListing::makeRoomForNames(const char *entries, size_t bytes)
{
    size_t records = 0;
    size_t nameBytes = 0;
    for (size_t offset = 0; offset < bytes; ++records) {
        const auto *entry = reinterpret_cast<const struct dirent64 *>(entries + offset);
        offset += entry->d_reclen;
        nameBytes += entry->d_reclen - offsetof(struct dirent64, d_name);
    }
    const auto makeRoom = [](auto &vector, size_t more) {
        const size_t needed = vector.size() + more;
        if (needed > vector.capacity())
            vector.reserve(std::max(needed, 2 * vector.capacity()));
    };
    makeRoom(offsets_, records);
    makeRoom(names_, nameBytes);
}

// Orders the entries by the bytes of their names and lays the names out
// in that order, so a walk through the entries moves through memory once.
void QVDirectoryListing::sortNames(Dispatch dispatch, int helpers)
{
    const char *base = names_.data();
    QVParallelSort(
        offsets_.begin(), offsets_.end(),
        [base](uint32_t a, uint32_t b) { return std::strcmp(base + a, base + b) < 0; },
        size_t(std::max(helpers, 0)) + 1, dispatch);
    std::vector<char> sorted(names_.size());
    size_t at = 0;
    for (uint32_t &offset : offsets_) {
        const size_t length = std::strlen(base + offset) + 1;
        std::memcpy(sorted.data() + at, base + offset, length);
        offset = uint32_t(at);
        at += length;
    }
    names_.swap(sorted);
}

// The entries of these names are mount points: their facts are left
// unread (the names are found among the sorted ones).
void QVDirectoryListing::markMountPoints(std::span<const std::string> mountPoints)
{
    const char *base = names_.data();
    for (const std::string &mountPoint : mountPoints) {
        const auto found = std::lower_bound(offsets_.begin(), offsets_.end(), mountPoint,
                                            [base](uint32_t offset, const std::string &name) {
                                                return std::strcmp(base + offset, name.c_str()) < 0;
                                            });
        if (found != offsets_.end() && mountPoint == base + *found)
            records_[size_t(found - offsets_.begin())].flags = MountPointLeftAlone;
    }
}

void QVDirectoryListing::readFacts(const std::atomic<bool> *stop, const std::atomic<bool> *alsoStop,
                                   Dispatch dispatch, int helpers, const HelpOffer *offerHelp)
{
    const size_t count = offsets_.size();
    if (helpers <= 0 || count < parallelFactsThreshold) {
        readFactsOf(0, count, stop, alsoStop);
        return;
    }
    elsewhere_ = std::make_unique<ElsewherePlacements>();
    const size_t parts = (count + factsPerPart - 1) / factsPerPart;
    QVParallelFor parallel(
        parts, size_t(helpers),
        [&](size_t part) {
            readFactsOf(part * factsPerPart, std::min(count, (part + 1) * factsPerPart), stop, alsoStop);
        },
        dispatch);
    if (offerHelp && *offerHelp)
        (*offerHelp)(parallel.participant());
    parallel.wait();
    if (offerHelp && *offerHelp)
        (*offerHelp)({});
}

void QVDirectoryListing::readFactsOf(size_t begin, size_t end, const std::atomic<bool> *stop,
                                     const std::atomic<bool> *alsoStop)
{
    // Threads that share one open folder contend for its reference count
    // on every call: each task opens the folder anew (falling back to the
    // shared descriptor).
    const bool parallel = end - begin < records_.size();
    const int ownFd = parallel ? ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    const int folder = ownFd >= 0 ? ownFd : fd_;
    QVFileFacts facts;
    for (size_t i = begin; i < end; ++i) {
        if (i % stopCheckInterval == stopCheckInterval - 1 && (isSet(stop) || isSet(alsoStop))) {
            for (; i < end; ++i)
                records_[i] = Record{0, 0, 0, 0, uint32_t(ECANCELED), 0, Failed};
            break;
        }
        if (records_[i].flags & MountPointLeftAlone)
            continue;
        if (const int error = QVReadFileFacts(folder, name(i), facts))
            records_[i] = Record{0, 0, 0, 0, uint32_t(error), 0, Failed};
        else
            keep(i, facts);
    }
    if (ownFd >= 0)
        ::close(ownFd);
}

void QVDirectoryListing::keep(size_t index, const QVFileFacts &facts)
{
    Record &record = records_[index];
    record.inode = facts.inode;
    record.blocks = facts.allocatedBytes / 512;
    record.fileSize = facts.fileSize;
    record.modificationDate = facts.modificationDate;
    record.birth = facts.birth;
    record.linkCountOrError = facts.linkCount;
    record.mode = uint16_t(facts.mode);
    record.flags = uint8_t((facts.isMountRoot ? MountRoot : 0) | (facts.knowsMountRoot ? KnowsMountRoot : 0));
    const Placement placement{facts.deviceMajor, facts.deviceMinor, facts.mountId, facts.hasMountId};
    if (placement == common_)
        return;
    record.flags |= Elsewhere;
    if (!elsewhere_)
        elsewhere_ = std::make_unique<ElsewherePlacements>(); // only one thread reads these facts
    std::lock_guard guard(elsewhere_->mutex);
    elsewhere_->byIndex[uint32_t(index)] = placement;
}

bool QVDirectoryListing::isMountPointLeftAlone(size_t index) const
{
    return (records_[index].flags & MountPointLeftAlone) != 0;
}

int QVDirectoryListing::error(size_t index) const
{
    const Record &record = records_[index];
    return (record.flags & Failed) ? int(record.linkCountOrError) : 0;
}

QVFileFacts QVDirectoryListing::facts(size_t index) const
{
    const Record &record = records_[index];
    QVFileFacts facts;
    if (record.flags & Failed)
        return facts;
    const Placement &placement = (record.flags & Elsewhere) ? elsewhere_->byIndex.at(uint32_t(index)) : common_;
    facts.mode = record.mode;
    facts.linkCount = record.linkCountOrError;
    facts.inode = record.inode;
    facts.deviceMajor = placement.deviceMajor;
    facts.deviceMinor = placement.deviceMinor;
    facts.mountId = placement.mountId;
    facts.hasMountId = placement.hasMountId;
    facts.isMountRoot = (record.flags & MountRoot) != 0;
    facts.knowsMountRoot = (record.flags & KnowsMountRoot) != 0;
    facts.allocatedBytes = record.blocks * 512;
    facts.fileSize = record.fileSize;
    facts.modificationDate = record.modificationDate;
    facts.birth = record.birth;
    return facts;
}

void QVDirectoryListing::releaseBefore(size_t index)
{
    index = std::min(index, size());
    if (index <= releasedBefore_)
        return;
    const auto nameStart = [this](size_t entry) {
        return entry < offsets_.size() ? size_t(offsets_[entry]) : names_.size();
    };
    releasePages(names_.data(), nameStart(releasedBefore_), nameStart(index));
    releasePages(records_.data(), releasedBefore_ * sizeof(Record), index * sizeof(Record));
    releasePages(offsets_.data(), releasedBefore_ * sizeof(uint32_t), index * sizeof(uint32_t));
    releasedBefore_ = index;
}
