/*
 * Chooses a property-list reader from the first bytes of the input and reads whole files for it
 * under a size bound. read rejects oversized input, sends "bplist00" data to the binary reader and
 * sends data starting with an optional byte order mark, white space and "<" to the XML reader.
 * readFile opens the path without blocking and requires a regular file within maxSize. readToEnd
 * then grows a buffer from the size fstat reported, so a file whose size changes after the check
 * is still read in full and still bounded.
 */
#include "engine/legacy/QVPropertyListReader.h"

#include "engine/legacy/QVArchiveError.h"
#include "engine/legacy/QVBinaryPropertyListReader.h"
#include "engine/legacy/QVXMLPropertyListReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool startsWithXML(QByteArrayView bytes)
{
    // Skip a byte order mark and white space; the rest is for the XML reader.
    qsizetype pos = 0;
    // A UTF-8 mark is skipped. A UTF-16 mark in either byte order goes straight to the XML reader,
    // because the "<" after it would be two bytes wide.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        pos = 3;
    else if (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE"))
        return true;
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t' || bytes[pos] == '\r' || bytes[pos] == '\n'))
        ++pos;
    // Empty input, or input of only white space, is not taken as XML.
    return pos < bytes.size() && bytes[pos] == '<';
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        // A failed open leaves a negative value, which is not passed to close.
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads until end of file, starting with a buffer of the size the file had
// when opened (it may have shrunk or grown since), never beyond `maxSize`.
std::optional<QByteArray> readToEnd(int fd, int64_t sizeHint, int64_t maxSize, const QString &context,
                                    QVError *error)
{
    // A size hint of 0, as for an empty file, starts with an empty buffer and goes straight to the
    // probe read.
    QByteArray contents(qsizetype(sizeHint), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == contents.size()) {
            // Full: one more byte tells end of file from a file that grew.
            char probe = 0;
            const ssize_t extra = ::read(fd, &probe, 1);
            if (extra == 0)
                break;
            if (extra < 0 && errno == EINTR)
                continue;
            if (extra < 0) {
                QVSetError(error, QVError::fromErrno(errno, context));
                return std::nullopt;
            }
            // The probe byte is not stored yet: a buffer already at maxSize plus one more byte
            // means the file is over the limit.
            if (contents.size() >= maxSize) {
                QVSetError(error, QVArchiveError(QVArchiveErrorLimitExceeded,
                                                 QStringLiteral("the file is larger than %1 bytes").arg(maxSize)));
                return std::nullopt;
            }
            // Growth doubles the buffer with a 4096-byte floor and a cap at maxSize. For example,
            // a full 100-byte buffer grows to 4096 bytes, and the probe byte becomes byte 101.
            contents.resize(qsizetype(std::min<int64_t>(maxSize, std::max<int64_t>(4096, 2 * int64_t(contents.size())))));
            contents[filled++] = probe;
            continue;
        }
        const ssize_t count = ::read(fd, contents.data() + filled, size_t(contents.size() - filled));
        if (count == 0)
            break;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            QVSetError(error, QVError::fromErrno(errno, context));
            return std::nullopt;
        }
        filled += count;
    }
    // Drops the unfilled tail left by growth or by a file that shrank after fstat.
    contents.truncate(filled);
    return contents;
}

} // namespace

std::optional<QVPropertyListValue> QVPropertyListReader::read(QByteArrayView bytes, QVError *error,
                                                              const QVPropertyListLimits &limits)
{
    if (bytes.size() > limits.maxInputSize) {
        QVSetError(error, QVArchiveError(QVArchiveErrorLimitExceeded,
                                         QStringLiteral("the property list is larger than %1 bytes")
                                             .arg(limits.maxInputSize)));
        return std::nullopt;
    }
    if (bytes.startsWith("bplist00"))
        return QVBinaryPropertyListReader::read(bytes, limits, error);
    if (startsWithXML(bytes))
        return QVXMLPropertyListReader::read(bytes, limits, error);
    QVSetError(error, QVArchiveError(QVArchiveErrorMalformed, QStringLiteral("not a binary or XML property list")));
    return std::nullopt;
}

std::optional<QByteArray> QVPropertyListReader::readFile(const std::string &path, int64_t maxSize, QVError *error)
{
    const QString context = QStringLiteral("Read \u201c%1\u201d").arg(QString::fromUtf8(path.data(), qsizetype(path.size())));
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        QVSetError(error, QVError::fromErrno(errno, context));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        QVSetError(error, QVError::fromErrno(errno, context));
        return std::nullopt;
    }
    // The check is made on the open descriptor, so the file checked is the one that gets read.
    if (!S_ISREG(info.st_mode)) {
        QVSetError(error, QVError::fromErrno(EINVAL, context));
        return std::nullopt;
    }
    if (info.st_size > maxSize) {
        QVSetError(error, QVArchiveError(QVArchiveErrorLimitExceeded,
                                         QStringLiteral("the file is larger than %1 bytes").arg(maxSize)));
        return std::nullopt;
    }
    // st_size is at most maxSize here, so the initial buffer is within the bound.
    return readToEnd(file.get(), info.st_size, maxSize, context, error);
}
