#include "cleanup/QVCollectorRowView.h"

#include <QPainter>

void QVCollectorRowView::drawHoverFill(QPainter &painter, const QRectF &rowBounds)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hoverColor());
    painter.drawRoundedRect(hoverRect(rowBounds), cornerRadius, cornerRadius);
    painter.restore();
}

QColor QVCollectorRowView::hoverColor()
{
    return QColor::fromRgbF(0.72f, 0.72f, 0.72f, 0.2f);
}
