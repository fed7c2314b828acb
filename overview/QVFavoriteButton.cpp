/*
 * Paints the star as a normal button, then, only while it has keyboard focus, strokes a blue
 * rounded ring over it.
 */
#include "overview/QVFavoriteButton.h"

#include "appearance/QVColors.h"

#include <QPainter>
#include <QPen>

namespace {

constexpr qreal focusRingWidth = 1.5;
constexpr qreal focusRingRadius = 4;

} // namespace

void QVFavoriteButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QVSystemBlueColor(), focusRingWidth));
    painter.setBrush(Qt::NoBrush);
    // Half the pen width keeps the whole stroke inside the widget. A 1.5 pen is inset 0.75 on each
    // side.
    const qreal inset = focusRingWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), focusRingRadius, focusRingRadius);
}
