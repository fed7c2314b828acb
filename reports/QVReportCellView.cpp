/*
 * Draws a table cell through QVTableCellView, then adds a filled bullet at the left of the text
 * when the decoration role holds a valid colour. leadingRoom reports the space that bullet needs:
 * bulletDiameter plus 8, or 0 without one.
 */
#include "reports/QVReportCellView.h"

#include <QPainter>

namespace {

constexpr int spaceAfterBullet = 8;

QColor bulletColor(const QModelIndex &index)
{
    return index.data(Qt::DecorationRole).value<QColor>();
}

} // namespace

int QVReportCellView::leadingRoom(const QModelIndex &index) const
{
    return bulletColor(index).isValid() ? bulletDiameter + spaceAfterBullet : 0;
}

void QVReportCellView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell(option);
    // The focus state is cleared, so no focus frame is drawn.
    cell.state &= ~QStyle::State_HasFocus;
    QVTableCellView::paint(painter, cell, index);
    const QColor color = bulletColor(index);
    if (!color.isValid())
        return;
    const QRect text = textRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    // The bullet sits at the text rectangle's left edge, centred vertically half a pixel lower.
    painter->drawEllipse(QRectF(text.left(), text.center().y() + 0.5 - bulletDiameter / 2.0, bulletDiameter,
                                bulletDiameter));
    painter->restore();
}
