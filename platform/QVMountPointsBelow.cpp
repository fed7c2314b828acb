#include "platform/QVMountPointsBelow.h"

#include "platform/QVPath.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace {

// `path` below `root`, without the slash between them ("" for the root).
std::string_view relativeTo(std::string_view path, std::string_view root)
{
    path.remove_prefix(root.size());
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return path;
}

// `path` with its symbolic links resolved, as the mount table writes mount
// points; `path` itself where that fails.
std::string withoutSymbolicLinks(const std::string &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

QVMountPointsBelow::QVMountPointsBelow(const QVMountTable &table, std::string_view rootPath,
                                       const QVFileFacts &rootFacts)
{
    std::map<std::string, std::vector<std::string>, std::less<>> namesByFolder;
    for (const QVMountEntry &entry : table.entries()) {
        if (rootFacts.hasMountId && entry.parentId != rootFacts.mountId)
            continue;
        if (entry.mountPoint.size() <= rootPath.size() || !QVPathIsEqualOrBelow(entry.mountPoint, rootPath))
            continue;
        const std::string_view relative = relativeTo(entry.mountPoint, rootPath);
        const size_t slash = relative.rfind('/');
        const std::string_view folder = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
        const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
        if (!name.empty())
            namesByFolder[std::string(folder)].emplace_back(name);
    }
    for (auto &[folder, names] : namesByFolder) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        folders_.push_back(Folder{folder, std::move(names)});
    }
}

// Only a folder has mount points below it. Resolving its path goes no
// further than the look at the folder itself went; a symbolic link at its
// end would lead elsewhere, maybe onto a mount that no longer answers.
QVMountPointsBelow QVMountPointsBelow::read(const std::string &rootPath, const QVFileFacts &rootFacts)
{
    if (!rootFacts.isDirectory())
        return {};
    return QVMountPointsBelow(QVMountTable::read(), withoutSymbolicLinks(rootPath), rootFacts);
}

std::span<const std::string> QVMountPointsBelow::namesIn(std::string_view relativePath) const
{
    const auto folder = std::lower_bound(folders_.begin(), folders_.end(), relativePath,
                                         [](const Folder &a, std::string_view b) { return a.relativePath < b; });
    if (folder == folders_.end() || folder->relativePath != relativePath)
        return {};
    return folder->names;
}
