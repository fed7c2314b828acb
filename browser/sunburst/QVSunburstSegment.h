#pragma once
// One laid-out item of the sunburst chart: an arc of one ring. Filled once
// by the layout and never changed afterwards; a layout is an array of them
// in depth-first order (a segment, then its whole subtree, then its next
// sibling).

#include "engine/QVScanNode.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

struct QVSunburstSegment {
    QVScanNodePtr node;       // the file, folder or synthetic item shown
    double startAngle = 0;    // radians from the right of the centre, clockwise on screen
    double endAngle = 0;      // at least 0.004 beyond startAngle
    double innerRadius = 0;   // points, before the view's drawing scale
    double outerRadius = 0;
    double colorPosition = 0; // hue position of folders; 0 for files and aggregates
    uint64_t depth = 0;       // ring: 0 next to the centre disc, 10 outermost
    // Set on a segment of the first ring that stands for a run of the root's
    // items each too narrow to draw alone (its node is a synthetic "smaller
    // objects…" item): the items it stands for, by address, in address order.
    std::shared_ptr<const std::vector<const QVScanNode *>> members;

    bool standsFor(const QVScanNode *item) const;
};

using QVSunburstSegmentList = std::vector<QVSunburstSegment>;
// Layouts are shared, immutable: an animation keeps the previous one.
using QVSunburstLayoutPtr = std::shared_ptr<const QVSunburstSegmentList>;

inline bool QVSunburstSegment::standsFor(const QVScanNode *item) const
{
    if (node.get() == item)
        return true;
    return item && members && std::binary_search(members->begin(), members->end(), item);
}
