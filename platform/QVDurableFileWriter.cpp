#include "platform/QVDurableFileWriter.h"

#include "platform/QVFileOperations.h"
#include "platform/QVPath.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes collected before they are handed to the kernel.
constexpr size_t bufferCapacity = size_t(256) << 10;

} // namespace

QVDurableFileWriter::QVDurableFileWriter(std::string target) : target_(std::move(target)) {}

QVDurableFileWriter::~QVDurableFileWriter()
{
    if (!committed_)
        abandon();
}

bool QVDurableFileWriter::open(QVError *error)
{
    if (fd_ >= 0)
        return true;
    if (committed_ || !failure_.isNull()) {
        fail(EBADF);
        return reportFailure(error);
    }
    const std::string temporary = QVTemporaryPathBeside(target_);
    fd_ = ::open(QVDeletingLastPathComponent(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    named_ = fd_ < 0;
    if (named_)
        fd_ = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        fail(errno);
        return reportFailure(error);
    }
    temporary_ = temporary;
    // A file that is replaced keeps its permissions: a report the user made
    // private stays private.
    struct stat existing {};
    if (::lstat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
        && ::fchmod(fd_, existing.st_mode & 07777) != 0) {
        fail(errno);
        return reportFailure(error);
    }
    buffer_.reserve(bufferCapacity);
    return true;
}

bool QVDurableFileWriter::write(std::string_view bytes, QVError *error)
{
    if (fd_ < 0) {
        if (failure_.isNull())
            fail(EBADF);
        return reportFailure(error);
    }
    if (buffer_.size() + bytes.size() > bufferCapacity && !flushBuffer())
        return reportFailure(error);
    if (bytes.size() >= bufferCapacity)
        return writeAll(bytes) || reportFailure(error);
    buffer_.append(bytes);
    return true;
}

bool QVDurableFileWriter::commit(QVError *error)
{
    if (fd_ < 0) {
        if (failure_.isNull())
            fail(EBADF);
        return reportFailure(error);
    }
    // The content must be on the disk before the name points at it; a
    // failed flush or close may be the only sign of a lost write.
    if (!flushBuffer())
        return reportFailure(error);
    if (::fsync(fd_) != 0) {
        fail(errno);
        abandon();
        return reportFailure(error);
    }
    if (!named_ && !nameUnnamedFile())
        return reportFailure(error);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail(errno);
        abandon();
        return reportFailure(error);
    }
    QVError moveError;
    if (!QVMoveFlushedFileIntoPlace(temporary_, target_, &moveError)) {
        failure_ = moveError;
        temporary_.clear();
        return reportFailure(error);
    }
    temporary_.clear();
    committed_ = true;
    return true;
}

void QVDurableFileWriter::abandon()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (named_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    named_ = false;
    buffer_.clear();
}

// Gives the complete unnamed file its temporary name, from which it is
// renamed over the target.
bool QVDurableFileWriter::nameUnnamedFile()
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) != 0
        && ::linkat(fd_, "", AT_FDCWD, temporary_.c_str(), AT_EMPTY_PATH) != 0)
        return fail(errno);
    named_ = true;
    return true;
}

bool QVDurableFileWriter::flushBuffer()
{
    if (!writeAll(buffer_))
        return false;
    buffer_.clear();
    return true;
}

bool QVDurableFileWriter::writeAll(std::string_view bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        written += size_t(n);
    }
    return true;
}

// Keeps the first failure and gives up the temporary file: nothing written
// after a failure could make a whole file.
bool QVDurableFileWriter::fail(int errnoValue)
{
    if (failure_.isNull())
        failure_ = QVError::fromErrno(errnoValue);
    abandon();
    return false;
}

bool QVDurableFileWriter::reportFailure(QVError *error) const
{
    if (failure_.isNull())
        return true;
    QVSetError(error, failure_);
    return false;
}
