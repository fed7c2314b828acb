#pragma once
// Where the wedges of the donut chart lie, computed once for drawing and
// hit testing alike so that what is drawn and what is hit always agree.
//
// The ring is centred in the bounds with radius 0.39 of the shorter side
// and a hole of 0.46 of that radius. Wedges are weighted by their bytes;
// the first starts at six o'clock and they follow one another
// counter-clockwise. Each wedge is described by the fractions of the turn
// where it starts and ends, from running sums of the bytes; the last wedge
// that has any bytes ends at exactly one full turn, so no rounding leaves a
// gap before six o'clock.

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <vector>

class QVPieChartGeometry {
public:
    QVPieChartGeometry(const QRectF &bounds, const std::vector<uint64_t> &bytes);

    QPointF centre() const { return centre_; }
    double radius() const { return radius_; }
    double holeRadius() const { return radius_ * holeFraction; }
    // The sum of the bytes; no wedge is drawn or hit when it is 0.
    uint64_t total() const { return total_; }
    size_t count() const { return starts_.size(); }

    // The wedge's start and end as fractions of the turn from six o'clock.
    double startFraction(size_t index) const { return starts_[index]; }
    double endFraction(size_t index) const { return ends_[index]; }
    // The same as angles for QPainterPath::arcTo (degrees from three
    // o'clock, counter-clockwise on screen).
    double startDegrees(size_t index) const;
    double sweepDegrees(size_t index) const;

    // The index of the wedge under `point` (widget coordinates, y down), or
    // -1: in the hole, more than `hitMargin` beyond the ring, or with no
    // bytes at all. Points on the hole's edge and on the outer margin count.
    int64_t indexAtPoint(const QPointF &point) const;

    static constexpr double radiusFraction = 0.39;
    static constexpr double holeFraction = 0.46;
    static constexpr double hitMargin = 10;

private:
    QPointF centre_;
    double radius_ = 0;
    uint64_t total_ = 0;
    std::vector<double> starts_;
    std::vector<double> ends_;
};
