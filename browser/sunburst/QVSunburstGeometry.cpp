#include "browser/sunburst/QVSunburstGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double outermostRadius = 242.0; // the radius the scale is fitted to
// Largest deviation of a flattened arc from the true one, in pixels.
constexpr double flatteningTolerance = 0.2;

// Steps an arc of `sweep` radians at `radius` pixels needs: a chord of
// angle θ strays r·(1 − cos θ/2) ≈ r·θ²/8 from the arc.
int arcSteps(double sweep, double radius)
{
    if (radius <= flatteningTolerance)
        return 1;
    const double maxStep = std::sqrt(8.0 * flatteningTolerance / radius);
    return std::clamp(int(std::ceil(sweep / maxStep)), 1, 4096);
}

// The direction of an angle. Neighbouring and nested segments share their
// edges, so the last few directions are remembered per thread: a crowded
// chart asks for each one several times in a row.
QPointF direction(double angle)
{
    struct Entry {
        double angle = std::numeric_limits<double>::quiet_NaN();
        QPointF unit;
    };
    thread_local std::array<Entry, 4> recent;
    thread_local size_t next = 0;
    for (const Entry &entry : recent)
        if (entry.angle == angle)
            return entry.unit;
    Entry &entry = recent[next];
    next = (next + 1) % recent.size();
    entry = {angle, QPointF(std::cos(angle), std::sin(angle))};
    return entry.unit;
}

} // namespace

double QVSunburstGeometry::drawingScale(QSizeF viewSize)
{
    return std::min(1.0, std::min(viewSize.width(), viewSize.height()) * 0.46 / outermostRadius);
}

QPointF QVSunburstGeometry::centreOf(QRectF bounds)
{
    return bounds.center();
}

double QVSunburstGeometry::angleOfPoint(QPointF point, QPointF centre)
{
    double angle = std::atan2(point.y() - centre.y(), point.x() - centre.x());
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    return angle;
}

double QVSunburstGeometry::distance(QPointF point, QPointF centre)
{
    return std::hypot(point.x() - centre.x(), point.y() - centre.y());
}

// Both arcs share their directions: the unit vectors are made once, by
// rotating the first one step by step, and scaled by either radius.
QPolygonF QVSunburstGeometry::pathFromStart(double start, double end, double inner, double outer, QPointF centre,
                                            double scale)
{
    const int steps = arcSteps(end - start, outer * scale);
    const double step = (end - start) / double(steps);
    // One step (most thin segments) goes straight from start to the exact
    // end: its rotation is never used.
    const double stepCos = steps > 1 ? std::cos(step) : 1.0;
    const double stepSin = steps > 1 ? std::sin(step) : 0.0;
    QPolygonF polygon(2 * (steps + 1) + 1);
    QPointF *points = polygon.data();
    const double outerRadius = outer * scale;
    const double innerRadius = inner * scale;
    const QPointF first = direction(start);
    double x = first.x();
    double y = first.y();
    for (int i = 0; i <= steps; ++i) {
        if (i == steps) { // exact end, free of accumulated rounding
            const QPointF last = direction(end);
            x = last.x();
            y = last.y();
        }
        points[i] = QPointF(centre.x() + outerRadius * x, centre.y() + outerRadius * y);
        points[2 * steps + 1 - i] = QPointF(centre.x() + innerRadius * x, centre.y() + innerRadius * y);
        const double nextX = x * stepCos - y * stepSin;
        y = x * stepSin + y * stepCos;
        x = nextX;
    }
    points[2 * (steps + 1)] = points[0];
    return polygon;
}

QRectF QVSunburstGeometry::sectorBounds(double start, double end, double inner, double outer, QPointF centre,
                                        double scale, double margin)
{
    return pathFromStart(start, end, inner, outer, centre, scale)
        .boundingRect()
        .adjusted(-margin, -margin, margin, margin);
}
