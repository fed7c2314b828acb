#include "cleanup/QVDeletionSafetyCheck.h"

#include "platform/QVFileFacts.h"
#include "platform/QVFileOperations.h"
#include "platform/QVMountTable.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/QVTrash.h"
#include "platform/QVWellKnownNames.h"

#include <algorithm>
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
    resolvedRoot_ = QVResolveSymlinks(places_.scanRoot);
    if (resolvedRoot_.empty())
        resolvedRoot_ = QVStandardizePath(places_.scanRoot);
}

QVDeletionSafetyCheck::Refusal QVDeletionSafetyCheck::check(const std::string &path) const
{
    const std::string item = QVResolveSymlinks(path);
    if (item.empty())
        return Refusal::Missing;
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
    // Resolved, the path ends in no link: the item itself is looked at.
    QVFileFacts facts;
    if (QVReadFileFacts(AT_FDCWD, item.c_str(), facts) != 0)
        return Refusal::Missing;
    return Refusal::None;
}
