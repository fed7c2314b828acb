/*
 * Turns layout segments and highlight state into QPainter calls. Each segment's colour comes from
 * the palette, is lightened for hover, and is dimmed when another node is selected. It is then
 * flattened to an opaque colour over the background, and either filled by the sliver rasterizer or
 * drawn as a polygon with an optional outline and glow. drawCentre masks the middle with a
 * background disc and prints the root's size, shrinking or eliding it through fittedCentreText.
 */
#include "browser/sunburst/QVSunburstRenderer.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "browser/sunburst/QVSunburstGeometry.h"
#include "browser/sunburst/QVSunburstLayout.h"
#include "browser/sunburst/QVSunburstPalette.h"
#include "browser/sunburst/QVSunburstSliverRasterizer.h"
#include "platform/gui/QVLabelStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Factor applied to the alpha of every segment except the selected node's.
constexpr double dimmedAlpha = 0.32;
// How far toward white the list-hovered item is lightened; pointer hover uses the bright or dim
// blend below instead.
constexpr double listHoverBlend = 0.34;
constexpr double hoverBrightBlend = 0.3;
constexpr double hoverDimBlend = 0.08;
constexpr double outlineAlpha = 0.55;
constexpr double outlineWidth = 0.8;
// Arcs narrower than this many pixels get no outline: on them it would
// darken the whole segment, and stroking thousands of such slivers would
// double the time of a frame.
constexpr double minimumOutlinedArc = 2.0;
constexpr double glowRadius = 10.0;
constexpr int glowLayers = 5;
constexpr double emptyCircleDiameter = 128.0;
constexpr int centreTextPixelSize = 17;
constexpr int minimumCentreTextPixelSize = 8;
constexpr double centreTextMargin = 2.0; // pixels between the text's box and the disc's edge

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// `color` at `alpha` laid over the chart's background, as one opaque colour.
// Translucent segments (dimmed, fading in or out) never overlap one another
// or anything but the background, so this gives the same pixels as
// blending, and opaque fills are many times faster to rasterise.
QColor overBackground(const QColor &color, double alpha)
{
    const QColor top = color.toRgb();
    const QColor bottom = QVBackgroundColor();
    // The segment alpha is multiplied by the colour's own alpha and kept within 0 to 1. For
    // example, 0.5 over the background gives each channel halfway between the two colours.
    const double a = std::clamp(alpha * top.alphaF(), 0.0, 1.0);
    const auto mixed = [a](float over, float under) { return float(under + (over - under) * a); };
    return QColor::fromRgbF(mixed(top.redF(), bottom.redF()), mixed(top.greenF(), bottom.greenF()),
                            mixed(top.blueF(), bottom.blueF()), 1.0f);
}

// A soft halo: widening strokes of fading colour around the outline, the
// innermost drawn over by the segment itself.
void drawGlow(QPainter &painter, const QPolygonF &outline, const QColor &highlighted)
{
    const QColor glow = QVSunburstPalette::glowColor(highlighted);
    painter.setBrush(Qt::NoBrush);
    // Widths run 20, 16, 12, 8 and 4 pixels, widest first, each at a fifth of the glow's alpha.
    // Near the edge all five strokes overlap and the halo is densest, fading out to 10 pixels
    // beyond it. The inner halves are covered by the fill that drawOutline paints afterwards.
    for (int layer = glowLayers; layer >= 1; --layer) {
        const double width = 2.0 * glowRadius * double(layer) / glowLayers;
        QPen pen(withAlpha(glow, 1.0 / glowLayers), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPolygon(outline);
    }
}

double dimmed(const QVSunburstSegment &segment, double alpha, const QVSunburstRenderer::Highlight &highlight)
{
    // Dimming compares node identity only, so with a selection even the selected node's own
    // children are dimmed.
    return highlight.selectedNode && highlight.selectedNode != segment.node.get() ? alpha * dimmedAlpha : alpha;
}

} // namespace

void QVSunburstRenderer::fillBackground(QPainter &painter, QRectF bounds)
{
    painter.fillRect(bounds, QVBackgroundColor());
}

QColor QVSunburstRenderer::fillColor(const QVSunburstSegment &segment, const Highlight &highlight)
{
    const QColor color = QVSunburstPalette::segmentColor(segment);
    // List hover wins over pointer hover. The pointer test compares addresses, so `hoveredSegment`
    // must point at the very segment object being drawn.
    if (highlight.listHoveredNode && segment.node.get() == highlight.listHoveredNode)
        return QVBlendedTowardWhite(color, listHoverBlend);
    if (highlight.hoveredSegment == &segment)
        return QVBlendedTowardWhite(color, highlight.hoverBright ? hoverBrightBlend : hoverDimBlend);
    return color;
}

void QVSunburstRenderer::drawSegment(QPainter &painter, const QVSunburstSegment &segment, double start, double end,
                                     double inner, double outer, QPointF centre, double scale, double alpha,
                                     const Highlight &highlight, QVSunburstSliverRasterizer *slivers)
{
    // Empty or reversed arcs and fully transparent segments draw nothing; the negated comparisons
    // also reject NaN.
    if (!(start < end) || !(alpha > 0))
        return;
    // The arc's outer length in pixels decides the outline. For example, 0.01 rad at outer radius
    // 100 and scale 1 is 1 pixel, so it gets no outline.
    const bool outlined = (end - start) * outer * scale >= minimumOutlinedArc;
    const QPolygonF outline = QVSunburstGeometry::pathFromStart(start, end, inner, outer, centre, scale);
    const bool glows = highlight.listHoveredNode && segment.node.get() == highlight.listHoveredNode;
    // Only unoutlined, non-glowing segments take the fast path, with the dimmed colour already
    // flattened to opaque. When fill returns false, the same outline is drawn with the painter
    // instead.
    if (!outlined && !glows && slivers && slivers->fill(outline, overBackground(fillColor(segment, highlight), dimmed(segment, alpha, highlight))))
        return;
    drawOutline(painter, outline, segment, alpha, highlight, outlined);
}

void QVSunburstRenderer::drawOutline(QPainter &painter, const QPolygonF &outline, const QVSunburstSegment &segment,
                                     double alpha, const Highlight &highlight, bool outlined)
{
    // The alpha is dimmed here rather than by the caller, so both drawSegment and direct callers
    // get the selection dimming.
    alpha = dimmed(segment, alpha, highlight);
    const QColor color = fillColor(segment, highlight);
    if (highlight.listHoveredNode && segment.node.get() == highlight.listHoveredNode)
        drawGlow(painter, outline, color);
    painter.setBrush(overBackground(color, alpha));
    if (outlined)
        painter.setPen(QPen(QColor::fromRgbF(0.08f, 0.08f, 0.08f, float(alpha * outlineAlpha)), outlineWidth));
    else
        painter.setPen(Qt::NoPen);
    painter.drawPolygon(outline);
}

void QVSunburstRenderer::drawItems(QPainter &painter, const std::vector<QVSunburstTransition::DrawItem> &items,
                                   QPointF centre, double scale, const Highlight &highlight,
                                   QVSunburstSliverRasterizer *slivers)
{
    for (const QVSunburstTransition::DrawItem &item : items)
        drawSegment(painter, *item.segment, item.startAngle, item.endAngle, item.innerRadius, item.outerRadius,
                    centre, scale, item.alpha, highlight, slivers);
}

void QVSunburstRenderer::drawCentre(QPainter &painter, QPointF centre, double scale, const QVScanNode *sizeNode)
{
    // The layout's centre radius is in points; multiplying by `scale` gives pixels.
    const double radius = QVSunburstLayout::centreRadius * scale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QVBackgroundColor());
    painter.drawEllipse(centre, radius, radius);
    if (!sizeNode)
        return;
    const CentreText text = fittedCentreText(QVFormatByteCount(sizeNode->size()), radius);
    // An empty text means even an ellipsis would not fit, so only the disc is drawn.
    if (text.text.isEmpty())
        return;
    painter.setFont(text.font);
    painter.setPen(QVAccentColor());
    const QRectF box(centre.x() - text.size.width() / 2, centre.y() - text.size.height() / 2, text.size.width(),
                     text.size.height());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text.text);
}

// The text's box, centred, must lie inside the disc (less a small margin):
// half its diagonal at most the radius. A chart drawn small shrinks the
// font in step; below the smallest legible size the text is elided.
QVSunburstRenderer::CentreText QVSunburstRenderer::fittedCentreText(const QString &text, double radius)
{
    const double limit = radius - centreTextMargin;
    const auto fits = [limit](QSizeF size) { return std::hypot(size.width() / 2, size.height() / 2) <= limit; };
    CentreText result{QVPixelFont(centreTextPixelSize, QFont::Medium), text, QSizeF()};
    result.size = QFontMetricsF(result.font).size(Qt::TextSingleLine, text);
    if (fits(result.size))
        return result;
    const double halfDiagonal = std::hypot(result.size.width() / 2, result.size.height() / 2);
    // First guess scales the font by how far the text overflows. For example, limit 30 and
    // half-diagonal 45 give 17 × 30 / 45 = 11.3, so 11 pixels, never below 8. The loop then steps
    // down one pixel at a time until the text fits or reaches 8.
    int pixelSize = std::max(minimumCentreTextPixelSize, int(centreTextPixelSize * limit / halfDiagonal));
    for (;; --pixelSize) {
        result.font = QVPixelFont(pixelSize, QFont::Medium);
        result.size = QFontMetricsF(result.font).size(Qt::TextSingleLine, text);
        if (fits(result.size) || pixelSize == minimumCentreTextPixelSize)
            break;
    }
    if (fits(result.size))
        return result;
    const QFontMetricsF metrics(result.font);
    const double halfHeight = metrics.height() / 2;
    // Widest box of this height whose corners stay on the circle. For example, limit 10 and
    // half-height 6 give a width of 16; a disc no taller than half the line gives 0.
    const double width = limit > halfHeight ? 2 * std::sqrt(limit * limit - halfHeight * halfHeight) : 0;
    result.text = metrics.elidedText(text, Qt::ElideRight, width);
    result.size = metrics.size(Qt::TextSingleLine, result.text);
    if (!fits(result.size))
        result.text.clear(); // a disc too small for even an ellipsis
    return result;
}

void QVSunburstRenderer::drawEmptyFolder(QPainter &painter, QPointF centre)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QVSeparatorColor(), 2.0));
    const double radius = emptyCircleDiameter / 2;
    painter.drawEllipse(centre, radius, radius);
    painter.setFont(QVPixelFont(14, QFont::Normal));
    painter.setPen(QVSecondaryTextColor());
    const QString text = QStringLiteral("This folder is empty");
    const QSizeF size = QFontMetricsF(painter.font()).size(Qt::TextSingleLine, text);
    // The caption's top sits 82 pixels below the centre, 18 below the bottom of the
    // 64-pixel-radius circle.
    const QRectF box(centre.x() - size.width() / 2, centre.y() + 82.0, size.width(), size.height());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}
