/*
 * Paints and toggles a check box centred in a table cell without the style's own indicator. paint
 * lets the style draw the cell's background and selection, then draws a rounded box and a tick by
 * hand. editorEvent flips Qt::CheckStateRole through the model on a left-button release inside the
 * cell, and consumes the press and the double-click so the view does not act on them.
 */
#include "reports/QVCheckBoxCellDelegate.h"

#include "appearance/QVColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

bool isChecked(const QModelIndex &index)
{
    // Partially checked reads as unchecked, so a click on it turns it on.
    return index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

} // namespace

QRectF QVCheckBoxCellDelegate::boxRect(const QRect &cell)
{
    const QPointF centre = QRectF(cell).center();
    // Example: a 100×20 cell at the origin has its centre at (50, 10), which gives a 14-pixel box
    // starting at (43, 3).
    return {centre.x() - boxSide / 2.0, centre.y() - boxSide / 2.0, double(boxSide), double(boxSide)};
}

void QVCheckBoxCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // The cell's own background (alternating rows), without the style's box.
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    // Text and the focus frame are dropped as well, since the column shows only the box.
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    cell.text.clear();
    cell.state &= ~QStyle::State_HasFocus;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const bool checked = isChecked(index);
    const bool enabled = (index.flags() & Qt::ItemIsEnabled) != 0;
    // Inset half a pixel on each side so the antialiased 1.2-pixel outline stays inside the
    // square.
    const QRectF box = boxRect(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor outline = checked ? QVAccentColor() : QVSecondaryTextColor();
    // The fill reuses the outline colour, so a disabled ticked box fades as a whole.
    if (!enabled)
        outline.setAlphaF(0.4f);
    painter->setPen(QPen(outline, 1.2));
    painter->setBrush(checked ? QBrush(outline) : QBrush(Qt::NoBrush));
    painter->drawRoundedRect(box, 3, 3);
    if (checked) {
        QPainterPath tick;
        // Tick points are fractions of the box, so the tick scales with boxSide; it is drawn in
        // the background colour over the accent fill.
        tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.30);
        painter->setPen(QPen(QVBackgroundColor(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    }
    painter->restore();
}

bool QVCheckBoxCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    const Qt::ItemFlags flags = index.flags();
    // Cells that cannot be checked or are disabled return false and leave the event to the view.
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the left button inside the cell counts; other presses go on to the view.
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        // Press and double-click are swallowed without toggling, so only a release changes the
        // state.
        if (event->type() != QEvent::MouseButtonRelease)
            return true;
        // The current state is read fresh from the model, and the return value is whatever setData
        // reports.
        return model->setData(index, isChecked(index) ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    default:
        return false;
    }
}
