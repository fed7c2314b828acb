#include "platform/QVTrash.h"

#include "platform/QVFileFacts.h"
#include "platform/QVFileOperations.h"
#include "platform/QVMountTable.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view infoSuffix = ".trashinfo";
// A record's name is the item's name and the suffix, within the 255 bytes
// a name may have.
constexpr size_t nameLimit = 255 - infoSuffix.size();
constexpr unsigned maximumAttempts = 10000;

QString shown(const std::string &path)
{
    return QVDisplayString(QVLastPathComponent(path));
}

QVError failure(int errnoValue, const QString &text)
{
    return QVError{QVPOSIXErrorDomain, errnoValue, text};
}

QVError trashFailure(const std::string &path, int errnoValue)
{
    return failure(errnoValue, QStringLiteral("“%1” could not be moved to the Trash: %2")
                                   .arg(shown(path), QVErrnoDescription(errnoValue)));
}

// A folder that is really one (not a symbolic link to one).
bool isRealFolder(const std::string &path, struct stat &info)
{
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode);
}

// Makes the folder (mode 0700) when it is missing; true when a real folder
// owned by this user is there afterwards.
bool ensurePrivateFolder(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return isRealFolder(path, info) && info.st_uid == ::getuid();
}

// A trash folder: where it is, and the top of the mount it serves (empty
// for the home trash, whose records hold absolute paths).
struct TrashFolder {
    std::string path;
    std::string topdir;
};

bool prepareTrash(const TrashFolder &trash)
{
    return ensurePrivateFolder(trash.path) && ensurePrivateFolder(trash.path + "/files")
        && ensurePrivateFolder(trash.path + "/info");
}

std::optional<TrashFolder> homeTrashFor(const QVFileFacts &item)
{
    const std::string path = QVTrash::homeTrashPath();
    if (QVCreateDirectories(QVDeletingLastPathComponent(path), 0700) != 0)
        return std::nullopt;
    const TrashFolder trash{path, {}};
    QVFileFacts facts;
    if (!prepareTrash(trash) || QVReadFileFacts(AT_FDCWD, path.c_str(), facts) != 0
        || facts.device() != item.device())
        return std::nullopt;
    return trash;
}

// The trash at the top of the item's mount: "$topdir/.Trash/$uid" when the
// shared ".Trash" is a real folder with the sticky bit, else
// "$topdir/.Trash-$uid".
std::optional<TrashFolder> topdirTrashFor(const std::string &path, const QVFileFacts &item)
{
    const QVMountTable mounts = QVMountTable::read();
    const QVMountEntry *mount = item.hasMountId ? mounts.findByMountId(item.mountId) : nullptr;
    if (!mount)
        mount = mounts.findByDevice(item.deviceMajor, item.deviceMinor, path);
    if (!mount)
        return std::nullopt;
    const std::string topdir = QVStandardizePath(mount->mountPoint);
    const std::string uid = std::to_string(::getuid());
    const std::string shared = QVAppendPathComponent(topdir, ".Trash");
    struct stat info {};
    if (isRealFolder(shared, info) && (info.st_mode & S_ISVTX)) {
        const TrashFolder trash{shared + "/" + uid, topdir};
        if (prepareTrash(trash))
            return trash;
    }
    const TrashFolder own{QVAppendPathComponent(topdir, ".Trash-" + uid), topdir};
    if (prepareTrash(own))
        return own;
    return std::nullopt;
}

// The path a trash's record holds for `path`: absolute in the home trash,
// relative to the top of the mount elsewhere.
std::string recordedPathIn(const TrashFolder &trash, const std::string &path)
{
    const std::string standardized = QVStandardizePath(path);
    if (trash.topdir.empty())
        return standardized;
    if (trash.topdir == "/")
        return standardized.substr(1);
    if (QVPathIsEqualOrBelow(standardized, trash.topdir) && standardized != trash.topdir)
        return standardized.substr(trash.topdir.size() + 1);
    return standardized;
}

// The name of the `attempt`th try: the item's own name first, then
// "stem.2.ext", "stem.3.ext" and so on, shortened to fit.
std::string candidateName(const std::string &base, unsigned attempt)
{
    std::string stem = base;
    std::string extension;
    if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0 && base.size() - dot <= 16) {
        stem = base.substr(0, dot);
        extension = base.substr(dot);
    }
    const std::string suffix = (attempt > 1 ? "." + std::to_string(attempt) : std::string()) + extension;
    return std::string(QVPrefixOfCharacters(stem, nameLimit - suffix.size())) + suffix;
}

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(size_t(written));
    }
    return true;
}

class FolderHandle {
public:
    explicit FolderHandle(const std::string &path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
    }
    ~FolderHandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Moves `from` to `name` in the folder `folderFd`, never replacing what is
// there. Where the file system cannot rename without replacing (EINVAL),
// the name is checked free first; a name taken at that very moment could
// then be replaced, a risk only such file systems carry. 0 or the errno.
int renameWithoutReplacing(const std::string &from, int folderFd, const std::string &name)
{
    if (::renameat2(AT_FDCWD, from.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(AT_FDCWD, from.c_str(), folderFd, name.c_str()) == 0 ? 0 : errno;
}

enum class Outcome { Moved, OtherDevice, Failed };

// Moves the item into `trash`: reserves a name by creating its record,
// fills the record, then renames the item; a name already used in either
// folder moves on to the next.
Outcome moveInto(const TrashFolder &trash, const std::string &path, const QVFileFacts &facts, QVTrashedItem &item,
                 QVError *error)
{
    const FolderHandle info(trash.path + "/info");
    const FolderHandle files(trash.path + "/files");
    if (info.fd() < 0 || files.fd() < 0) {
        QVSetError(error, trashFailure(path, errno));
        return Outcome::Failed;
    }
    const std::string base = QVLastPathComponent(QVStandardizePath(path));
    item.recordedPath = QVTrash::encodePath(recordedPathIn(trash, path));
    item.deletionDate = QVTrash::deletionDateNow();
    const std::string text = QVTrash::infoText(item.recordedPath, item.deletionDate);
    for (unsigned attempt = 1; attempt <= maximumAttempts; ++attempt) {
        const std::string name = candidateName(base, attempt);
        const std::string infoName = name + std::string(infoSuffix);
        const int fd = ::openat(info.fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            QVSetError(error, trashFailure(path, errno));
            return Outcome::Failed;
        }
        const bool written = writeAll(fd, text);
        const int writeErrno = errno;
        if (::close(fd) != 0 || !written) {
            ::unlinkat(info.fd(), infoName.c_str(), 0);
            QVSetError(error, trashFailure(path, written ? EIO : writeErrno));
            return Outcome::Failed;
        }
        const int moved = renameWithoutReplacing(path, files.fd(), name);
        if (moved == 0) {
            item.originalPath = path;
            item.trashedPath = trash.path + "/files/" + name;
            item.infoPath = trash.path + "/info/" + infoName;
            item.device = facts.device();
            item.inode = facts.inode;
            return Outcome::Moved;
        }
        ::unlinkat(info.fd(), infoName.c_str(), 0);
        if (moved == EEXIST)
            continue;
        if (moved == EXDEV)
            return Outcome::OtherDevice;
        QVSetError(error, trashFailure(path, moved));
        return Outcome::Failed;
    }
    QVSetError(error, trashFailure(path, EEXIST));
    return Outcome::Failed;
}

void appendTwoDigits(std::string &out, int value)
{
    out.push_back(char('0' + value / 10 % 10));
    out.push_back(char('0' + value % 10));
}

std::optional<std::string> readSmallFile(const std::string &path, int &errnoValue)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        errnoValue = errno;
        return std::nullopt;
    }
    std::string text;
    std::array<char, 4096> buffer{};
    while (text.size() < 65536) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer.data(), size_t(got));
    }
    ::close(fd);
    return text;
}

QVError restoreFailure(const QVTrashedItem &item, const QString &reason)
{
    return failure(0, QStringLiteral("“%1” could not be put back: %2").arg(shown(item.originalPath), reason));
}

} // namespace

std::string QVTrash::homeTrashPath()
{
    return QVStandardizePath(QVPathFromUserText(QVDataDirectory())) + "/Trash";
}

std::optional<QVTrashedItem> QVTrash::moveToTrash(const std::string &path, QVError *error)
{
    QVFileFacts facts;
    if (const int failed = QVReadFileFacts(AT_FDCWD, path.c_str(), facts); failed != 0) {
        QVSetError(error, trashFailure(path, failed));
        return std::nullopt;
    }
    QVTrashedItem item;
    // The home trash where it lies on the item's device; a rename that
    // still has to cross a mount there goes to the mount's own trash.
    if (const std::optional<TrashFolder> home = homeTrashFor(facts)) {
        const Outcome outcome = moveInto(*home, path, facts, item, error);
        if (outcome == Outcome::Moved)
            return item;
        if (outcome == Outcome::Failed)
            return std::nullopt;
    }
    const std::optional<TrashFolder> topdir = topdirTrashFor(path, facts);
    if (!topdir) {
        QVSetError(error, failure(EXDEV, QStringLiteral("“%1” could not be moved to the Trash: its disk has no "
                                                        "Trash this user can use.")
                                             .arg(shown(path))));
        return std::nullopt;
    }
    const Outcome outcome = moveInto(*topdir, path, facts, item, error);
    if (outcome == Outcome::Moved)
        return item;
    if (outcome == Outcome::OtherDevice)
        QVSetError(error, trashFailure(path, EXDEV));
    return std::nullopt;
}

bool QVTrash::restore(const QVTrashedItem &item, QVError *error)
{
    int readErrno = 0;
    const std::optional<std::string> text = readSmallFile(item.infoPath, readErrno);
    const std::optional<Record> record = text ? parseInfo(*text) : std::nullopt;
    if (!record) {
        QVSetError(error, restoreFailure(item, QStringLiteral("its record in the Trash is gone.")));
        return false;
    }
    QVFileFacts facts;
    if (record->path != item.recordedPath || record->deletionDate != item.deletionDate
        || QVReadFileFacts(AT_FDCWD, item.trashedPath.c_str(), facts) != 0 || facts.device() != item.device
        || facts.inode != item.inode) {
        QVSetError(error, restoreFailure(item, QStringLiteral("the item in the Trash is no longer the one moved there.")));
        return false;
    }
    // Anything at the old place, a symbolic link leading nowhere included,
    // stays: nothing is replaced.
    struct stat info {};
    if (::lstat(item.originalPath.c_str(), &info) == 0) {
        QVSetError(error, restoreFailure(item, QStringLiteral("an item of that name is already there.")));
        return false;
    }
    const std::string folder = QVDeletingLastPathComponent(item.originalPath);
    const FolderHandle target(folder);
    if (target.fd() < 0) {
        QVSetError(error, restoreFailure(item, QStringLiteral("its folder is not there any more.")));
        return false;
    }
    const int moved = renameWithoutReplacing(item.trashedPath, target.fd(), QVLastPathComponent(item.originalPath));
    if (moved != 0) {
        const QString reason = moved == EEXIST ? QStringLiteral("an item of that name is already there.")
            : moved == EXDEV                  ? QStringLiteral("its folder is now on another disk.")
                                              : QVErrnoDescription(moved);
        QVSetError(error, restoreFailure(item, reason));
        return false;
    }
    ::unlink(item.infoPath.c_str());
    return true;
}

void QVTrash::syncFolders(const std::vector<QVTrashedItem> &items)
{
    std::set<std::string> folders;
    for (const QVTrashedItem &item : items) {
        folders.insert(QVDeletingLastPathComponent(item.infoPath));
        folders.insert(QVDeletingLastPathComponent(item.trashedPath));
        folders.insert(QVDeletingLastPathComponent(item.originalPath));
    }
    for (const std::string &folder : folders)
        QVSyncFolder(folder);
}

std::string QVTrash::infoText(std::string_view recordedPath, std::string_view date)
{
    std::string text = "[Trash Info]\nPath=";
    text.append(recordedPath);
    text.append("\nDeletionDate=");
    text.append(date);
    text.push_back('\n');
    return text;
}

std::string QVTrash::encodePath(std::string_view path)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/';
        if (kept) {
            encoded.push_back(c);
            continue;
        }
        encoded.push_back('%');
        encoded.push_back(digits[byte >> 4]);
        encoded.push_back(digits[byte & 0xF]);
    }
    return encoded;
}

std::string QVTrash::deletionDateNow()
{
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    std::string date;
    std::array<char, 8> year{};
    const auto [end, ec] = std::to_chars(year.data(), year.data() + year.size(), local.tm_year + 1900);
    date.append(year.data(), end);
    date.push_back('-');
    appendTwoDigits(date, local.tm_mon + 1);
    date.push_back('-');
    appendTwoDigits(date, local.tm_mday);
    date.push_back('T');
    appendTwoDigits(date, local.tm_hour);
    date.push_back(':');
    appendTwoDigits(date, local.tm_min);
    date.push_back(':');
    appendTwoDigits(date, local.tm_sec);
    return date;
}

std::optional<QVTrash::Record> QVTrash::parseInfo(std::string_view text)
{
    Record record;
    bool inGroup = false;
    bool sawGroup = false;
    bool hasPath = false;
    bool hasDate = false;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inGroup = line == "[Trash Info]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        if (line.starts_with("Path=") && !hasPath) {
            record.path = std::string(line.substr(5));
            hasPath = true;
        } else if (line.starts_with("DeletionDate=") && !hasDate) {
            record.deletionDate = std::string(line.substr(13));
            hasDate = true;
        }
    }
    if (!sawGroup || !hasPath || !hasDate)
        return std::nullopt;
    return record;
}
