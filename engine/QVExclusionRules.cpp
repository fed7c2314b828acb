#include "engine/QVExclusionRules.h"

#include "platform/QVPath.h"
#include "platform/QVWildcardPattern.h"

#include <QString>

QVExclusionRules::QVExclusionRules(const std::vector<std::string> &excludedPaths,
                                   const std::vector<std::string> &patterns)
{
    for (const std::string &path : excludedPaths) {
        // Standardizing also expands a leading "~".
        std::string standard = QVStandardizePath(path);
        if (!standard.empty())
            paths_.push_back(std::move(standard));
    }
    for (const std::string &pattern : patterns) {
        // Stray blanks and line breaks from the settings editor are not
        // part of the pattern; a pattern of blanks is no pattern at all.
        const QString trimmed = QString::fromUtf8(pattern.data(), qsizetype(pattern.size())).trimmed();
        if (!trimmed.isEmpty())
            patterns_.push_back(std::make_unique<QVWildcardPattern>(trimmed));
    }
}

QVExclusionRules::~QVExclusionRules() = default;
QVExclusionRules::QVExclusionRules(QVExclusionRules &&) noexcept = default;
QVExclusionRules &QVExclusionRules::operator=(QVExclusionRules &&) noexcept = default;

bool QVExclusionRules::isEmpty() const
{
    return paths_.empty() && patterns_.empty();
}

// Equal to the excluded path, or below it. The comparison is on the bytes:
// an excluded "/" is only "/" itself, since no standard path starts "//".
static bool isEqualOrBelowExcludedPath(std::string_view path, std::string_view excluded)
{
    if (path.size() < excluded.size() || path.substr(0, excluded.size()) != excluded)
        return false;
    return path.size() == excluded.size() || path[excluded.size()] == '/';
}

// The item's path relative to the scanned root, without a leading "/"; the
// whole path when it does not start with the root.
static std::string_view relativePath(std::string_view path, std::string_view rootPath)
{
    if (rootPath.empty() || path.substr(0, rootPath.size()) != rootPath)
        return path;
    std::string_view relative = path.substr(rootPath.size());
    if (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    return relative;
}

// Whether standardizing would leave the path as it is (the walk builds its
// paths in standard form already, so they need no copy).
static bool isAlreadyStandard(std::string_view path)
{
    if (path.empty() || path == "/")
        return true;
    if (path.front() == '~' || path.back() == '/')
        return false;
    size_t start = path.front() == '/' ? 1 : 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

static std::string_view lastPathComponent(std::string_view standardPath)
{
    if (standardPath == "/")
        return standardPath;
    const size_t slash = standardPath.rfind('/');
    return slash == std::string_view::npos ? standardPath : standardPath.substr(slash + 1);
}

bool QVExclusionRules::isExcluded(std::string_view itemPath, std::string_view rootPath) const
{
    if (isEmpty())
        return false;
    std::string standardized;
    std::string_view path = itemPath;
    if (!isAlreadyStandard(itemPath)) {
        standardized = QVStandardizePath(itemPath);
        path = standardized;
    }
    for (const std::string &excluded : paths_)
        if (isEqualOrBelowExcludedPath(path, excluded))
            return true;
    if (patterns_.empty())
        return false;
    const std::string_view name = lastPathComponent(path);
    const std::string_view relative = relativePath(path, rootPath);
    for (const auto &pattern : patterns_)
        if (pattern->matches(name) || pattern->matches(relative))
            return true;
    return false;
}

bool QVPathIsExcluded(std::string_view itemPath, std::string_view rootPath,
                      const std::vector<std::string> &excludedPaths,
                      const std::vector<std::string> &patterns)
{
    return QVExclusionRules(excludedPaths, patterns).isExcluded(itemPath, rootPath);
}
