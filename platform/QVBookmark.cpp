#include "platform/QVBookmark.h"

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

constexpr int recordVersion = 1;

struct Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const Identity &) const = default;
};

std::optional<Identity> identityOf(const std::string &path, int *errnoOut)
{
    struct statx info {};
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
    std::set<dev_t> devices{device};
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string mountID, parentID, numbers;
        fields >> mountID >> parentID >> numbers;
        if (numbers != wanted)
            continue;
        const size_t separator = line.find(" - ");
        if (separator == std::string::npos)
            continue;
        std::istringstream tail(line.substr(separator + 3));
        std::string type, source;
        tail >> type >> source;
        struct stat info {};
        if (source.rfind("/dev/", 0) == 0 && ::stat(source.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
            devices.insert(info.st_rdev);
    }
    return devices;
}

} // namespace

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
    if (standardized.empty() || !identity) {
        QVSetError(error, QVError::fromErrno(standardized.empty() ? ENOENT : errnoValue, QVDisplayString(standardized)));
        return {};
    }
    QCborMap record;
    record.insert(QStringLiteral("version"), recordVersion);
    record.insert(QStringLiteral("kind"), int(kind));
    record.insert(QStringLiteral("path"), QVToByteArray(standardized));
    record.insert(QStringLiteral("device"), qint64(identity->device));
    record.insert(QStringLiteral("inode"), qint64(identity->inode));
    if (kind == Kind::Disk) {
        const std::string uuid = fileSystemUUID(standardized);
        if (!uuid.empty())
            record.insert(QStringLiteral("uuid"), QString::fromStdString(uuid));
    }
    return record.toCborValue().toCbor();
}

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
    if (record.value(QStringLiteral("version")).toInteger() != recordVersion
        || !kind.isInteger() || (kind.toInteger() != int(Kind::Folder) && kind.toInteger() != int(Kind::Disk))
        || !path.isByteArray() || path.toByteArray().isEmpty() || !device.isInteger() || !inode.isInteger()) {
        QVSetError(error, damagedGrantError());
        return std::nullopt;
    }
    Resolution resolution{QVFromByteArray(path.toByteArray()), false};
    int errnoValue = 0;
    const auto current = identityOf(resolution.path, &errnoValue);
    if (!current) {
        QVSetError(error, QVError::fromErrno(errnoValue, QVDisplayString(resolution.path)));
        return std::nullopt;
    }
    const QCborValue uuid = record.value(QStringLiteral("uuid"));
    if (kind.toInteger() == int(Kind::Disk) && uuid.isString())
        resolution.stale = fileSystemUUID(resolution.path) != uuid.toString().toStdString();
    else
        resolution.stale = !(*current == Identity{uint64_t(device.toInteger()), uint64_t(inode.toInteger())});
    return resolution;
}

bool QVBookmark::startAccessing(std::string_view path)
{
    const std::string bytes(path);
    struct stat info {};
    return !bytes.empty() && ::stat(bytes.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
        && ::access(bytes.c_str(), R_OK | X_OK) == 0;
}

void QVBookmark::stopAccessing(std::string_view)
{
}
