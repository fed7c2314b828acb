/*
 * Builds the breadcrumb path by walking parents upward, and shortens long paths for display.
 */
#include "browser/QVBreadcrumbTrail.h"

#include <algorithm>

std::vector<const QVScanNode *> QVBreadcrumbTrail::entries(const std::vector<const QVScanNode *> &path)
{
    if (path.size() <= maximumShown)
        return path;
    // A path of 7 becomes its first node, a null gap and the last 3: five entries, as many as
    // maximumShown.
    std::vector<const QVScanNode *> shown{path.front(), nullptr};
    shown.insert(shown.end(), path.end() - shownAtEnd, path.end());
    return shown;
}

std::vector<const QVScanNode *> QVBreadcrumbTrail::pathTo(const QVScanNode *current, const QVScanNode *root,
                                                          const ParentLookup &parentOf)
{
    std::vector<const QVScanNode *> path;
    // Stops after root is pushed or when parentOf returns null; the walk runs bottom-up, so the
    // path is reversed.
    for (const QVScanNode *node = current; node; node = node == root ? nullptr : parentOf(*node))
        path.push_back(node);
    std::reverse(path.begin(), path.end());
    return path;
}
