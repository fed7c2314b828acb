/*
 * Keeps hue positions keyed by node address for one scan tree, and holds that tree. `remember` and
 * `position` both call `followTreeOf` first, which drops every entry when a node of another tree
 * arrives.
 */
#include "browser/sunburst/QVSunburstColorMemory.h"

void QVSunburstColorMemory::followTreeOf(const QVScanNode &node)
{
    if (tree_ && &*tree_ == &node.tree())
        return;
    // Entries are cleared before the hold moves, so no old address can match.
    positions_.clear();
    tree_ = QVScanTreeRef(&node.tree());
}

void QVSunburstColorMemory::remember(const QVScanNodePtr &node, double position)
{
    if (!node)
        return;
    followTreeOf(*node);
    positions_[node.get()] = position;
}

std::optional<double> QVSunburstColorMemory::position(const QVScanNode *node)
{
    if (!node)
        return std::nullopt;
    followTreeOf(*node);
    const auto found = positions_.find(node);
    if (found == positions_.end())
        return std::nullopt;
    return found->second;
}
