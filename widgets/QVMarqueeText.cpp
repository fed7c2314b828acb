/*
 * Holds the arithmetic and painting shared by the list delegate and the standalone label. Text is
 * split at its first double space into a prefix and a name. Widths measured in the given font give
 * the overflow, offsetAt turns elapsed time into a position within a repeating cycle, and draw
 * paints the prefix, the clipped name and the edge fades. Every function is static and keeps no
 * state, so callers own the timer and the offset they pass back in.
 */
#include "widgets/QVMarqueeText.h"

#include "appearance/QVColors.h"
#include "widgets/QVScanRowView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Only the first occurrence ends the prefix, so a name that contains two spaces keeps them.
const QString nameSeparator = QStringLiteral("  ");

QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// `from` moved `amount` of the way to `to`, alpha included.
QColor blended(const QColor &from, const QColor &to, float amount)
{
    auto mix = [amount](float a, float b) { return a + (b - a) * amount; };
    // Linear per channel. Example: amount 0.48 moves a channel from 0.12 toward 1.0 to 0.12 + 0.88
    // × 0.48 ≈ 0.54.
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

void fillFade(QPainter &painter, const QRectF &strip, const QColor &leftColor, const QColor &rightColor)
{
    // Both points share a y, so the gradient varies only across the strip's width.
    QLinearGradient gradient(strip.topLeft(), strip.topRight());
    gradient.setColorAt(0, leftColor);
    gradient.setColorAt(1, rightColor);
    painter.fillRect(strip, gradient);
}

} // namespace

qsizetype QVMarqueeText::filenameStartIndex(const QString &text)
{
    const qsizetype found = text.indexOf(nameSeparator);
    // Example: in "x  a.txt" the separator is found at 1, so the name starts at 3.
    return found < 0 ? 0 : found + nameSeparator.size();
}

QString QVMarqueeText::prefix(const QString &text)
{
    return text.left(filenameStartIndex(text));
}

QString QVMarqueeText::filename(const QString &text)
{
    return text.mid(filenameStartIndex(text));
}

double QVMarqueeText::cycleDuration(double maximumOffset)
{
    // Two travels and three rests. Example: with 68 pixels of overflow, 2 × (68 / 34) + 3 × 0.55 =
    // 5.65 s.
    return 2.0 * (maximumOffset / speed) + 3.0 * restSeconds;
}

double QVMarqueeText::offsetAt(double maximumOffset, double elapsedSeconds)
{
    // A name that fits never moves.
    if (maximumOffset <= 0.0)
        return 0.0;
    const double travel = maximumOffset / speed;
    // Negative time is clamped to 0 and fmod wraps it into the cycle. Tracing 68 pixels (travel 2
    // s): p = 1.55 gives 34, p = 3.0 gives 68 during the rest from 2.55 to 3.1, p = 4.1 gives 68 −
    // (4.1 − 1.1 − 2) × 34 = 34, and from 5.1 it gives 0. That last rest runs into the next
    // cycle's opening rest, so the name sits at its start for 1.1 s.
    const double p = std::fmod(std::max(0.0, elapsedSeconds), cycleDuration(maximumOffset));
    if (p < restSeconds)
        return 0.0;
    if (p < restSeconds + travel)
        return (p - restSeconds) * speed;
    if (p < 2 * restSeconds + travel)
        return maximumOffset;
    if (p < 2 * restSeconds + 2 * travel)
        return maximumOffset - (p - 2 * restSeconds - travel) * speed;
    return 0.0;
}

double QVMarqueeText::prefixWidth(const QString &text, const QFont &font)
{
    const QString head = prefix(text);
    if (head.isEmpty())
        return 0.0;
    // Rounding up places the name on a whole pixel after the prefix.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(head));
}

double QVMarqueeText::unclippedTextWidth(const QString &text, const QFont &font)
{
    if (text.isEmpty())
        return 0.0;
    // Text without a separator is measured whole, because it is all name.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(filename(text)));
}

double QVMarqueeText::maximumOffset(const QString &text, const QFont &font, const QRectF &textRect)
{
    // Example: a 120-pixel rectangle, a 14-pixel prefix and a 190-pixel name leave 106 pixels, so
    // the shift is 84. A prefix wider than the rectangle leaves 0, so the whole name width becomes
    // the shift.
    const double available = std::max(0.0, textRect.width() - prefixWidth(text, font));
    return std::max(0.0, unclippedTextWidth(text, font) - available);
}

double QVMarqueeText::fadeWidth(double nameAreaWidth)
{
    // Example: a 40-pixel area gives min(10, 7.2) = 7.2; areas from about 55.6 pixels upward get
    // 10.
    return std::min(10.0, nameAreaWidth * 0.18);
}

bool QVMarqueeText::showsLeftFade(double offset, double fadeWidth)
{
    // At the rest at the start the offset is exactly 0, so no left fade is drawn where nothing is
    // hidden.
    return offset > 0.5 && fadeWidth > 0.0;
}

bool QVMarqueeText::showsRightFade(double offset, double maximumOffset, double fadeWidth)
{
    // Likewise at the far rest, the right fade disappears once the name's end is shown.
    return offset < maximumOffset - 0.5 && fadeWidth > 0.0;
}

QColor QVMarqueeText::fadeColor(bool inSelectedRow)
{
    if (!inSelectedRow)
        return QVBackgroundColor();
    // On a selected row the selection is moved 0.48 of the way toward the background.
    return blended(QVScanRowView::selectionColor(), QVBackgroundColor(), 0.48f);
}

void QVMarqueeText::draw(QPainter &painter, const QRectF &bounds, const QRectF &textRect, const QString &text,
                         const Style &style, bool scrolling, double offset, double maximumOffset)
{
    if (text.isEmpty())
        return;
    const QFontMetricsF metrics(style.font);
    const QString head = prefix(text);
    const QString name = filename(text);
    // Centred vertically, with floor keeping the text's top on a whole pixel.
    const double top = textRect.y() + std::floor((textRect.height() - metrics.height()) / 2);
    const double baseline = top + metrics.ascent();
    const double nameX = textRect.x() + prefixWidth(text, style.font);
    // Clamped at 0 when the prefix reaches past the text area.
    const double nameWidth = std::max(0.0, textRect.right() - nameX);

    painter.save();
    painter.setFont(style.font);
    // Intersected with any clip the caller set; restore below undoes both clips.
    painter.setClipRect(bounds, Qt::IntersectClip);
    if (!head.isEmpty()) {
        painter.setPen(style.prefixColor);
        painter.drawText(QPointF(textRect.x(), baseline), head);
    }
    const QRectF nameArea(nameX, textRect.y(), nameWidth, textRect.height());
    // The second clip keeps the shifted name off the prefix and inside the text area's right edge.
    painter.setClipRect(nameArea, Qt::IntersectClip);
    painter.setPen(style.nameColor);
    // Resting, a name too long for its area is shortened in the middle with
    // an ellipsis rather than cut through a glyph; scrolling shows it whole.
    const QString shown = scrolling ? name : metrics.elidedText(name, Qt::ElideMiddle, nameWidth);
    painter.drawText(QPointF(nameX - (scrolling ? offset : 0.0), baseline), shown);

    const double fade = fadeWidth(nameWidth);
    // Each fade runs from the fade colour to a transparent copy of it, so only its alpha changes
    // along the strip.
    const QColor clear = withAlpha(style.fadeColor, 0.0f);
    if (scrolling && showsLeftFade(offset, fade))
        fillFade(painter, QRectF(nameX, textRect.y(), fade, textRect.height()), style.fadeColor, clear);
    if (scrolling && showsRightFade(offset, maximumOffset, fade))
        fillFade(painter, QRectF(nameX + nameWidth - fade, textRect.y(), fade, textRect.height()), clear,
                 style.fadeColor);
    painter.restore();
}
