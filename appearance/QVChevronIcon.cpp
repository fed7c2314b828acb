/*
 * Draws a chevron into a transparent pixmap and puts two of them in one icon: one in the text
 * colour for the normal state and one at 30% alpha for the disabled state.
 */
#include "appearance/QVChevronIcon.h"

#include "appearance/QVColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A chevron pointing left, right or down, drawn in `color`.
QPixmap chevronPixmap(Qt::ArrowType direction, int size, const QColor &color)
{
    // Drawn at twice the size with a device pixel ratio of 2, so the pixmap still reports `size`
    // logical pixels but keeps its detail on dense screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const double c = size / 2.0;
    // Each arm runs 1.3·a along one axis and a/2 across it. At size 16, c is 8 and a is 3.52, so
    // the left chevron spans x 6.24–9.76 and y 3.42–12.58.
    const double a = size * 0.22;
    QPainterPath path;
    switch (direction) {
    case Qt::LeftArrow:
        path.moveTo(c + a / 2, c - a * 1.3);
        path.lineTo(c - a / 2, c);
        path.lineTo(c + a / 2, c + a * 1.3);
        break;
    case Qt::RightArrow:
        path.moveTo(c - a / 2, c - a * 1.3);
        path.lineTo(c + a / 2, c);
        path.lineTo(c - a / 2, c + a * 1.3);
        break;
    // Any direction other than left or right, up included, draws the downward chevron.
    default:
        path.moveTo(c - a * 1.3, c - a / 2);
        path.lineTo(c, c + a / 2);
        path.lineTo(c + a * 1.3, c - a / 2);
        break;
    }
    painter.drawPath(path);
    painter.end();
    return pixmap;
}

} // namespace

QIcon QVChevronIcon(Qt::ArrowType direction, int size)
{
    QColor faded = QVPrimaryTextColor();
    faded.setAlphaF(0.3f);
    QIcon icon;
    icon.addPixmap(chevronPixmap(direction, size, QVPrimaryTextColor()), QIcon::Normal);
    icon.addPixmap(chevronPixmap(direction, size, faded), QIcon::Disabled);
    return icon;
}
