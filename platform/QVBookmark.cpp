/*
 * Stores and resolves access grants as CBOR maps holding a version, a kind, the path as raw bytes,
 * the device and inode, and for a disk its file-system UUID when one is found. resolve checks
 * every field, then compares the recorded identity with what the path holds now. A folder that
 * changed is marked stale. A disk is also searched for by UUID or identity among the mount table's
 * whole mounts, so it can be found at another mount point. Disk lookups use Linux's
 * /proc/self/mountinfo and /dev/disk/by-uuid. startAccessing only checks that the folder can be
 * read and searched, and stopAccessing does nothing.
 */
#include "platform/QVBookmark.h"

#include "platform/QVFileFacts.h"
#include "platform/QVMountTable.h"
#include "platform/QVPath.h"

#include <QCborMap>
#include <QCborValue>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// resolve rejects any record whose version differs.
constexpr int recordVersion = 1;

struct Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const Identity &) const = default;
};

std::optional<Identity> identityOf(const std::string &path, int *errnoOut)
{
    struct statx info {};
    // A symbolic link at the path yields the link's own identity, and an automount point is not
    // triggered. errnoOut is written only on failure.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_INO, &info) != 0) {
        *errnoOut = errno;
        return std::nullopt;
    }
    return Identity{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
}

QVError damagedGrantError()
{
    return QVError{QVVolumeAccessErrorDomain, 1, QStringLiteral("The stored access grant is damaged.")};
}

// Block devices that may back the file system of `device`: the device itself
// and, for file systems with an anonymous device number (btrfs), the source
// named by the mount table.
std::set<dev_t> backingDevices(dev_t device)
{
    // The set starts with the device itself, so a file system on an ordinary block device matches
    // with no mount table lookup.
    std::set<dev_t> devices{device};
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string mountID, parentID, numbers;
        // The first three mountinfo fields are the mount ID, the parent ID and the major:minor
        // numbers.
        fields >> mountID >> parentID >> numbers;
        if (numbers != wanted)
            continue;
        // " - " ends the optional fields; the file-system type and the mount source follow it.
        const size_t separator = line.find(" - ");
        if (separator == std::string::npos)
            continue;
        std::istringstream tail(line.substr(separator + 3));
        std::string type, source;
        tail >> type >> source;
        struct stat info {};
        // Only a source under /dev that is a block device is added, by its device number. Example:
        // a btrfs mount listed as 0:45 with source /dev/sda2 adds sda2's number.
        if (source.rfind("/dev/", 0) == 0 && ::stat(source.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
            devices.insert(info.st_rdev);
    }
    return devices;
}

bool isMountRoot(const std::string &path)
{
    QVFileFacts facts;
    if (QVReadFileFacts(AT_FDCWD, path.c_str(), facts) != 0)
        return false;
    // When the file facts cannot tell, the fallback is an exact string match of the path against
    // the mount table's mount points.
    if (facts.knowsMountRoot)
        return facts.isMountRoot;
    const QVMountTable table = QVMountTable::read();
    for (const QVMountEntry &entry : table.entries())
        if (entry.mountPoint == path)
            return true;
    return false;
}

QVError notMountedError(const std::string &path)
{
    return QVError{QVVolumeAccessErrorDomain, QVBookmark::notMountedErrorCode,
                   QStringLiteral("The disk \u201C%1\u201D is not mounted.").arg(QVDisplayString(path))};
}

// The mount point of a whole mount of the file system whose device is
// `device` and whose top folder is `identity`; empty when none is mounted.
// Only mounts of that device are examined, so no other mount is touched.
std::string mountPointOfIdentity(const Identity &identity)
{
    const QVMountTable table = QVMountTable::read();
    for (const QVMountEntry &entry : table.entries()) {
        // A root other than "/" is a bind of a subfolder, not the whole file system, so it is
        // skipped. Only mounts carrying the recorded device number are stat'ed.
        if (entry.root != "/" || makedev(entry.deviceMajor, entry.deviceMinor) != dev_t(identity.device))
            continue;
        int ignored = 0;
        if (identityOf(entry.mountPoint, &ignored) == identity)
            return entry.mountPoint;
    }
    return {};
}

// The mount point of a whole mount of the file system with `uuid`; empty
// when it is not mounted.
std::string mountPointOfUUID(const std::string &uuid)
{
    struct stat link {};
    const std::string device = "/dev/disk/by-uuid/" + uuid;
    // A UUID containing '/' would name a path outside /dev/disk/by-uuid, so it is refused. stat
    // follows the link to the block device.
    if (uuid.empty() || uuid.find('/') != std::string::npos || ::stat(device.c_str(), &link) != 0)
        return {};
    const QVMountTable table = QVMountTable::read();
    for (const QVMountEntry &entry : table.entries()) {
        if (entry.root != "/")
            continue;
        struct stat source {};
        // The mount matches if its own device number equals the UUID's device, or if its /dev
        // source is that block device (the anonymous-device case). The first match wins.
        const bool sameDevice = makedev(entry.deviceMajor, entry.deviceMinor) == link.st_rdev
            || (entry.source.rfind("/dev/", 0) == 0 && ::stat(entry.source.c_str(), &source) == 0
                && S_ISBLK(source.st_mode) && source.st_rdev == link.st_rdev);
        if (sameDevice)
            return entry.mountPoint;
    }
    return {};
}

} // namespace

bool QVBookmark::isNotMountedError(const QVError &error)
{
    // Both the domain and the code must match, so code 2 of another domain does not count.
    return error.domain == QLatin1String(QVVolumeAccessErrorDomain) && error.code == notMountedErrorCode;
}

std::string QVBookmark::fileSystemUUID(std::string_view path)
{
    int ignored = 0;
    const auto identity = identityOf(std::string(path), &ignored);
    if (!identity)
        return {};
    const std::set<dev_t> devices = backingDevices(dev_t(identity->device));
    DIR *folder = ::opendir("/dev/disk/by-uuid");
    if (!folder)
        return {};
    std::string found;
    // The directory's entries are read in their own order, and the first link backed by one of the
    // devices wins. The result is empty when none is found.
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        const std::string link = "/dev/disk/by-uuid/" + name;
        if (::stat(link.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && devices.count(info.st_rdev)) {
            found = name;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

QByteArray QVBookmark::create(std::string_view path, Kind kind, QVError *error)
{
    const std::string standardized = QVStandardizePath(path);
    int errnoValue = 0;
    const auto identity = identityOf(standardized, &errnoValue);
    // An empty path is reported as ENOENT, since there is no errno to report for it.
    if (standardized.empty() || !identity) {
        QVSetError(error, QVError::fromErrno(standardized.empty() ? ENOENT : errnoValue, QVDisplayString(standardized)));
        return {};
    }
    QCborMap record;
    record.insert(QStringLiteral("version"), recordVersion);
    record.insert(QStringLiteral("kind"), int(kind));
    // The path is stored as bytes, so a name that is not valid UTF-8 survives the round trip.
    record.insert(QStringLiteral("path"), QVToByteArray(standardized));
    // The values are stored signed, and resolve converts them back to uint64_t. A value above
    // INT64_MAX therefore comes back with the same bits.
    record.insert(QStringLiteral("device"), qint64(identity->device));
    record.insert(QStringLiteral("inode"), qint64(identity->inode));
    // Only disks get a UUID, and only when one is found. Without a UUID a disk is later located by
    // its identity.
    if (kind == Kind::Disk) {
        const std::string uuid = fileSystemUUID(standardized);
        if (!uuid.empty())
            record.insert(QStringLiteral("uuid"), QString::fromStdString(uuid));
    }
    return record.toCborValue().toCbor();
}

namespace {

std::optional<QVBookmark::Resolution> resolveDisk(QVBookmark::Resolution resolution, const Identity &recorded,
                                                 const std::string &uuid, QVError *error)
{
    const bool mounted = isMountRoot(resolution.path);
    int ignored = 0;
    // The same top folder, or (a file system with a UUID) the same file
    // system mounted there anew.
    const bool same = identityOf(resolution.path, &ignored) == recorded
        || (!uuid.empty() && mounted && QVBookmark::fileSystemUUID(resolution.path) == uuid);
    if (same)
        return resolution;
    // The disk is sought elsewhere by UUID when one was recorded, and by identity otherwise. A
    // disk found at another mount point is returned as not stale.
    const std::string elsewhere = uuid.empty() ? mountPointOfIdentity(recorded) : mountPointOfUUID(uuid);
    if (!elsewhere.empty())
        return QVBookmark::Resolution{elsewhere, false};
    // Something else is mounted at the recorded path: the path is returned as stale rather than
    // failing.
    if (mounted) {
        resolution.stale = true;
        return resolution;
    }
    QVSetError(error, notMountedError(resolution.path));
    return std::nullopt;
}

} // namespace

std::optional<QVBookmark::Resolution> QVBookmark::resolve(const QByteArray &data, QVError *error)
{
    QCborParserError parseError;
    const QCborValue value = QCborValue::fromCbor(data, &parseError);
    if (parseError.error != QCborError::NoError || !value.isMap()) {
        QVSetError(error, damagedGrantError());
        return std::nullopt;
    }
    const QCborMap record = value.toMap();
    const QCborValue kind = record.value(QStringLiteral("kind"));
    const QCborValue path = record.value(QStringLiteral("path"));
    const QCborValue device = record.value(QStringLiteral("device"));
    const QCborValue inode = record.value(QStringLiteral("inode"));
    // A missing or mistyped field, an unknown kind, or an empty path makes the whole record count
    // as damaged.
    if (record.value(QStringLiteral("version")).toInteger() != recordVersion
        || !kind.isInteger() || (kind.toInteger() != int(Kind::Folder) && kind.toInteger() != int(Kind::Disk))
        || !path.isByteArray() || path.toByteArray().isEmpty() || !device.isInteger() || !inode.isInteger()) {
        QVSetError(error, damagedGrantError());
        return std::nullopt;
    }
    Resolution resolution{QVFromByteArray(path.toByteArray()), false};
    const Identity recorded{uint64_t(device.toInteger()), uint64_t(inode.toInteger())};
    if (kind.toInteger() == int(Kind::Disk))
        return resolveDisk(std::move(resolution), recorded, record.value(QStringLiteral("uuid")).toString().toStdString(),
                           error);
    int errnoValue = 0;
    const auto current = identityOf(resolution.path, &errnoValue);
    if (!current) {
        QVSetError(error, QVError::fromErrno(errnoValue, QVDisplayString(resolution.path)));
        return std::nullopt;
    }
    // A folder removed and recreated under the same name gets a new inode, so the grant resolves
    // but is marked stale.
    resolution.stale = !(*current == recorded);
    return resolution;
}

bool QVBookmark::startAccessing(std::string_view path)
{
    const std::string bytes(path);
    struct stat info {};
    // The result is true only for a non-empty path naming a directory (after following links) that
    // the process can both read and search.
    return !bytes.empty() && ::stat(bytes.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
        && ::access(bytes.c_str(), R_OK | X_OK) == 0;
}

// Nothing is held open by startAccessing, so there is nothing to release.
void QVBookmark::stopAccessing(std::string_view)
{
}
