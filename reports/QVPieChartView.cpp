/*
 * Paints the donut from segments_ and follows the pointer. Each paint and each hit test builds a
 * QVPieChartGeometry from the widget's current rectangle, so after a resize drawing and hits still
 * match. Mouse moves and entry go through hoverAt, which records the pointer and recomputes the
 * hovered index, calling the hover handler only when that index changes. Leaving clears the hover
 * and reports the selection instead. displayedIndex picks what is highlighted and captioned: the
 * hover first, then the selection.
 */
#include "reports/QVPieChartView.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "platform/gui/QVLabelStyle.h"
#include "reports/QVPieChartGeometry.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double highlightWhiteFraction = 0.24;
constexpr double glowAlpha = 0.72;
constexpr double glowRadius = 14;
constexpr double outlineAlpha = 0.85;
constexpr double outlineWidth = 1.5;

QPainterPath wedgePath(QPointF centre, double radius, double startDegrees, double sweepDegrees)
{
    // The path runs from the centre around the arc and back, forming a full pie slice; the hole is
    // painted over it later.
    QPainterPath path(centre);
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startDegrees, sweepDegrees);
    path.closeSubpath();
    return path;
}

// A soft halo around `path`: strokes of falling width and rising alpha,
// so the colour fades out over `radius` pixels.
void drawGlow(QPainter &painter, const QPainterPath &path, const QColor &color, double radius)
{
    constexpr int steps = 7;
    for (int step = steps; step >= 1; --step) {
        QColor ring = color;
        ring.setAlphaF(float(glowAlpha / steps));
        // Each of the seven strokes has alpha 0.72/7. The narrower strokes lie over the wider
        // ones, so opacity builds toward the path. With a 14 px radius the first stroke is 28 px
        // wide and the last is 4 px.
        painter.setPen(QPen(ring, 2 * radius * step / steps, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

} // namespace

QVPieChartView::QVPieChartView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("File types chart"));
}

QVPieChartView::~QVPieChartView() = default;

QVPieChartGeometry QVPieChartView::chartGeometry() const
{
    std::vector<uint64_t> bytes;
    bytes.reserve(segments_.size());
    for (const QVPieChartSegment &segment : segments_)
        bytes.push_back(segment.bytes);
    // QRectF(rect()) is in local coordinates, the same space as mouse positions.
    return QVPieChartGeometry(QRectF(rect()), bytes);
}

void QVPieChartView::setSegments(std::vector<QVPieChartSegment> segments)
{
    segments_ = std::move(segments);
    // The pointer may now rest on another segment, or on none.
    hoveredIndex_ = pointer_ ? indexAtPoint(*pointer_) : -1;
    if (selectedIndex_ >= int64_t(segments_.size()))
        selectedIndex_ = -1;
    update();
}

int64_t QVPieChartView::displayedIndex() const
{
    const int64_t index = hoveredIndex_ >= 0 ? hoveredIndex_ : selectedIndex_;
    // An index out of range reads as none, which covers a stale value passed to setHoveredIndex or
    // setSelectedIndex.
    return index >= 0 && index < int64_t(segments_.size()) ? index : -1;
}

int64_t QVPieChartView::indexAtPoint(const QPointF &point) const
{
    return chartGeometry().indexAtPoint(point);
}

QString QVPieChartView::captionText() const
{
    const int64_t index = displayedIndex();
    return index >= 0 ? segments_[size_t(index)].name : QStringLiteral("File types");
}

QString QVPieChartView::sizeText() const
{
    const int64_t index = displayedIndex();
    if (index >= 0)
        return QVFormatByteCount(segments_[size_t(index)].bytes);
    uint64_t total = 0;
    for (const QVPieChartSegment &segment : segments_)
        total += segment.bytes;
    return QVFormatByteCount(total);
}

void QVPieChartView::hoverAt(const QPointF &point)
{
    // The pointer is stored even when the index is unchanged, so setSegments can reuse it.
    pointer_ = point;
    const int64_t index = indexAtPoint(point);
    if (index == hoveredIndex_)
        return;
    hoveredIndex_ = index;
    update();
    if (hoverHandler_)
        hoverHandler_(index);
}

void QVPieChartView::mouseMoveEvent(QMouseEvent *event)
{
    hoverAt(event->position());
}

void QVPieChartView::enterEvent(QEnterEvent *event)
{
    hoverAt(event->position());
}

void QVPieChartView::leaveEvent(QEvent *)
{
    pointer_.reset();
    hoveredIndex_ = -1;
    update();
    // On leaving, the handler hears the selected index, so the owner can show the selection again.
    if (hoverHandler_)
        hoverHandler_(selectedIndex_);
}

void QVPieChartView::mousePressEvent(QMouseEvent *event)
{
    const int64_t index = indexAtPoint(event->position());
    if (index >= 0 && clickHandler_)
        clickHandler_(index);
}

void QVPieChartView::paintEvent(QPaintEvent *)
{
    const QVPieChartGeometry shape = chartGeometry();
    // With no bytes nothing is drawn, not even the caption.
    if (segments_.empty() || shape.total() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawWedges(painter, shape);
    const double hole = shape.holeRadius();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QVBackgroundColor());
    // Painted after the wedges, this background disc cuts the hole out of them, including the
    // enlarged highlighted wedge.
    painter.drawEllipse(shape.centre(), hole, hole);
    drawCaption(painter, shape);
}

void QVPieChartView::drawWedges(QPainter &painter, const QVPieChartGeometry &shape) const
{
    QColor outline = QVBackgroundColor();
    outline.setAlphaF(float(outlineAlpha));
    const int64_t displayed = displayedIndex();
    for (size_t index = 0; index < segments_.size(); ++index) {
        if (shape.sweepDegrees(index) <= 0)
            continue;
        const bool highlighted = int64_t(index) == displayed;
        // The highlighted wedge reaches 7 pixels further out.
        const double radius = shape.radius() + (highlighted ? highlightGrowth : 0);
        const QPainterPath path = wedgePath(shape.centre(), radius, shape.startDegrees(index), shape.sweepDegrees(index));
        const QColor &color = segments_[index].color;
        painter.save();
        if (highlighted)
            drawGlow(painter, path, color, glowRadius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlighted ? QVBlendedTowardWhite(color, highlightWhiteFraction) : color);
        painter.drawPath(path);
        // save and restore confine the glow's pen to the fill. The outline is drawn afterwards,
        // 1.5 px wide in the background colour at 0.85 alpha, so neighbouring wedges show a thin
        // gap.
        painter.restore();
        painter.setPen(QPen(outline, outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

void QVPieChartView::drawCaption(QPainter &painter, const QVPieChartGeometry &shape) const
{
    // The caption width is the hole's diameter less 8. A 400×300 widget gives radius 117, hole
    // 53.82 and width 99.64; longer names are elided at the right.
    const double width = 2 * shape.holeRadius() - 8;
    const QPointF centre = shape.centre();

    const QFont captionFont = QVPixelFont(13, QFont::DemiBold);
    const QFontMetricsF captionMetrics(captionFont);
    const QString caption = captionMetrics.elidedText(captionText(), Qt::ElideRight, width);
    painter.setFont(captionFont);
    painter.setPen(QVPrimaryTextColor());
    // The caption's bottom 2 pixels above the centre, the size 3 below it.
    painter.drawText(QPointF(centre.x() - captionMetrics.horizontalAdvance(caption) / 2,
                             centre.y() - 2 - captionMetrics.descent()),
                     caption);

    const QFont sizeFont = QVPixelFont(12);
    const QFontMetricsF sizeMetrics(sizeFont);
    const QString size = sizeText();
    painter.setFont(sizeFont);
    painter.setPen(QVSecondaryTextColor());
    painter.drawText(QPointF(centre.x() - sizeMetrics.horizontalAdvance(size) / 2, centre.y() + 3 + sizeMetrics.ascent()),
                     size);
}
