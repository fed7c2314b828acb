#include "platform/QVAnchoredItem.h"

#include "platform/QVPath.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <utility>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names on the way from `anchor` down to `path`, the item's own last;
// none when `path` does not lie strictly below `anchor`.
std::vector<std::string> namesBelow(const std::string &anchor, const std::string &path)
{
    std::vector<std::string> names;
    if (anchor.empty() || path == anchor || !QVPathIsEqualOrBelow(path, anchor))
        return names;
    for (size_t start = anchor == "/" ? 1 : anchor.size() + 1; start < path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Whether `item` lies on the mount of `anchor`: not the root of a mount
// itself (another disk mounted there), and in the same mount where the
// kernel tells mounts apart.
bool onSameMount(const QVFileFacts &anchor, const QVFileFacts &item)
{
    if (item.knowsMountRoot && item.isMountRoot)
        return false;
    return !anchor.hasMountId || !item.hasMountId || anchor.mountId == item.mountId;
}

} // namespace

bool QVSeenItem::matches(const QVFileFacts &facts) const
{
    if (directory && (facts.isSymbolicLink() || *directory != facts.isDirectory()))
        return false;
    if (identity && !facts.identity().isSameItem(*identity))
        return false;
    if (allocatedBytes && facts.allocatedBytes != *allocatedBytes)
        return false;
    // Dates of one file state are bit-equal (see QVStatxSeconds).
    return !modificationDate || std::equal_to<double>()(facts.modificationDate, *modificationDate);
}

QVAnchoredItem QVAnchoredItem::reach(const std::string &anchorPath, const std::string &path,
                                     const std::vector<std::optional<QVFileIdentity>> &seenFolders)
{
    QVAnchoredItem item;
    const std::string anchor = QVStandardizePath(anchorPath);
    const std::vector<std::string> names = namesBelow(anchor, QVStandardizePath(path));
    if (names.empty()) {
        item.fail(Outcome::OutsideAnchor, {}, EINVAL);
        return item;
    }
    const auto seen = [&seenFolders](size_t index) {
        return index < seenFolders.size() ? seenFolders[index] : std::nullopt;
    };
    if (!item.enter(::open(anchor.c_str(), folderFlags), anchor, seen(0)))
        return item;
    std::string folder = anchor;
    for (size_t index = 0; index + 1 < names.size(); ++index) {
        folder = QVAppendPathComponent(folder, names[index]);
        if (!item.enter(::openat(item.folderFd_, names[index].c_str(), folderFlags), folder, seen(index + 1)))
            return item;
    }
    item.name_ = names.back();
    item.outcome_ = Outcome::Reached;
    return item;
}

// Takes the newly opened folder `fd` (or the failure to open it) as the
// next step of the walk.
bool QVAnchoredItem::enter(int fd, const std::string &folderPath, const std::optional<QVFileIdentity> &seen)
{
    if (fd < 0) {
        const int failed = errno;
        // A symbolic link (ELOOP) or something other than a folder (ENOTDIR)
        // where a folder was.
        if (failed == ELOOP || failed == ENOTDIR)
            return fail(Outcome::FolderChanged, folderPath, failed);
        return fail(failed == ENOENT ? Outcome::FolderMissing : Outcome::FolderUnusable, folderPath, failed);
    }
    QVFileFacts facts;
    if (const int failed = QVReadOpenFileFacts(fd, facts); failed != 0) {
        ::close(fd);
        return fail(Outcome::FolderUnusable, folderPath, failed);
    }
    const bool isAnchor = folders_.empty();
    if ((seen && !facts.identity().isSameItem(*seen)) || (!isAnchor && !onSameMount(anchorFacts_, facts))) {
        ::close(fd);
        return fail(Outcome::FolderChanged, folderPath, 0);
    }
    if (isAnchor)
        anchorFacts_ = facts;
    if (folderFd_ >= 0)
        ::close(folderFd_);
    folderFd_ = fd;
    folders_.push_back(facts.identity());
    return true;
}

bool QVAnchoredItem::fail(Outcome outcome, std::string folder, int errorNumber)
{
    outcome_ = outcome;
    failedFolder_ = std::move(folder);
    errorNumber_ = errorNumber;
    if (folderFd_ >= 0) {
        ::close(folderFd_);
        folderFd_ = -1;
    }
    return false;
}

QVAnchoredItem::QVAnchoredItem(QVAnchoredItem &&other) noexcept
{
    *this = std::move(other);
}

QVAnchoredItem &QVAnchoredItem::operator=(QVAnchoredItem &&other) noexcept
{
    if (this != &other) {
        if (folderFd_ >= 0)
            ::close(folderFd_);
        outcome_ = other.outcome_;
        errorNumber_ = other.errorNumber_;
        failedFolder_ = std::move(other.failedFolder_);
        folderFd_ = std::exchange(other.folderFd_, -1);
        name_ = std::move(other.name_);
        folders_ = std::move(other.folders_);
        anchorFacts_ = other.anchorFacts_;
    }
    return *this;
}

QVAnchoredItem::~QVAnchoredItem()
{
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

int QVAnchoredItem::readItemFacts(QVFileFacts &facts) const
{
    return folderFd_ < 0 ? EBADF : QVReadFileFacts(folderFd_, name_.c_str(), facts);
}

bool QVAnchoredItem::isOnFolderMount(const QVFileFacts &facts) const
{
    return onSameMount(anchorFacts_, facts);
}
