#pragma once
// The overview's stored lists of locations, each an array of standardized
// paths in the settings file: the added folders (kept here as a working
// copy once read), the starred folders, and the disks and folders the user
// removed from the overview. Every byte of each path is kept: a folder
// whose name is not UTF-8 comes back as itself.

#include <string>
#include <vector>

class QVSettingsFile;

// The user-defaults keys of the folder lists, each an array of paths: the
// added folders, the starred folders, and the disks and folders the user
// removed from the overview.
inline constexpr const char *QVKnownFolderPathsKey = "QVKnownFolderPaths";
inline constexpr const char *QVFavoriteFolderPathsKey = "QVFavoriteFolderPaths";
inline constexpr const char *QVRemovedOverviewPathsKey = "QVRemovedOverviewPaths";

class QVOverviewFolderLists {
public:
    explicit QVOverviewFolderLists(QVSettingsFile &defaults) : defaults_(defaults) {}

    // A stored list of paths as read: entries that are not text or are
    // empty dropped, paths standardized, each path once (its first place).
    static std::vector<std::string> readPathList(const QVSettingsFile &defaults, const char *key);

    // The added folders, read from the defaults once (when the view loads).
    void loadKnownFolderPaths();
    const std::vector<std::string> &knownFolderPaths() const { return knownFolderPaths_; }
    // Adds `path` to the added folders (not stored yet); false when it is there.
    bool addKnownFolderPath(const std::string &path);
    void storeKnownFolderPaths();

    std::vector<std::string> favoriteFolderPaths() const;
    bool isFavorite(const std::string &url) const;
    // False for an empty path, which is never starred.
    bool setFavorite(const std::string &url, bool favorite);

    std::vector<std::string> removedPaths() const;
    bool isRemoved(const std::string &url) const;
    void setRemoved(const std::string &url, bool removed);

    // The folder at `url` is listed (and no longer counted as removed).
    void rememberFolder(const std::string &url);
    // The folder rows' paths in their order: the starred folders, then the
    // added ones, each once, without the removed ones.
    std::vector<std::string> folderRowPaths() const;
    // The location at `path` left the overview: it is neither added nor starred.
    void forgetLocation(const std::string &path);
    // The added and starred folders, each once: what a new folder is
    // compared with.
    std::vector<std::string> listedFolderPaths() const;

private:
    void storePathList(const char *key, const std::vector<std::string> &paths);

    QVSettingsFile &defaults_;
    std::vector<std::string> knownFolderPaths_;
};
