/*
 * Keeps the overview's folder lists in the settings file. Only the added folders are held in
 * memory: they are read by loadKnownFolderPaths and written back by storeKnownFolderPaths. The
 * favourite and removed lists are read from the settings at each query and written at each change.
 * readPathList drops relative, empty and repeated entries. folderRowPaths and listedFolderPaths
 * merge the lists in different orders.
 */
#include "overview/QVOverviewFolderLists.h"

#include "platform/QVPath.h"
#include "settings/QVSettingsFile.h"

#include <QString>

#include <algorithm>

namespace {

// Appends only when the path is absent, so the first position wins and the order is kept.
void appendOnce(std::vector<std::string> &paths, const std::string &path)
{
    if (std::find(paths.begin(), paths.end(), path) == paths.end())
        paths.push_back(path);
}

bool contains(const std::vector<std::string> &paths, const std::string &path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

} // namespace

std::vector<std::string> QVOverviewFolderLists::readPathList(const QVSettingsFile &defaults, const char *key)
{
    std::vector<std::string> paths;
    for (const std::string &entry : defaults.pathEntriesForKey(QString::fromLatin1(key))) {
        const std::string path = QVStandardizePath(entry);
        // Only absolute paths pass, which drops empty and relative entries; a repeat keeps its
        // first place.
        if (!path.empty() && path[0] == '/')
            appendOnce(paths, path);
    }
    return paths;
}

void QVOverviewFolderLists::storePathList(const char *key, const std::vector<std::string> &paths)
{
    defaults_.setPathArray(paths, QString::fromLatin1(key));
}

void QVOverviewFolderLists::loadKnownFolderPaths()
{
    // Replaces the working copy; any unstored additions are lost.
    knownFolderPaths_ = readPathList(defaults_, QVKnownFolderPathsKey);
}

bool QVOverviewFolderLists::addKnownFolderPath(const std::string &path)
{
    // Compared as given, with no standardizing, so the caller must pass a standardized path for a
    // match.
    if (path.empty() || contains(knownFolderPaths_, path))
        return false;
    knownFolderPaths_.push_back(path);
    return true;
}

void QVOverviewFolderLists::storeKnownFolderPaths()
{
    storePathList(QVKnownFolderPathsKey, knownFolderPaths_);
}

std::vector<std::string> QVOverviewFolderLists::favoriteFolderPaths() const
{
    return readPathList(defaults_, QVFavoriteFolderPathsKey);
}

bool QVOverviewFolderLists::isFavorite(const std::string &url) const
{
    // Reads the settings on every call.
    return contains(favoriteFolderPaths(), QVStandardizePath(url));
}

bool QVOverviewFolderLists::setFavorite(const std::string &url, bool favorite)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty())
        return false;
    std::vector<std::string> paths = favoriteFolderPaths();
    if (favorite)
        appendOnce(paths, path);
    else
        std::erase(paths, path);
    storePathList(QVFavoriteFolderPathsKey, paths);
    // Returns true even when the list did not change.
    return true;
}

std::vector<std::string> QVOverviewFolderLists::removedPaths() const
{
    return readPathList(defaults_, QVRemovedOverviewPathsKey);
}

bool QVOverviewFolderLists::isRemoved(const std::string &url) const
{
    const std::string path = QVStandardizePath(url);
    return !path.empty() && contains(removedPaths(), path);
}

void QVOverviewFolderLists::setRemoved(const std::string &url, bool removed)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty())
        return;
    std::vector<std::string> paths = removedPaths();
    if (removed)
        appendOnce(paths, path);
    else
        std::erase(paths, path);
    storePathList(QVRemovedOverviewPathsKey, paths);
}

void QVOverviewFolderLists::rememberFolder(const std::string &url)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty())
        return;
    // The removed mark is cleared first so the folder shows again in folderRowPaths.
    if (isRemoved(path))
        setRemoved(path, false);
    // Settings are written only when the path was new.
    if (addKnownFolderPath(path))
        storeKnownFolderPaths();
}

std::vector<std::string> QVOverviewFolderLists::folderRowPaths() const
{
    // For example, favourites [/a,/b], known [/b,/c] and removed [/a] give [/b,/c].
    std::vector<std::string> paths = favoriteFolderPaths();
    for (const std::string &path : knownFolderPaths_)
        appendOnce(paths, path);
    const std::vector<std::string> removed = removedPaths();
    std::erase_if(paths, [&removed](const std::string &path) { return contains(removed, path); });
    return paths;
}

void QVOverviewFolderLists::forgetLocation(const std::string &path)
{
    // The path is matched exactly, without standardizing. The removed list is left alone.
    std::erase(knownFolderPaths_, path);
    storeKnownFolderPaths();
    std::vector<std::string> favorites = favoriteFolderPaths();
    std::erase(favorites, path);
    storePathList(QVFavoriteFolderPathsKey, favorites);
}

std::vector<std::string> QVOverviewFolderLists::listedFolderPaths() const
{
    // Known folders come first here, and removed paths are not filtered out, unlike in
    // folderRowPaths.
    std::vector<std::string> candidates = knownFolderPaths_;
    for (const std::string &favorite : favoriteFolderPaths())
        appendOnce(candidates, favorite);
    return candidates;
}
