#pragma once
// Which items a scan leaves out: excluded paths (an item equal to one, or
// below one) and wildcard patterns matched against the item's name or its
// path relative to the scanned root. Prepared once per scan.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QVWildcardPattern;

class QVExclusionRules {
public:
    QVExclusionRules(const std::vector<std::string> &excludedPaths,
                     const std::vector<std::string> &patterns);
    ~QVExclusionRules();
    QVExclusionRules(QVExclusionRules &&) noexcept;
    QVExclusionRules &operator=(QVExclusionRules &&) noexcept;

    // `rootPath` is standardized by the caller; `itemPath` is standardized here.
    bool isExcluded(std::string_view itemPath, std::string_view rootPath) const;
    bool isEmpty() const;

private:
    std::vector<std::string> paths_;                       // tilde-expanded, standardized, non-empty
    std::vector<std::unique_ptr<QVWildcardPattern>> patterns_; // trimmed, non-empty
};

// One-shot form of the rules above.
bool QVPathIsExcluded(std::string_view itemPath, std::string_view rootPath,
                      const std::vector<std::string> &excludedPaths,
                      const std::vector<std::string> &patterns);
