/*
 * Takes the single-instance lock in three steps, and any of them can end the attempt: create the
 * folders above the lock file, open the file, then try an exclusive `flock` without waiting. Only
 * an acquired lock leaves the descriptor open. A release undoes that and resets the caller's
 * descriptor to -1.
 */
#include "platform/QVInstanceLock.h"

#include "platform/QVFileOperations.h"
#include "platform/QVPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// mkdir -p for the folders above `path`; the errno of the first failure, or 0.
static int createParentFolders(const std::string &path)
{
    const std::string folder = QVDeletingLastPathComponent(path);
    // An empty folder or the root folder needs nothing created.
    if (folder.empty() || folder == "/")
        return 0;
    return QVCreateDirectories(folder, 0700);
}

static QVError lockFileError(const std::string &path, int errnoValue)
{
    return QVError{QVPOSIXErrorDomain, errnoValue,
                   QStringLiteral("“%1”: %2").arg(QVDisplayString(path), QVErrnoDescription(errnoValue))};
}

static int openLockFile(const std::string &path)
{
    int fd;
    do {
        // O_NOFOLLOW makes the open fail when the lock file's own path is a symbolic link; only an
        // interrupted call is retried.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

QVInstanceLockResult QVTakeInstanceLock(const std::string &path, int *fd, QVError *error)
{
    *fd = -1;
    if (const int folderError = createParentFolders(path)) {
        QVSetError(error, lockFileError(path, folderError));
        return QVInstanceLockResult::Failed;
    }
    const int opened = openLockFile(path);
    if (opened < 0) {
        QVSetError(error, lockFileError(path, errno));
        return QVInstanceLockResult::Failed;
    }
    int locked;
    do {
        locked = ::flock(opened, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Saved before close(), which may change errno.
        const int lockErrno = errno;
        ::close(opened);
        // With LOCK_NB, EWOULDBLOCK means another descriptor holds the lock; that outcome sets no
        // error.
        if (lockErrno == EWOULDBLOCK)
            return QVInstanceLockResult::HeldByAnotherProcess;
        QVSetError(error, lockFileError(path, lockErrno));
        return QVInstanceLockResult::Failed;
    }
    *fd = opened;
    return QVInstanceLockResult::Acquired;
}

void QVReleaseInstanceLock(int *fd)
{
    // A descriptor below 0, never taken or already released, makes repeated calls do nothing.
    if (*fd < 0)
        return;
    ::flock(*fd, LOCK_UN);
    ::close(*fd);
    *fd = -1;
}
