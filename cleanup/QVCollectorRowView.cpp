#include "cleanup/QVCollectorRowView.h"

#include <QPainter>

// The queue's table shows no selection.
void QVCollectorRowView::drawSelection(QPainter &, const QRectF &, const QTableView &) const {}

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

// The last column holds the item's size, not an empty gutter.
bool QVCollectorRowView::stopsAtGutter(const QTableView &) const
{
    return false;
}
