/*
 * Builds the exclusion set once from standardized paths and answers whether a path, or a folder
 * above it, is in the set; the free function builds a set anew on each call.
 */
#include "cleanup/QVExcludedPaths.h"

#include "platform/QVPath.h"

QVExcludedPaths::QVExcludedPaths(const std::vector<std::string> &paths)
{
    for (const std::string &path : paths) {
        std::string standardized = QVStandardizePath(path);
        if (!standardized.empty())
            paths_.insert(std::move(standardized));
    }
}

bool QVExcludedPaths::contains(std::string_view path) const
{
    if (path.empty())
        return true;
    // A path that is already standard and absolute skips standardizing. A path that standardizes
    // to nothing counts as excluded.
    if (QVIsStandardAbsolutePath(path))
        return QVDeleteQueue::setRepresents(paths_, path);
    const std::string standardized = QVStandardizePath(path);
    return standardized.empty() || QVDeleteQueue::setRepresents(paths_, standardized);
}

bool QVPathIsUnderExcludedPaths(std::string_view path, const std::vector<std::string> &excluded)
{
    return QVExcludedPaths(excluded).contains(path);
}
