#include "platform/QVFileOperations.h"

#include "platform/QVPath.h"

#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest name most Linux file systems accept, in bytes.
constexpr size_t fileNameLimit = 255;

bool isDirectory(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Flushes a file or folder to the disk; 0 or the errno of the failure.
// Folders of some file systems cannot be flushed (EINVAL), which is fine.
int syncPath(const std::string &path, bool folder)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return errno;
    int failed = ::fsync(fd) == 0 ? 0 : errno;
    if (folder && failed == EINVAL)
        failed = 0;
    ::close(fd);
    return failed;
}

} // namespace

int QVCreateDirectories(const std::string &path, mode_t mode)
{
    if (path.empty())
        return ENOENT;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    return isDirectory(path) ? 0 : ENOTDIR;
}

std::string QVTemporaryPathBeside(const std::string &target)
{
    const std::string uuid = QVFromByteArray(QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper());
    const std::string name = QVLastPathComponent(target);
    const std::string suffix = "-" + uuid + ".pending";
    // "." + name + suffix, with as much of the name as fits.
    const std::string_view kept = QVPrefixOfCharacters(name, fileNameLimit - 1 - suffix.size());
    return QVAppendPathComponent(QVDeletingLastPathComponent(target), "." + std::string(kept) + suffix);
}

bool QVReplaceFileDurably(const std::string &target,
                          const std::function<bool(const std::string &temporaryPath, QVError *error)> &write,
                          QVError *error)
{
    const std::string temporary = QVTemporaryPathBeside(target);
    QVError writeError;
    if (!write(temporary, &writeError)) {
        ::unlink(temporary.c_str());
        QVSetError(error, writeError);
        return false;
    }
    // The content must be on the disk before the name points at it.
    if (const int failed = syncPath(temporary, false); failed != 0) {
        ::unlink(temporary.c_str());
        QVSetError(error, QVError::fromErrno(failed));
        return false;
    }
    return QVMoveFlushedFileIntoPlace(temporary, target, error);
}

bool QVMoveFlushedFileIntoPlace(const std::string &temporary, const std::string &target, QVError *error)
{
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int failed = errno;
        ::unlink(temporary.c_str());
        QVSetError(error, QVError::fromErrno(failed));
        return false;
    }
    // The new name must be on the disk before the file counts as saved.
    syncPath(QVDeletingLastPathComponent(target), true);
    return true;
}

int QVSyncFolder(const std::string &path)
{
    return syncPath(path, true);
}

bool QVCloneFile(int sourceFd, int targetFd)
{
    return ::ioctl(targetFd, FICLONE, sourceFd) == 0;
}

bool QVFolderCanCloneFiles(const std::string &path)
{
    // Two unnamed files in the folder; they go when closed.
    const int source = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (source < 0)
        return false;
    const int target = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const bool clones = target >= 0 && QVCloneFile(source, target);
    if (target >= 0)
        ::close(target);
    ::close(source);
    return clones;
}

std::string QVResolveSymlinks(const std::string &path)
{
    int failure = 0;
    return QVResolveSymlinks(path, failure);
}

std::string QVResolveSymlinks(const std::string &path, int &failure)
{
    failure = path.empty() ? ENOENT : 0;
    if (path.empty())
        return {};
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) {
        failure = errno;
        return {};
    }
    return QVStandardizePath(buffer);
}
