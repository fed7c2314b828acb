/*
 * Reads the facts of the mount holding a path. The path is examined once, and its mount table
 * entry is found by mount id when the kernel reports one, else by device; that entry gives the
 * mount point, type and whether the whole file system is shown. The name is the label from
 * QStorageInfo, else from the file system, passed through volumeName. Space comes separately from
 * statvfs.
 */
#include "platform/QVVolumeInfo.h"

#include "platform/QVFileFacts.h"
#include "platform/QVMountTable.h"
#include "platform/QVPath.h"

#include <QStorageInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The label as the file system itself reports it, for systems without
// udev's by-label links.
std::string fileSystemLabel(const std::string &mountPoint)
{
    const int fd = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    // One byte more than the longest label, zero-filled, so the text ends in a terminator even
    // when the label fills FSLABEL_MAX.
    char label[FSLABEL_MAX + 1] = {};
    const bool ok = ::ioctl(fd, FS_IOC_GETFSLABEL, label) == 0;
    ::close(fd);
    // A file system that cannot report its label gives an empty one here, so volumeName falls back
    // to the mount point.
    return ok ? std::string(label) : std::string();
}

std::string labelOf(const std::string &mountPoint)
{
    const QString name = QStorageInfo(QString::fromLocal8Bit(QVToByteArray(mountPoint))).name();
    if (!name.isEmpty())
        return name.toUtf8().toStdString();
    return fileSystemLabel(mountPoint);
}

const QVMountEntry *mountOf(const QVMountTable &table, const QVFileFacts &facts, const std::string &path)
{
    // A mount id tells apart mounts that share a device, such as bind mounts; when the table has
    // no entry for it, the device is tried instead.
    if (facts.hasMountId)
        if (const QVMountEntry *entry = table.findByMountId(facts.mountId))
            return entry;
    return table.findByDevice(facts.deviceMajor, facts.deviceMinor, path);
}

} // namespace

std::string QVVolumeInfo::mountPointOf(const std::string &path)
{
    QVFileFacts facts;
    if (path.empty() || QVReadFileFacts(AT_FDCWD, path.c_str(), facts) != 0)
        return {};
    const QVMountTable table = QVMountTable::read();
    const QVMountEntry *mount = mountOf(table, facts, path);
    return mount ? mount->mountPoint : std::string();
}

std::string QVVolumeInfo::volumeName(const std::string &mountPoint, const std::string &label)
{
    if (!label.empty())
        return label;
    if (mountPoint == "/")
        return "Startup Disk";
    // For example, an unlabelled "/media/usb" is named "usb".
    return QVLastPathComponent(mountPoint);
}

QVVolumeInfo QVVolumeInfo::read(const std::string &path)
{
    QVVolumeInfo info;
    QVFileFacts facts;
    if (path.empty() || QVReadFileFacts(AT_FDCWD, path.c_str(), facts) != 0)
        return info;
    const QVMountTable table = QVMountTable::read();
    if (const QVMountEntry *mount = mountOf(table, facts, path)) {
        info.mountPoint_ = mount->mountPoint;
        info.fileSystemType_ = mount->fileSystemType;
        info.mountsWholeFileSystem_ = mount->root == "/";
    }
    // Without the kernel's answer, only an exact string match counts: a path reached through a
    // symbolic link to a mount point is not taken as its root.
    info.isMountRoot_ = facts.knowsMountRoot ? facts.isMountRoot
                                             : (!info.mountPoint_.empty() && info.mountPoint_ == path);
    if (!info.mountPoint_.empty())
        info.name_ = volumeName(info.mountPoint_, labelOf(info.mountPoint_));
    readSpace(path, info.capacity_, info.availableCapacity_);
    return info;
}

bool QVVolumeInfo::readSpace(const std::string &path, uint64_t &capacity, uint64_t &availableCapacity)
{
    struct statvfs space {};
    if (::statvfs(path.c_str(), &space) != 0)
        return false;
    const uint64_t unit = space.f_frsize;
    // For example, 1000 blocks, 300 free and 250 available give a capacity of 950 blocks and 700
    // used, leaving out root's 50 reserved.
    capacity = (uint64_t(space.f_blocks) - space.f_bfree + space.f_bavail) * unit;
    availableCapacity = uint64_t(space.f_bavail) * unit;
    return true;
}
