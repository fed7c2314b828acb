#pragma once
// Finds the segment under a point: the ring by radius, then the segment by
// a binary search over the ring's spans, which the depth-first layout
// already orders by angle. Bounds are inclusive; on an edge two segments
// share, the one later in the layout wins.

#include "browser/sunburst/QVSunburstSegment.h"

#include <QPointF>

#include <array>
#include <vector>

class QVSunburstHitTester {
public:
    QVSunburstHitTester() = default;
    explicit QVSunburstHitTester(const QVSunburstSegmentList &segments);

    // Index into the segments, or -1.
    int indexAt(QPointF point, QPointF centre, double scale) const;

private:
    struct Span {
        double start;
        double end;
        int index;
    };
    struct Ring {
        double inner = 0;
        double outer = -1;
        std::vector<Span> spans; // by start angle
    };
    std::array<Ring, 11> rings_;
};
