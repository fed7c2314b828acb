#include "browser/sunburst/QVSunburstGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double outermostRadius = 242.0; // the radius the scale is fitted to
// Largest deviation of a flattened arc from the true one, in pixels.
constexpr double flatteningTolerance = 0.2;

// Steps an arc of `sweep` radians at `radius` pixels needs.
int arcSteps(double sweep, double radius)
{
    if (radius <= flatteningTolerance)
        return 1;
    const double maxStep = 2.0 * std::acos(std::max(-1.0, 1.0 - flatteningTolerance / radius));
    return std::clamp(int(std::ceil(sweep / maxStep)), 1, 4096);
}

void appendArc(QPolygonF &polygon, QPointF centre, double radius, double from, double to)
{
    const int steps = arcSteps(std::abs(to - from), radius);
    for (int i = 0; i <= steps; ++i) {
        const double angle = from + (to - from) * double(i) / double(steps);
        polygon.append(QPointF(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)));
    }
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

QPolygonF QVSunburstGeometry::sectorOutline(double start, double end, double inner, double outer, QPointF centre,
                                            double scale)
{
    QPolygonF polygon;
    polygon.reserve(arcSteps(end - start, outer * scale) + arcSteps(end - start, inner * scale) + 3);
    appendArc(polygon, centre, outer * scale, start, end);
    appendArc(polygon, centre, inner * scale, end, start);
    polygon.append(polygon.constFirst());
    return polygon;
}

QRectF QVSunburstGeometry::sectorBounds(double start, double end, double inner, double outer, QPointF centre,
                                        double scale, double margin)
{
    return sectorOutline(start, end, inner, outer, centre, scale)
        .boundingRect()
        .adjusted(-margin, -margin, margin, margin);
}
