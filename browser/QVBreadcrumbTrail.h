#pragma once
// The folders the breadcrumb bar names for a path from the scan root down
// to the current folder: all of them up to 5, else the first, a gap for the
// folders left out, and the last 3.

#include "engine/QVScanNode.h"

#include <functional>
#include <vector>

class QVBreadcrumbTrail {
public:
    // The parent of a node as the browser shows it (null above the root).
    using ParentLookup = std::function<QVScanNode *(const QVScanNode &node)>;
    static constexpr size_t maximumShown = 5;
    static constexpr size_t shownAtEnd = 3;

    // A null entry stands for the gap.
    static std::vector<const QVScanNode *> entries(const std::vector<const QVScanNode *> &path);
    // The path from the top (the node without a parent, or `root`) down to
    // `current`, following `parentOf`. Stops at `root` even when it has a
    // parent of its own.
    static std::vector<const QVScanNode *> pathTo(const QVScanNode *current, const QVScanNode *root,
                                                  const ParentLookup &parentOf);
};
