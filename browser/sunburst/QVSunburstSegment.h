#pragma once
// One laid-out item of the sunburst chart: an arc of one ring. Filled once
// by the layout and never changed afterwards; a layout is an array of them
// in depth-first order (a segment, then its whole subtree, then its next
// sibling).

#include "engine/QVScanNode.h"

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
};

using QVSunburstSegmentList = std::vector<QVSunburstSegment>;
// Layouts are shared, immutable: an animation keeps the previous one.
using QVSunburstLayoutPtr = std::shared_ptr<const QVSunburstSegmentList>;
