/*
 * Turns byte counts into running fractions of a full turn once, in the constructor, and keeps
 * them. Drawing reads its angles from these start and end arrays, and hit tests compare a point's
 * fraction against the same arrays.
 */
#include "reports/QVPieChartGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

QVPieChartGeometry::QVPieChartGeometry(const QRectF &bounds, const std::vector<uint64_t> &bytes)
    : centre_(bounds.center()), radius_(radiusFraction * std::min(bounds.width(), bounds.height()))
{
    for (uint64_t value : bytes)
        total_ += value;
    starts_.reserve(bytes.size());
    ends_.reserve(bytes.size());
    uint64_t running = 0;
    size_t lastWithBytes = bytes.size();
    for (size_t index = 0; index < bytes.size(); ++index) {
        // When the total is zero, every wedge starts and ends at 0, so none has any width.
        starts_.push_back(total_ ? double(running) / double(total_) : 0.0);
        running += bytes[index];
        ends_.push_back(total_ ? double(running) / double(total_) : 0.0);
        if (bytes[index] != 0)
            lastWithBytes = index;
    }
    // The running sum of integers reaches the total exactly; the division
    // may still round, so the last real wedge closes the turn by definition.
    if (lastWithBytes < bytes.size()) {
        // Bytes {3, 0, 1, 0} give starts {0, .75, .75, 1} and ends {.75, .75, 1, 1}. The wedges
        // after the last one with bytes are pinned to 1 and have zero width.
        for (size_t index = lastWithBytes; index < bytes.size(); ++index)
            ends_[index] = 1.0;
        for (size_t index = lastWithBytes + 1; index < bytes.size(); ++index)
            starts_[index] = 1.0;
    }
}

double QVPieChartGeometry::startDegrees(size_t index) const
{
    // In arcTo, -90 degrees is six o'clock, so fraction 0 maps there.
    return -90.0 + 360.0 * starts_[index];
}

double QVPieChartGeometry::sweepDegrees(size_t index) const
{
    return 360.0 * (ends_[index] - starts_[index]);
}

int64_t QVPieChartGeometry::indexAtPoint(const QPointF &point) const
{
    const double dx = point.x() - centre_.x();
    const double dy = centre_.y() - point.y(); // y up, as the angles count
    const double distance = std::hypot(dx, dy);
    if (distance > radius_ + hitMargin || distance < holeRadius())
        return -1;
    if (total_ == 0)
        return -1;
    // The turn from six o'clock, counter-clockwise, in [0, 1).
    double fraction = (std::atan2(dy, dx) + std::numbers::pi / 2) / (2 * std::numbers::pi);
    if (fraction < 0)
        fraction += 1.0;
    if (fraction >= 1.0)
        fraction -= 1.0;
    for (size_t index = 0; index < ends_.size(); ++index) {
        // Zero-width wedges are skipped, so a point on a shared boundary goes to the wedge that
        // starts there.
        if (ends_[index] > starts_[index] && fraction >= starts_[index] && fraction < ends_[index])
            return int64_t(index);
    }
    return -1;
}
