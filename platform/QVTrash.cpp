#include "platform/QVTrash.h"

#include "platform/QVClock.h"
#include "platform/QVFileFacts.h"
#include "platform/QVFileOperations.h"
#include "platform/QVMountTable.h"
#include "platform/QVMountWatch.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/QVTrashFolder.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view infoSuffix = ".trashinfo";
// A record's name is the item's name and the suffix, within the 255 bytes
// a name may have.
constexpr size_t nameLimit = 255 - infoSuffix.size();
constexpr unsigned maximumAttempts = 10000;
// An empty record changed less than this long ago may still be being
// written by another program (the file manager) that makes records as
// empty files first.
constexpr double emptyRecordAgeSeconds = 60;
// A complete record of this program's is renamed into place a moment
// before its item moves; one this old whose item never came was left by a
// process killed in between (another instance may be slow, never this slow).
constexpr double ourRecordAgeSeconds = 300;
// The line that marks the records this program writes, so that it never
// takes another program's record for a leftover of its own. A comment,
// which every reader of records skips.
constexpr std::string_view ourRecordMark = "# Moved to the Trash by Quorvane";

// Records are made and swept under one lock: a sweep never meets a record
// of this process that is still being filled.
std::mutex recordsLock;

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

// An item left where it is, and why.
QVError leftFailure(const std::string &path, const QString &reason)
{
    return failure(0, QStringLiteral("“%1” stays where it is: %2").arg(shown(path), reason));
}

QVError changedItemFailure(const std::string &path)
{
    return leftFailure(path, QStringLiteral("it has changed since the scan."));
}

QVError mountInsideFailure(const std::string &path)
{
    return leftFailure(path, QStringLiteral("a disk is mounted inside it."));
}

// An item that went to the Trash with a disk mounted on it or inside it
// and could not be put back.
QVError mountTakenAlongFailure(const std::string &path)
{
    return failure(0, QStringLiteral("“%1” went to the Trash with a disk mounted inside it and could not be put "
                                     "back: unmount that disk before emptying the Trash.")
                          .arg(shown(path)));
}

// Why the walk down to the item's folder stopped, for a move.
QVError unreachedFailure(const std::string &path, const QVAnchoredItem &place)
{
    const QString folder = shown(place.failedFolder());
    switch (place.outcome()) {
    case QVAnchoredItem::Outcome::FolderChanged:
        return leftFailure(path, QStringLiteral("the folder “%1” above it has changed since the scan.").arg(folder));
    case QVAnchoredItem::Outcome::FolderMissing:
        return leftFailure(path, QStringLiteral("the folder “%1” above it is not there any more.").arg(folder));
    case QVAnchoredItem::Outcome::OutsideAnchor:
        return leftFailure(path, QStringLiteral("it does not lie inside the scanned folder."));
    case QVAnchoredItem::Outcome::FolderUnusable:
    case QVAnchoredItem::Outcome::Reached:
        break;
    }
    return trashFailure(path, place.errorNumber());
}

// The trash at the top of the item's mount (see QVTrashFolder).
std::optional<QVTrashFolder> diskTrashFor(const std::string &path, const QVFileFacts &item,
                                          const QVMountTable &mounts)
{
    const QVMountEntry *mount = item.hasMountId ? mounts.findByMountId(item.mountId) : nullptr;
    if (!mount)
        mount = mounts.findByDevice(item.deviceMajor, item.deviceMinor, path);
    if (!mount)
        return std::nullopt;
    return QVTrashFolder::openOnDisk(QVStandardizePath(mount->mountPoint), item);
}

// The path a trash's record holds for `path`: absolute in the home trash,
// relative to the top of the mount elsewhere.
std::string recordedPathIn(const QVTrashFolder &trash, const std::string &path)
{
    const std::string standardized = QVStandardizePath(path);
    const std::string &topdir = trash.topdir();
    if (topdir.empty())
        return standardized;
    if (topdir == "/")
        return standardized.substr(1);
    if (QVPathIsEqualOrBelow(standardized, topdir) && standardized != topdir)
        return standardized.substr(topdir.size() + 1);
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

// Moves `fromName` in the folder `fromFd` to `toName` in the folder
// `toFd`, never replacing what is there. Where the file system cannot
// rename without replacing (EINVAL), the name is checked free first; a
// name taken at that very moment could then be replaced, a risk only such
// file systems carry. 0 or the errno.
int renameWithoutReplacing(int fromFd, const std::string &fromName, int toFd, const std::string &toName)
{
    if (::renameat2(fromFd, fromName.c_str(), toFd, toName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    struct stat info {};
    if (::fstatat(toFd, toName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromFd, fromName.c_str(), toFd, toName.c_str()) == 0 ? 0 : errno;
}

// Whether the item named `name` in the folder `folderFd` is the one whose
// identity is `identity`.
bool isItem(int folderFd, const std::string &name, const QVFileIdentity &identity)
{
    QVFileFacts facts;
    return QVReadFileFacts(folderFd, name.c_str(), facts) == 0 && facts.identity().isSameItem(identity);
}

// Makes the record `name` in the folder `infoFd` holding `text`, never
// replacing one: written into an unnamed file that is then linked under
// its name, so that it never exists empty; where the file system has no
// unnamed files (or /proc is missing), created empty and then filled. 0,
// EEXIST when the name is taken, or the errno.
int makeRecord(int infoFd, const std::string &name, std::string_view text)
{
    std::lock_guard guard(recordsLock);
    const int unnamed = ::openat(infoFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        const bool written = writeAll(unnamed, text);
        const int writeErrno = errno;
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
        const int linked = !written ? writeErrno
            : ::linkat(AT_FDCWD, self.c_str(), infoFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
        ::close(unnamed);
        if (linked != ENOENT)
            return linked;
    }
    const int fd = ::openat(infoFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const bool written = writeAll(fd, text);
    const int writeErrno = written ? 0 : errno;
    if (::close(fd) != 0 || !written) {
        ::unlinkat(infoFd, name.c_str(), 0);
        return written ? EIO : writeErrno;
    }
    return 0;
}

// The text of the small file `name` in the open folder `folderFd`, not
// followed when it is a symbolic link, never waiting on a pipe.
std::optional<std::string> readSmallFile(int folderFd, const std::string &name)
{
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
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

// Whether `text` is a complete record this program wrote.
bool isOurRecord(std::string_view text)
{
    return QVTrash::parseInfo(text).has_value()
        && text.find("\n" + std::string(ourRecordMark) + "\n") != std::string_view::npos;
}

// Whether the record `name` of the open "info" folder `infoFd`, whose
// facts are `record`, was left by a move killed before its item came:
// empty and unchanged for a minute, or complete, ours, and unchanged for
// minutes.
bool isLeftover(int infoFd, const std::string &name, const struct stat &record)
{
    const double age = QVSecondsSince1970() - double(record.st_mtim.tv_sec);
    if (record.st_size == 0)
        return age > emptyRecordAgeSeconds;
    if (age <= ourRecordAgeSeconds)
        return false;
    const std::optional<std::string> text = readSmallFile(infoFd, name);
    return text && isOurRecord(*text);
}

// Removes the records a killed process left in the trash whose "info" and
// "files" folders are open as `infoFd` and `filesFd` (see
// QVTrash::removeLeftoverRecords).
size_t removeLeftoverRecordsIn(int infoFd, int filesFd)
{
    std::lock_guard guard(recordsLock);
    const int listed = ::dup(infoFd);
    if (listed < 0)
        return 0;
    const std::unique_ptr<DIR, int (*)(DIR *)> listing(::fdopendir(listed), ::closedir);
    if (!listing) {
        ::close(listed);
        return 0;
    }
    std::vector<std::string> leftovers;
    while (const dirent *entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name.size() <= infoSuffix.size() || !name.ends_with(infoSuffix))
            continue;
        struct stat record {};
        if (::fstatat(infoFd, name.c_str(), &record, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(record.st_mode))
            continue;
        const std::string itemName = name.substr(0, name.size() - infoSuffix.size());
        struct stat item {};
        if (::fstatat(filesFd, itemName.c_str(), &item, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            continue;
        if (isLeftover(infoFd, name, record))
            leftovers.push_back(name);
    }
    size_t removed = 0;
    for (const std::string &name : leftovers)
        removed += ::unlinkat(infoFd, name.c_str(), 0) == 0 ? 1 : 0;
    return removed;
}

// Sweeps each trash folder once per run (a folder made anew counts as
// another), before the first item goes in.
void sweepOnce(const QVTrashFolder &trash)
{
    static std::mutex sweptLock;
    static std::set<std::tuple<uint64_t, uint64_t, int64_t>> swept;
    QVFileFacts info;
    if (QVReadOpenFileFacts(trash.infoFd(), info) != 0)
        return;
    {
        std::lock_guard guard(sweptLock);
        // By its birth too, where the disk records it: a folder made anew
        // may get the inode number of one removed.
        if (!swept.insert({info.device(), info.inode, info.birth}).second)
            return;
    }
    removeLeftoverRecordsIn(trash.infoFd(), trash.filesFd());
}

enum class Outcome { Moved, OtherDevice, Failed };

// Puts what went into `trash` as `name` back at `place` and removes its
// record; the error is then `left`. Where it cannot go back, it stays in
// the Trash with its record (where the file manager can restore it) and
// the error is `stuck`.
Outcome putBack(const QVTrashFolder &trash, const std::string &name, const QVAnchoredItem &place,
                const QVError &left, const QVError &stuck, QVError *error)
{
    const bool back = renameWithoutReplacing(trash.filesFd(), name, place.folderFd(), place.name()) == 0;
    if (back)
        ::unlinkat(trash.infoFd(), (name + std::string(infoSuffix)).c_str(), 0);
    QVSetError(error, back ? left : stuck);
    return Outcome::Failed;
}

// Moves the item at `place` into `trash`: reserves a name by making its
// record, then renames the item; a name already used in either folder
// moves on to the next. What arrived must be the item whose facts were
// checked, and a folder must not have taken a disk mounted inside it
// along: anything else goes back at once.
Outcome moveInto(const QVTrashFolder &trash, const QVAnchoredItem &place, const std::string &path,
                 const QVFileFacts &facts, QVMountWatch &mounts, QVTrashedItem &item, QVError *error)
{
    sweepOnce(trash);
    const int infoFd = trash.infoFd();
    const int filesFd = trash.filesFd();
    const std::string base = place.name();
    item.recordedPath = QVTrash::encodePath(recordedPathIn(trash, path));
    item.deletionDate = QVTrash::deletionDateNow();
    const std::string text = QVTrash::infoText(item.recordedPath, item.deletionDate);
    for (unsigned attempt = 1; attempt <= maximumAttempts; ++attempt) {
        const std::string name = candidateName(base, attempt);
        const std::string infoName = name + std::string(infoSuffix);
        if (const int made = makeRecord(infoFd, infoName, text); made != 0) {
            if (made == EEXIST)
                continue;
            QVSetError(error, trashFailure(path, made));
            return Outcome::Failed;
        }
        const int moved = renameWithoutReplacing(place.folderFd(), place.name(), filesFd, name);
        if (moved == 0 && !isItem(filesFd, name, facts.identity())) {
            // Another item took the name between the check and the rename.
            return putBack(trash, name, place, changedItemFailure(path),
                           failure(0, QStringLiteral("“%1” was not moved to the Trash: another item took its place "
                                                     "and went to the Trash instead.")
                                          .arg(shown(path))),
                           error);
        }
        if (moved == 0 && facts.isDirectory() && mounts.holdsMount(filesFd, name)) {
            // A disk was mounted inside it between the last look and the rename.
            return putBack(trash, name, place, mountInsideFailure(path), mountTakenAlongFailure(path), error);
        }
        if (moved == 0) {
            item.originalPath = path;
            item.trashedPath = trash.filesPath() + "/" + name;
            item.infoPath = trash.infoPath() + "/" + infoName;
            item.device = facts.device();
            item.inode = facts.inode;
            item.birth = facts.birth;
            item.folders = place.folders();
            return Outcome::Moved;
        }
        ::unlinkat(infoFd, infoName.c_str(), 0);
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
    QVTrashRequest request;
    request.path = QVStandardizePath(path);
    request.anchorPath = QVDeletingLastPathComponent(request.path);
    return moveToTrash(request, error);
}

std::optional<QVTrashedItem> QVTrash::moveToTrash(const QVTrashRequest &request, QVError *error)
{
    QVMountWatch mounts;
    return moveToTrash(request, mounts, error);
}

std::optional<QVTrashedItem> QVTrash::moveToTrash(const QVTrashRequest &request, QVMountWatch &mounts,
                                                  QVError *error)
{
    const std::string path = QVStandardizePath(request.path);
    const QVAnchoredItem place = QVAnchoredItem::reach(request.anchorPath, path, request.folders);
    if (!place.isReached()) {
        QVSetError(error, unreachedFailure(path, place));
        return std::nullopt;
    }
    QVFileFacts facts;
    if (const int failed = place.readItemFacts(facts); failed != 0) {
        QVSetError(error, trashFailure(path, failed));
        return std::nullopt;
    }
    if (!place.isOnFolderMount(facts) || !request.item.matches(facts)) {
        QVSetError(error, changedItemFailure(path));
        return std::nullopt;
    }
    // A disk mounted inside a folder would go to the Trash with it.
    if (facts.isDirectory() && mounts.holdsMount(place.folderFd(), place.name())) {
        QVSetError(error, mountInsideFailure(path));
        return std::nullopt;
    }
    QVTrashedItem item;
    item.anchorPath = QVStandardizePath(request.anchorPath);
    // The home trash where it lies on the item's device; a rename that
    // still has to cross a mount there goes to the mount's own trash.
    if (const std::optional<QVTrashFolder> home = QVTrashFolder::openHome(homeTrashPath(), facts.device())) {
        const Outcome outcome = moveInto(*home, place, path, facts, mounts, item, error);
        if (outcome == Outcome::Moved)
            return item;
        if (outcome == Outcome::Failed)
            return std::nullopt;
    }
    const std::optional<QVTrashFolder> topdir = diskTrashFor(path, facts, mounts.current());
    if (!topdir) {
        QVSetError(error, failure(EXDEV, QStringLiteral("“%1” could not be moved to the Trash: its disk has no "
                                                        "Trash this user can use.")
                                             .arg(shown(path))));
        return std::nullopt;
    }
    const Outcome outcome = moveInto(*topdir, place, path, facts, mounts, item, error);
    if (outcome == Outcome::Moved)
        return item;
    if (outcome == Outcome::OtherDevice)
        QVSetError(error, trashFailure(path, EXDEV));
    return std::nullopt;
}

bool QVTrash::restore(const QVTrashedItem &item, QVError *error)
{
    // The record and the item, reached through the trash's own folders.
    const std::optional<QVTrashFolder> trash =
        QVTrashFolder::openExisting(QVDeletingLastPathComponent(QVDeletingLastPathComponent(item.trashedPath)));
    const std::string infoName = QVLastPathComponent(item.infoPath);
    const std::optional<std::string> text = trash && QVDeletingLastPathComponent(item.infoPath) == trash->infoPath()
        ? readSmallFile(trash->infoFd(), infoName)
        : std::nullopt;
    const std::optional<Record> record = text ? parseInfo(*text) : std::nullopt;
    if (!record) {
        QVSetError(error, restoreFailure(item, QStringLiteral("its record in the Trash is gone.")));
        return false;
    }
    const QString notTheOne = QStringLiteral("the item in the Trash is no longer the one moved there.");
    const QVFileIdentity identity{item.device, item.inode, item.birth};
    const int filesFd = trash->filesFd();
    const std::string trashedName = QVLastPathComponent(item.trashedPath);
    if (record->path != item.recordedPath || record->deletionDate != item.deletionDate
        || !isItem(filesFd, trashedName, identity)) {
        QVSetError(error, restoreFailure(item, notTheOne));
        return false;
    }
    // Back down the way it came, through the folders it was taken from.
    const std::string anchor = item.anchorPath.empty() ? QVDeletingLastPathComponent(item.originalPath)
                                                       : item.anchorPath;
    const std::vector<std::optional<QVFileIdentity>> seen(item.folders.begin(), item.folders.end());
    const QVAnchoredItem place = QVAnchoredItem::reach(anchor, item.originalPath, seen);
    if (!place.isReached()) {
        const QString reason = place.outcome() == QVAnchoredItem::Outcome::FolderChanged
            ? QStringLiteral("the folder “%1” on its way back is no longer the one it was taken from.")
                  .arg(shown(place.failedFolder()))
            : place.outcome() == QVAnchoredItem::Outcome::FolderUnusable ? QVErrnoDescription(place.errorNumber())
                                                                          : QStringLiteral("its folder is not there any more.");
        QVSetError(error, restoreFailure(item, reason));
        return false;
    }
    // Anything at the old place, a symbolic link leading nowhere included,
    // stays: nothing is replaced.
    QVFileFacts occupant;
    if (const int looked = place.readItemFacts(occupant); looked != ENOENT) {
        QVSetError(error, restoreFailure(item, looked == 0 ? QStringLiteral("an item of that name is already there.")
                                                           : QVErrnoDescription(looked)));
        return false;
    }
    const int moved = renameWithoutReplacing(filesFd, trashedName, place.folderFd(), place.name());
    if (moved != 0) {
        const QString reason = moved == EEXIST ? QStringLiteral("an item of that name is already there.")
            : moved == EXDEV                  ? QStringLiteral("its folder is now on another disk.")
                                              : QVErrnoDescription(moved);
        QVSetError(error, restoreFailure(item, reason));
        return false;
    }
    if (!isItem(place.folderFd(), place.name(), identity)) {
        // Swapped in the Trash between the check and the move: back it goes.
        renameWithoutReplacing(place.folderFd(), place.name(), filesFd, trashedName);
        QVSetError(error, restoreFailure(item, notTheOne));
        return false;
    }
    ::unlinkat(trash->infoFd(), infoName.c_str(), 0);
    return true;
}

std::vector<QVError> QVTrash::putBackItemsHoldingMounts(std::vector<QVTrashedItem> &moved, QVMountWatch &mounts)
{
    std::vector<QVError> left;
    // Each trash folder opened once for the run's items in it.
    std::map<std::string, std::optional<QVTrashFolder>> trashes;
    std::erase_if(moved, [&](const QVTrashedItem &item) {
        const std::string trashPath = QVDeletingLastPathComponent(QVDeletingLastPathComponent(item.trashedPath));
        auto found = trashes.find(trashPath);
        if (found == trashes.end())
            found = trashes.emplace(trashPath, QVTrashFolder::openExisting(trashPath)).first;
        const std::optional<QVTrashFolder> &trash = found->second;
        if (!trash || !mounts.holdsMount(trash->filesFd(), QVLastPathComponent(item.trashedPath)))
            return false;
        QVError notBack;
        left.push_back(restore(item, &notBack) ? mountInsideFailure(item.originalPath)
                                               : mountTakenAlongFailure(item.originalPath));
        return true;
    });
    return left;
}

QVError QVTrash::leftWhereItIs(const std::string &path, const QString &reason)
{
    return leftFailure(path, reason);
}

size_t QVTrash::removeLeftoverRecords(const std::string &trash)
{
    const std::optional<QVTrashFolder> folder = QVTrashFolder::openExisting(trash);
    return folder ? removeLeftoverRecordsIn(folder->infoFd(), folder->filesFd()) : 0;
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
    text.append(ourRecordMark);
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
