#include "cleanup/QVDeletionSafetyCheck.h"

#include "platform/QVAnchoredItem.h"
#include "platform/QVFileFacts.h"
#include "platform/QVFileOperations.h"
#include "platform/QVMountTable.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/QVTrash.h"
#include "platform/QVWellKnownNames.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace {

// The path as given and with its links resolved (once when they agree).
std::vector<std::string> bothForms(const std::string &path)
{
    std::vector<std::string> forms;
    const std::string given = QVStandardizePath(path);
    if (!given.empty())
        forms.push_back(given);
    const std::string resolved = QVResolveSymlinks(given);
    if (!resolved.empty() && resolved != given)
        forms.push_back(resolved);
    return forms;
}

// Whether `path` is one of `places`, lies inside one, or holds one.
bool touches(const std::string &path, const std::vector<std::string> &places)
{
    return std::any_of(places.begin(), places.end(), [&path](const std::string &place) {
        return QVPathIsEqualOrBelow(path, place) || QVPathIsEqualOrBelow(place, path);
    });
}

// Whether a folder of `path` (or its last item) is a trash folder of a
// disk: ".Trash" or ".Trash-" followed by a user's number.
bool namesATrashFolder(const std::string &path)
{
    for (size_t start = 1; start < path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name = std::string_view(path).substr(start, end - start);
        if (name == ".Trash")
            return true;
        if (name.starts_with(".Trash-") && name.size() > 7
            && std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
        start = end + 1;
    }
    return false;
}

// Each place in both forms: the item is judged with its links resolved.
void addResolvedForms(std::vector<std::string> &places)
{
    std::vector<std::string> all;
    for (const std::string &place : places) {
        for (std::string &form : bothForms(place)) {
            if (std::find(all.begin(), all.end(), form) == all.end())
                all.push_back(std::move(form));
        }
    }
    places = std::move(all);
}

} // namespace

QVDeletionSafetyCheck::Places QVDeletionSafetyCheck::currentPlaces(const std::string &scanRootPath)
{
    Places places;
    places.scanRoot = scanRootPath;
    // Every account's home is kept like this user's: on a scan of "/" run
    // as root, "/home" holds them all.
    places.homes = {QVHomePath()};
    for (std::string &home : QVAccountHomePaths())
        places.homes.push_back(std::move(home));
    places.applicationData = {QVPathFromUserText(QVApplicationDataDirectory())};
    places.trashes = {QVTrash::homeTrashPath()};
    const QVMountTable mounts = QVMountTable::read();
    for (const QVMountEntry &mount : mounts.entries())
        places.mountPoints.push_back(QVStandardizePath(mount.mountPoint));
    return places;
}

QVDeletionSafetyCheck::QVDeletionSafetyCheck(Places places) : places_(std::move(places))
{
    for (std::vector<std::string> *list : {&places_.homes, &places_.applicationData, &places_.trashes})
        addResolvedForms(*list);
    givenRoot_ = QVStandardizePath(places_.scanRoot);
    resolvedRoot_ = QVResolveSymlinks(places_.scanRoot);
    if (resolvedRoot_.empty())
        resolvedRoot_ = givenRoot_;
}

QVDeletionSafetyCheck::Refusal QVDeletionSafetyCheck::check(
    const std::string &path, const std::vector<std::optional<QVFileIdentity>> &seenFolders) const
{
    int failure = 0;
    const std::string item = QVResolveSymlinks(path, failure);
    if (item.empty())
        return failure == ENAMETOOLONG ? checkThroughFolders(path, seenFolders) : Refusal::Missing;
    if (const Refusal refusal = checkPlace(item); refusal != Refusal::None)
        return refusal;
    // Resolved, the path ends in no link: the item itself is looked at.
    QVFileFacts facts;
    if (QVReadFileFacts(AT_FDCWD, item.c_str(), facts) != 0)
        return Refusal::Missing;
    return Refusal::None;
}

QVDeletionSafetyCheck::Refusal QVDeletionSafetyCheck::checkPlace(const std::string &item) const
{
    if (item == "/")
        return Refusal::TopOfTheDisk;
    if (item == resolvedRoot_)
        return Refusal::ScanRoot;
    // The home folder, and every folder above it.
    if (std::any_of(places_.homes.begin(), places_.homes.end(),
                    [&item](const std::string &home) { return QVPathIsEqualOrBelow(home, item); }))
        return Refusal::Home;
    if (resolvedRoot_ != "/" && !QVPathIsEqualOrBelow(item, resolvedRoot_))
        return Refusal::OutsideTheScan;
    // A protected folder, inside one, or holding one (it would go along);
    // the folders protected themselves only as they are.
    if (QVIsInProtectedSystemFolder(item) || QVHoldsProtectedSystemFolder(item) || QVIsProtectedFolderItself(item))
        return Refusal::ProtectedFolder;
    if (touches(item, places_.applicationData))
        return Refusal::ApplicationData;
    if (touches(item, places_.trashes) || namesATrashFolder(item))
        return Refusal::Trash;
    if (std::any_of(places_.mountPoints.begin(), places_.mountPoints.end(), [&item](const std::string &mount) {
            return mount != "/" && QVPathIsEqualOrBelow(mount, item);
        }))
        return Refusal::MountPoint;
    return Refusal::None;
}

// No link on the way from the scanned folder (the walk refuses one), the
// item lies at the scanned folder's real path and the names below it. A
// link at its end is judged where it lies: the move takes the link, never
// what it leads to.
QVDeletionSafetyCheck::Refusal QVDeletionSafetyCheck::checkThroughFolders(
    const std::string &path, const std::vector<std::optional<QVFileIdentity>> &seenFolders) const
{
    const std::string given = QVStandardizePath(path);
    std::string_view below;
    for (const std::string &root : {givenRoot_, resolvedRoot_}) {
        if (root == "/" || (QVPathIsEqualOrBelow(given, root) && given != root)) {
            below = std::string_view(given).substr(root == "/" ? 1 : root.size() + 1);
            break;
        }
    }
    if (below.empty())
        return Refusal::OutsideTheScan;
    const std::string item = QVAppendPathComponent(resolvedRoot_, below);
    if (const Refusal refusal = checkPlace(item); refusal != Refusal::None)
        return refusal;
    const QVAnchoredItem reached = QVAnchoredItem::reach(resolvedRoot_, item, seenFolders);
    if (!reached.isReached())
        return reached.outcome() == QVAnchoredItem::Outcome::FolderMissing ? Refusal::Missing : Refusal::Unreachable;
    QVFileFacts facts;
    if (const int failed = reached.readItemFacts(facts); failed != 0)
        return failed == ENOENT ? Refusal::Missing : Refusal::Unreachable;
    // A disk mounted on the item itself.
    return reached.isOnFolderMount(facts) ? Refusal::None : Refusal::MountPoint;
}

bool QVDeletionSafetyCheck::stopsEveryMove(Refusal refusal)
{
    return refusal != Refusal::None && refusal != Refusal::Missing && refusal != Refusal::Unreachable;
}

QString QVDeletionSafetyCheck::reason(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        break;
    case Refusal::TopOfTheDisk:
        return QStringLiteral("it is the top of the disk.");
    case Refusal::ScanRoot:
        return QStringLiteral("it is the scanned folder itself.");
    case Refusal::Home:
        return QStringLiteral("it is a home folder or holds one.");
    case Refusal::OutsideTheScan:
        return QStringLiteral("a symbolic link on its way leads outside the scanned folder.");
    case Refusal::ProtectedFolder:
        return QStringLiteral("it is a protected system folder, lies inside one or holds one.");
    case Refusal::ApplicationData:
        return QStringLiteral("it is Quorvane’s data folder, lies inside it or holds it.");
    case Refusal::Trash:
        return QStringLiteral("it is a Trash folder, lies inside one or holds one.");
    case Refusal::MountPoint:
        return QStringLiteral("a disk is mounted on it or inside it.");
    case Refusal::Missing:
        return QStringLiteral("it is no longer there.");
    case Refusal::Unreachable:
        return QStringLiteral("a folder on its way is no longer the one the scan found.");
    }
    return {};
}
