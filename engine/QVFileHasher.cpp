#include "engine/QVFileHasher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t pieceLength = 1048576;

QVFileState stateFromStat(const struct stat &st)
{
    QVFileState state;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.regular = S_ISREG(st.st_mode);
    state.allocatedSize = uint64_t(st.st_blocks) * 512;
    state.byteSize = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    state.modifiedSeconds = int64_t(st.st_mtim.tv_sec);
    state.modifiedNanoseconds = int64_t(st.st_mtim.tv_nsec);
    state.changedSeconds = int64_t(st.st_ctim.tv_sec);
    state.changedNanoseconds = int64_t(st.st_ctim.tv_nsec);
    return state;
}

bool descriptorShows(int fd, const QVFileState &expected)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && expected.regular && stateFromStat(st).sameFileUnchanged(expected);
}

// A descriptor of the checked file, closed on scope exit; -1 when the item
// at the path is no longer exactly that file.
class CheckedFile {
public:
    CheckedFile(const std::string &path, const QVFileState &expected) : expected_(expected)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0 && !descriptorShows(fd_, expected_)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~CheckedFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CheckedFile(const CheckedFile &) = delete;
    CheckedFile &operator=(const CheckedFile &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Nothing about the file moved while it was read.
    bool unchanged() const { return descriptorShows(fd_, expected_); }

    // Reads up to `length` bytes at `offset` (or from the current position
    // when `offset` is negative); the count read, -1 on a read error.
    ssize_t readFully(char *buffer, size_t length, off_t offset = -1) const
    {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = offset < 0 ? ::read(fd_, buffer + done, length - done)
                                         : ::pread(fd_, buffer + done, length - done, offset + off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += size_t(n);
        }
        return ssize_t(done);
    }

private:
    QVFileState expected_;
    int fd_ = -1;
};

// The SHA-256 implementation, fetched once. OpenSSL is told not to tear
// itself down when the process exits: pool threads that hashed may still be
// running then, and their per-thread state is freed when they end, which
// needs OpenSSL's thread-local keys to still exist.
const EVP_MD *sha256Implementation()
{
    static const EVP_MD *implementation = [] {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        return EVP_MD_fetch(nullptr, "SHA256", nullptr);
    }();
    return implementation;
}

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new())
    {
        const EVP_MD *implementation = sha256Implementation();
        ok_ = context_ && implementation && EVP_DigestInit_ex(context_.get(), implementation, nullptr) == 1;
    }
    void update(const char *bytes, size_t length)
    {
        ok_ = ok_ && EVP_DigestUpdate(context_.get(), bytes, length) == 1;
    }
    std::optional<QVFileHasher::Digest> finish()
    {
        QVFileHasher::Digest digest{};
        unsigned int length = 0;
        ok_ = ok_ && EVP_DigestFinal_ex(context_.get(), digest.data(), &length) == 1 && length == digest.size();
        return ok_ ? std::optional(digest) : std::nullopt;
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context_;
    bool ok_ = false;
};

} // namespace

std::optional<QVFileState> QVFileHasher::stateAtPath(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return stateFromStat(st);
}

std::optional<QVFileHasher::Ends> QVFileHasher::hashEnds(const std::string &path, const QVFileState &expected)
{
    CheckedFile file(path, expected);
    if (!file.isOpen())
        return std::nullopt;
    char buffer[2 * endLength + 1];
    Ends ends;
    if (expected.byteSize <= 2 * endLength) {
        // The whole file: its signature is its digest, so it must still be
        // the file checked after reading. One byte more than expected shows
        // a file that grew meanwhile.
        const ssize_t n = file.readFully(buffer, sizeof buffer);
        if (n != ssize_t(expected.byteSize))
            return std::nullopt;
        Sha256 sha;
        sha.update(buffer, size_t(n));
        const std::optional<Digest> digest = sha.finish();
        if (!digest || !file.unchanged())
            return std::nullopt;
        ends.signature = *digest;
        ends.wholeFile = true;
        return ends;
    }
    // Only a filter: files whose ends differ cannot be equal. A file that
    // changes meanwhile is checked again when it is hashed in full.
    const off_t tail = off_t(expected.byteSize - endLength);
    if (file.readFully(buffer, endLength, 0) != ssize_t(endLength)
        || file.readFully(buffer + endLength, endLength, tail) != ssize_t(endLength))
        return std::nullopt;
    const std::hash<std::string_view> hash;
    const size_t head = hash(std::string_view(buffer, endLength));
    const size_t end = hash(std::string_view(buffer + endLength, endLength));
    static_assert(2 * sizeof(size_t) <= sizeof(Digest));
    std::memcpy(ends.signature.data(), &head, sizeof head);
    std::memcpy(ends.signature.data() + sizeof head, &end, sizeof end);
    return ends;
}

std::optional<QVFileHasher::Digest> QVFileHasher::hashContents(const std::string &path, const QVFileState &expected)
{
    CheckedFile file(path, expected);
    if (!file.isOpen())
        return std::nullopt;
    // Read-ahead matters only to a file read in several pieces; for the
    // others the hint would be one more system call per file.
    if (expected.byteSize > pieceLength)
        ::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // One piece per thread, reused: filling or mapping a fresh megabyte for
    // every small file would cost more than hashing it.
    thread_local const std::unique_ptr<char[]> piece(new char[pieceLength]);
    Sha256 sha;
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = file.readFully(piece.get(), pieceLength);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        sha.update(piece.get(), size_t(n));
        total += uint64_t(n);
        if (total > expected.byteSize)
            return std::nullopt;
    }
    if (total != expected.byteSize || !file.unchanged())
        return std::nullopt;
    return sha.finish();
}
