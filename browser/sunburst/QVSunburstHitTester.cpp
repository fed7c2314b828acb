#include "browser/sunburst/QVSunburstHitTester.h"

#include "browser/sunburst/QVSunburstGeometry.h"

#include <algorithm>

QVSunburstHitTester::QVSunburstHitTester(const QVSunburstSegmentList &segments)
{
    for (size_t i = 0; i < segments.size(); ++i) {
        const QVSunburstSegment &segment = segments[i];
        if (segment.depth >= rings_.size())
            continue;
        Ring &ring = rings_[segment.depth];
        ring.inner = segment.innerRadius;
        ring.outer = segment.outerRadius;
        ring.spans.push_back({segment.startAngle, segment.endAngle, int(i)});
    }
    // Already in angle order from the layout; kept stable for equal starts
    // so the later segment stays last.
    for (Ring &ring : rings_)
        std::stable_sort(ring.spans.begin(), ring.spans.end(),
                         [](const Span &a, const Span &b) { return a.start < b.start; });
}

int QVSunburstHitTester::indexAt(QPointF point, QPointF centre, double scale) const
{
    const double r = QVSunburstGeometry::distance(point, centre);
    const double angle = QVSunburstGeometry::angleOfPoint(point, centre);
    for (const Ring &ring : rings_) {
        if (ring.spans.empty() || r < ring.inner * scale || r > ring.outer * scale)
            continue;
        // The last span starting at or before the angle; an earlier one can
        // reach the angle only on a shared edge, where the later one wins.
        auto after = std::upper_bound(ring.spans.begin(), ring.spans.end(), angle,
                                      [](double value, const Span &span) { return value < span.start; });
        if (after == ring.spans.begin())
            continue;
        const Span &candidate = *std::prev(after);
        if (angle <= candidate.end)
            return candidate.index;
    }
    return -1;
}
