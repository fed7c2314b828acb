#pragma once
// The paths the file finders leave out, with everything below them: the
// items already in the Delete Queue, taken when a finder opens. Paths are
// compared standardized, literally and case-sensitively: "/a/photo" covers
// "/a/photo/x" but not "/a/photos". An empty path counts as excluded (it
// names nothing the user could act on).
//
// Prepared once, then asked from any thread: a question costs a look-up
// per folder of the path, however many paths are excluded.

#include "cleanup/QVDeleteQueue.h"

#include <string>
#include <string_view>
#include <vector>

class QVExcludedPaths {
public:
    QVExcludedPaths() = default;
    explicit QVExcludedPaths(const std::vector<std::string> &paths);

    bool isEmpty() const { return paths_.empty(); }
    // Whether `path` (standardized here) is empty, excluded, or below an
    // excluded path.
    bool contains(std::string_view path) const;

private:
    QVDeleteQueue::PathSet paths_;
};

// The same question without preparing: whether `path` is empty, equal to
// one of `excluded` or below one, all standardized.
bool QVPathIsUnderExcludedPaths(std::string_view path, const std::vector<std::string> &excluded);
