/*
 * Answers questions about names and paths against the fixed lists in the header. Desktop metadata
 * names match without regard to ASCII case, and root-visible names match exactly. The protection
 * checks compare standardized paths by whole components, and the home check also standardizes the
 * home path so both sides have the same form.
 */
#include "platform/QVWellKnownNames.h"

#include "platform/QVASCIICase.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"

#include <algorithm>

bool QVIsDesktopMetadataFileName(std::string_view name)
{
    // Case-insensitive, so ".DS_Store" matches the lower-case entry ".ds_store".
    return std::any_of(QVDesktopMetadataFileNames.begin(), QVDesktopMetadataFileNames.end(),
                       [name](std::string_view known) { return QVEqualIgnoringASCIICase(name, known); });
}

bool QVIsVolumeRootVisibleName(std::string_view name)
{
    // Exact match: "users" is not kept visible, only "Users".
    return std::find(QVVolumeRootVisibleNames.begin(), QVVolumeRootVisibleNames.end(), name)
        != QVVolumeRootVisibleNames.end();
}

bool QVIsInProtectedSystemFolder(std::string_view path)
{
    return std::any_of(QVProtectedSystemFolders.begin(), QVProtectedSystemFolders.end(),
                       [path](std::string_view folder) { return QVPathIsEqualOrBelow(path, folder); });
}

bool QVHoldsProtectedSystemFolder(std::string_view path)
{
    // A folder does not hold itself: "/usr" holds nothing in the list, while "/" or "/var" holds
    // "/var/lib". The case of a path equal to a protected folder belongs to the other checks.
    const auto holds = [path](std::string_view folder) { return folder != path && QVPathIsEqualOrBelow(folder, path); };
    // An empty path holds nothing.
    return !path.empty()
        && (std::any_of(QVProtectedSystemFolders.begin(), QVProtectedSystemFolders.end(), holds)
            || std::any_of(QVProtectedFoldersThemselves.begin(), QVProtectedFoldersThemselves.end(), holds));
}

bool QVIsProtectedFolderItself(std::string_view path)
{
    return std::find(QVProtectedFoldersThemselves.begin(), QVProtectedFoldersThemselves.end(), path)
        != QVProtectedFoldersThemselves.end();
}

bool QVIsHomeFolderOrAboveIt(std::string_view path)
{
    // With home "/home/u", the paths "/home/u", "/home" and "/" answer true, and "/home/u/x"
    // answers false. An empty path or home answers false.
    const std::string home = QVStandardizePath(QVHomePath());
    return !path.empty() && !home.empty() && QVPathIsEqualOrBelow(home, path);
}
