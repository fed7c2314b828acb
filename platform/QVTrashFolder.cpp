#include "platform/QVTrashFolder.h"

#include "platform/QVFileOperations.h"
#include "platform/QVPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether the open folder `fd` may hold this user's trash: it is this
// user's, and no one else may write in it (and so rename what it holds).
bool isPrivateFolder(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether the open folder `fd` is a shared trash every user's folder may
// be kept in: sticky (no user renames another's folder), and root's or
// this user's (its owner may rename anything in it).
bool isSharedTrash(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0
        && (info.st_uid == 0 || info.st_uid == ::getuid());
}

// The folder `name` in the open folder `parentFd`, made (mode 0700) when
// missing and `make` says so; nothing unless a private folder.
QVFileDescriptor openPrivateFolder(int parentFd, const std::string &name, bool make)
{
    if (make && ::mkdirat(parentFd, name.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    QVFileDescriptor folder(::openat(parentFd, name.c_str(), folderFlags));
    if (!folder.isOpen() || !isPrivateFolder(folder.get()))
        return {};
    return folder;
}

// Whether the open folder whose facts are `top` is the top of the mount
// that holds the item whose facts are `item`: of its mount, where the
// kernel tells mounts apart (a btrfs subvolume inside the mount has a
// device of its own), else of its device.
bool isTopOfMount(const QVFileFacts &top, const QVFileFacts &item)
{
    if (top.knowsMountRoot && !top.isMountRoot)
        return false;
    if (top.hasMountId && item.hasMountId)
        return top.mountId == item.mountId;
    return top.device() == item.device();
}

// The folder at `path`, its links followed (a home folder may be reached
// through one), for the trash folder below it.
QVFileDescriptor openParent(const std::string &path)
{
    return QVFileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

std::optional<QVTrashFolder> QVTrashFolder::openIn(int parentFd, const std::string &name, std::string path,
                                                   std::string topdir, bool make)
{
    QVTrashFolder trash;
    trash.folder_ = openPrivateFolder(parentFd, name, make);
    if (!trash.folder_.isOpen())
        return std::nullopt;
    trash.info_ = openPrivateFolder(trash.folder_.get(), "info", make);
    trash.files_ = openPrivateFolder(trash.folder_.get(), "files", make);
    if (!trash.info_.isOpen() || !trash.files_.isOpen())
        return std::nullopt;
    trash.path_ = std::move(path);
    trash.topdir_ = std::move(topdir);
    return trash;
}

std::optional<QVTrashFolder> QVTrashFolder::openHome(const std::string &path, uint64_t device)
{
    const std::string parent = QVDeletingLastPathComponent(path);
    if (QVCreateDirectories(parent, 0700) != 0)
        return std::nullopt;
    const QVFileDescriptor parentFolder = openParent(parent);
    if (!parentFolder.isOpen())
        return std::nullopt;
    std::optional<QVTrashFolder> trash = openIn(parentFolder.get(), QVLastPathComponent(path), path, {}, true);
    QVFileFacts files;
    if (!trash || QVReadOpenFileFacts(trash->filesFd(), files) != 0 || files.device() != device)
        return std::nullopt;
    return trash;
}

std::optional<QVTrashFolder> QVTrashFolder::openOnDisk(const std::string &topdir, const QVFileFacts &item)
{
    const QVFileDescriptor top(::open(topdir.c_str(), folderFlags));
    QVFileFacts topFacts;
    if (!top.isOpen() || QVReadOpenFileFacts(top.get(), topFacts) != 0 || !isTopOfMount(topFacts, item))
        return std::nullopt;
    const std::string uid = std::to_string(::getuid());
    const std::string sharedPath = QVAppendPathComponent(topdir, ".Trash");
    const QVFileDescriptor shared(::openat(top.get(), ".Trash", folderFlags));
    if (shared.isOpen() && isSharedTrash(shared.get())) {
        if (std::optional<QVTrashFolder> trash = openIn(shared.get(), uid, sharedPath + "/" + uid, topdir, true))
            return trash;
    }
    const std::string own = ".Trash-" + uid;
    return openIn(top.get(), own, QVAppendPathComponent(topdir, own), topdir, true);
}

std::optional<QVTrashFolder> QVTrashFolder::openExisting(const std::string &path)
{
    const QVFileDescriptor parent = openParent(QVDeletingLastPathComponent(path));
    if (!parent.isOpen())
        return std::nullopt;
    return openIn(parent.get(), QVLastPathComponent(path), path, {}, false);
}
