#pragma once
// The hue positions remembered for folders that became the chart's root,
// for the nodes of the one scan tree the chart shows. The memory holds that
// tree, so a node it remembers cannot be freed and its address taken by
// another; a node of another tree clears it. Main thread only.

#include "engine/QVScanNode.h"

#include <optional>
#include <unordered_map>

class QVSunburstColorMemory {
public:
    void remember(const QVScanNodePtr &node, double position);
    // The position remembered for `node`; none for a node of another tree
    // than the one remembered, whose entries (and hold) then go.
    std::optional<double> position(const QVScanNode *node);
    size_t size() const { return positions_.size(); }

private:
    void followTreeOf(const QVScanNode &node);

    QVScanTreeRef tree_;
    std::unordered_map<const QVScanNode *, double> positions_;
};
