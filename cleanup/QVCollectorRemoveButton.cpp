/*
 * Paints the row's remove control as a cross-fade: the dot's alpha falls as hoverProgress_ rises
 * and the cross's alpha follows it, with a slightly thicker stroke while the button is down.
 */
#include "cleanup/QVCollectorRemoveButton.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QVCollectorRemoveButton::QVCollectorRemoveButton(QWidget *parent) : QAbstractButton(parent)
{
    // It never takes focus, so Tab does not stop on it.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Remove from collection"));
}

void QVCollectorRemoveButton::setHoverProgress(qreal progress)
{
    hoverProgress_ = std::clamp<qreal>(progress, 0, 1);
    update();
}

void QVCollectorRemoveButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // The centre on the middle of a pixel, so the strokes stay sharp.
    const QPointF centre(std::floor(bounds.x() + bounds.width() * 0.5) + 0.5,
                         std::floor(bounds.y() + bounds.height() * 0.5) + 0.5);
    const qreal progress = hoverProgress_;
    // At 0.5 both the dot and the cross show at half alpha; at 1 the dot is skipped and at 0 the
    // cross is.
    if (progress < 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0.78f, 0.78f, 0.78f, float(1 - progress)));
        painter.drawEllipse(centre, 3.0, 3.0);
    }
    if (progress > 0) {
        QPen pen(QColor::fromRgbF(0.72f, 0.72f, 0.72f, float(progress)), isDown() ? 1.7 : 1.45);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(centre + QPointF(-3, -3), centre + QPointF(3, 3));
        painter.drawLine(centre + QPointF(-3, 3), centre + QPointF(3, -3));
    }
}
