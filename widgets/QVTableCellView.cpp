#include "widgets/QVTableCellView.h"

#include "platform/gui/QVPlainText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

void QVTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    // Control characters (a line feed in a file name) show as symbols, so
    // the cell stays one line.
    const QString text = QVVisibleText(cell.text);
    // The panel only: background roles and the (cleared) selection state;
    // the row view marks the chosen rows, so no cell draws a focus frame.
    cell.state &= ~QStyle::State_HasFocus;
    cell.text.clear();
    cell.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const QRect area = textRect(cell.rect).adjusted(leadingRoom(index), 0, 0, 0);
    const Qt::Alignment horizontal = cell.displayAlignment & Qt::AlignHorizontal_Mask;
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(QPalette::Normal, QPalette::Text));
    const QString shown = QFontMetrics(cell.font).elidedText(text, Qt::ElideMiddle, area.width());
    painter->drawText(area, int(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    painter->restore();
}

QSize QVTableCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QFontMetrics metrics(cell.font);
    return QSize(metrics.horizontalAdvance(cell.text) + 2 * textInset, metrics.height() + 4);
}

QRect QVTableCellView::textRect(const QRect &cellRect)
{
    return cellRect.adjusted(textInset, 0, -textInset, 0);
}

QVTableCellView *QVMakeTableCellView(QAbstractItemView *table, int column)
{
    if (auto *existing = qobject_cast<QVTableCellView *>(table->itemDelegateForColumn(column)))
        return existing;
    auto *cellView = new QVTableCellView(table);
    table->setItemDelegateForColumn(column, cellView);
    return cellView;
}
