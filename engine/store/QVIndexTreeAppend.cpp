#include "engine/store/QVIndexTreeAppend.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t headerBytes = 100;
constexpr char magic[] = "SQLite format 3";
// Offsets in the database header.
constexpr size_t pageSizeOffset = 16;
constexpr size_t reservedOffset = 20;
constexpr size_t changeCounterOffset = 24;
constexpr size_t pageCountOffset = 28;
constexpr size_t encodingOffset = 56;
constexpr size_t validForOffset = 92;
// B-tree page types.
constexpr unsigned char interiorIndexPage = 0x02;
constexpr unsigned char leafIndexPage = 0x0A;
// Pages written at once.
constexpr size_t writeBatchPages = 64;

uint32_t readBig16(const unsigned char *bytes)
{
    return uint32_t(bytes[0]) << 8 | bytes[1];
}

uint32_t readBig32(const unsigned char *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void writeBig32(unsigned char *bytes, uint32_t value)
{
    bytes[0] = (unsigned char)(value >> 24);
    bytes[1] = (unsigned char)(value >> 16);
    bytes[2] = (unsigned char)(value >> 8);
    bytes[3] = (unsigned char)value;
}

// Moves `size` bytes at `offset` with `call` (pread or pwrite) until all
// are moved; false with errno set when a call fails or moves nothing
// (`stalled`: a read past the end, a write with no room).
template <class Bytes, class Call>
bool moveFully(int fd, Bytes *bytes, size_t size, off_t offset, Call call, int stalled)
{
    while (size > 0) {
        const ssize_t done = call(fd, bytes, size, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = stalled;
            return false;
        }
        bytes += done;
        size -= size_t(done);
        offset += done;
    }
    return true;
}

bool readFully(int fd, unsigned char *bytes, size_t size, off_t offset)
{
    return moveFully(fd, bytes, size, offset, ::pread, EINVAL);
}

bool writeFully(int fd, const unsigned char *bytes, size_t size, off_t offset)
{
    return moveFully(fd, bytes, size, offset, ::pwrite, ENOSPC);
}

// SQLite's variable-length integer at `bytes` (at most `available` bytes);
// its length, or 0 when it does not fit.
size_t readVarint(const unsigned char *bytes, size_t available, uint64_t &value)
{
    value = 0;
    for (size_t i = 0; i < 9; ++i) {
        if (i == available)
            return 0;
        if (i == 8) {
            value = value << 8 | bytes[i];
            return 9;
        }
        value = value << 7 | (bytes[i] & 0x7F);
        if ((bytes[i] & 0x80) == 0)
            return i + 1;
    }
    return 0;
}

// What a database header says of the file's format.
struct FileFormat {
    uint32_t pageSize = 0;
    uint32_t reserved = 0;
    uint32_t encoding = 0;
    uint32_t pageCount = 0;

    bool read(int fd, unsigned char (&header)[headerBytes])
    {
        if (!readFully(fd, header, headerBytes, 0))
            return false;
        if (std::memcmp(header, magic, sizeof magic) != 0) {
            errno = EINVAL;
            return false;
        }
        pageSize = readBig16(header + pageSizeOffset);
        if (pageSize == 1)
            pageSize = 65536;
        reserved = header[reservedOffset];
        encoding = readBig32(header + encodingOffset);
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || reserved >= pageSize / 2) {
            errno = EINVAL;
            return false;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            return false;
        const uint32_t inHeader = readBig32(header + pageCountOffset);
        const bool headerCountValid =
            inHeader != 0 && std::memcmp(header + changeCounterOffset, header + validForOffset, 4) == 0;
        pageCount = headerCountValid ? inHeader : uint32_t(uint64_t(info.st_size) / pageSize);
        return true;
    }
};

// How many bytes of a payload of `payload` bytes an index page keeps in
// its cell (the rest goes to overflow pages), by SQLite's rule.
uint64_t localPayload(uint64_t payload, uint32_t usable)
{
    const uint64_t maxLocal = (uint64_t(usable) - 12) * 64 / 255 - 23;
    const uint64_t minLocal = (uint64_t(usable) - 12) * 32 / 255 - 23;
    if (payload <= maxLocal)
        return payload;
    const uint64_t kept = minLocal + (payload - minLocal) % (usable - 4);
    return kept <= maxLocal ? kept : minLocal;
}

// A page of the tree being copied, as reached from the page that refers to
// it: its number in the source and the one it gets in the target.
struct PageToCopy {
    uint32_t source;
    uint32_t target;
    bool overflow; // a page of an overflow chain, not a B-tree page
};

} // namespace

QVIndexTreeAppend::~QVIndexTreeAppend()
{
    close();
}

uint32_t QVIndexTreeAppend::lockBytePage(uint32_t pageSize)
{
    return uint32_t((uint64_t(1) << 30) / pageSize + 1);
}

bool QVIndexTreeAppend::open(const std::string &target)
{
    close();
    fd_ = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    if (!readHeader()) {
        const int failed = errno;
        close();
        errno = failed;
        return false;
    }
    startWriteBack(0, 0);
    return true;
}

bool QVIndexTreeAppend::readHeader()
{
    unsigned char header[headerBytes];
    FileFormat format;
    if (!format.read(fd_, header))
        return false;
    pageSize_ = format.pageSize;
    // The first page, the schema's, as it is: restore() writes it back.
    originalFirstPage_.resize(pageSize_);
    if (format.pageCount == 0) {
        errno = EINVAL;
        return false;
    }
    usableSize_ = format.pageSize - format.reserved;
    originalPageCount_ = pageCount_ = format.pageCount;
    return readFully(fd_, originalFirstPage_.data(), pageSize_, 0);
}

uint32_t QVIndexTreeAppend::allocatePage()
{
    ++pageCount_;
    if (pageCount_ == lockBytePage(pageSize_))
        ++pageCount_;
    return pageCount_;
}

bool QVIndexTreeAppend::writePage(uint32_t page, const unsigned char *bytes)
{
    const size_t pendingPages = pending_.size() / pageSize_;
    if (pendingPages > 0 && (page != pendingFirst_ + pendingPages || pendingPages == writeBatchPages)) {
        if (!flushWrites())
            return false;
    }
    if (pending_.empty())
        pendingFirst_ = page;
    pending_.insert(pending_.end(), bytes, bytes + pageSize_);
    return true;
}

bool QVIndexTreeAppend::flushWrites()
{
    if (pending_.empty())
        return true;
    const bool written =
        writeFully(fd_, pending_.data(), pending_.size(), off_t(pendingFirst_ - 1) * off_t(pageSize_));
    pending_.clear();
    return written;
}

uint32_t QVIndexTreeAppend::append(const std::string &source, uint32_t root)
{
    if (fd_ < 0) {
        errno = EBADF;
        return 0;
    }
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return 0;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};

    unsigned char header[headerBytes];
    FileFormat format;
    if (!format.read(in, header))
        return 0;
    if (format.pageSize != pageSize_ || format.pageSize - format.reserved != usableSize_
        || format.encoding != readBig32(originalFirstPage_.data() + encodingOffset)) {
        errno = EINVAL;
        return 0;
    }
    const uint32_t lockPage = lockBytePage(pageSize_);
    // Each page of a sound tree is referred to once.
    std::vector<bool> seen(size_t(format.pageCount) + 1, false);
    const auto reachable = [&](uint32_t page) {
        if (page < 2 || page > format.pageCount || page == lockPage || seen[page])
            return false;
        seen[page] = true;
        return true;
    };
    if (!reachable(root)) {
        errno = EINVAL;
        return 0;
    }
    std::deque<PageToCopy> queue;
    const uint32_t newRoot = allocatePage();
    queue.push_back({root, newRoot, false});
    // Rewrites the page number at `at` to the one its page gets, and queues
    // that page. Pages are numbered in the order they are queued, and so
    // written in order.
    const auto refer = [&](unsigned char *at, bool overflow) {
        const uint32_t page = readBig32(at);
        if (!reachable(page))
            return false;
        const uint32_t target = allocatePage();
        writeBig32(at, target);
        queue.push_back({page, target, overflow});
        return true;
    };

    std::vector<unsigned char> page(pageSize_);
    while (!queue.empty()) {
        const PageToCopy next = queue.front();
        queue.pop_front();
        if (!readFully(in, page.data(), pageSize_, off_t(next.source - 1) * off_t(pageSize_)))
            return 0;
        bool sound = true;
        if (next.overflow) {
            if (readBig32(page.data()) != 0)
                sound = refer(page.data(), true);
        } else {
            const unsigned char type = page[0];
            const bool interior = type == interiorIndexPage;
            const size_t cellArray = interior ? 12 : 8;
            const uint32_t cells = readBig16(page.data() + 3);
            sound = (interior || type == leafIndexPage) && cellArray + 2 * size_t(cells) <= usableSize_;
            for (uint32_t cell = 0; sound && cell < cells; ++cell) {
                size_t at = readBig16(page.data() + cellArray + 2 * cell);
                if (interior) {
                    sound = at + 4 <= usableSize_ && refer(page.data() + at, false);
                    at += 4;
                }
                uint64_t payload = 0;
                const size_t length = sound && at < usableSize_
                    ? readVarint(page.data() + at, usableSize_ - at, payload)
                    : 0;
                sound = length != 0;
                at += length;
                const uint64_t local = localPayload(payload, usableSize_);
                if (sound && local < payload)
                    sound = at + local + 4 <= usableSize_ && refer(page.data() + at + local, true);
                else if (sound)
                    sound = at + local <= usableSize_;
            }
            if (sound && interior)
                sound = refer(page.data() + 8, false);
        }
        if (!sound) {
            errno = EINVAL;
            return 0;
        }
        if (!writePage(next.target, page.data()))
            return 0;
    }
    if (!flushWrites())
        return 0;
    startWriteBack(off_t(newRoot - 1) * off_t(pageSize_), off_t(pageCount_ - newRoot + 1) * off_t(pageSize_));
    return newRoot;
}

// The file is made durable (fsync) once complete; what is written to the
// disk now, while other work goes on, need not be then. Only a hint: its
// failure changes nothing.
void QVIndexTreeAppend::startWriteBack(off_t offset, off_t length)
{
    ::sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE);
}

bool QVIndexTreeAppend::finish()
{
    if (fd_ < 0 || !flushWrites())
        return false;
    // The header's own page count counts only while the change counter and
    // the number it is valid for agree: both move on together.
    unsigned char header[headerBytes];
    std::memcpy(header, originalFirstPage_.data(), headerBytes);
    const uint32_t changes = readBig32(header + changeCounterOffset) + 1;
    writeBig32(header + changeCounterOffset, changes);
    writeBig32(header + validForOffset, changes);
    writeBig32(header + pageCountOffset, pageCount_);
    return ::ftruncate(fd_, off_t(pageCount_) * off_t(pageSize_)) == 0
        && writeFully(fd_, header, headerBytes, 0);
}

bool QVIndexTreeAppend::restore()
{
    if (fd_ < 0)
        return true; // nothing was written through it
    pending_.clear();
    pageCount_ = originalPageCount_;
    return ::ftruncate(fd_, off_t(originalPageCount_) * off_t(pageSize_)) == 0
        && writeFully(fd_, originalFirstPage_.data(), pageSize_, 0);
}

void QVIndexTreeAppend::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pending_.clear();
}
