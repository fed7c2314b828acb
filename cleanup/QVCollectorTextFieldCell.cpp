/*
 * Paints a text cell of the queue's table in two passes: the style draws the item with its text
 * taken out, then the text is drawn by hand on one line, elided in the middle, in a line-tall
 * strip placed by drawingRect inside the style's text area.
 */
#include "cleanup/QVCollectorTextFieldCell.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

QRect QVCollectorTextFieldCell::drawingRect(const QRect &bounds, int naturalHeight)
{
    // Example: bounds at y 10 and 24 tall with a 17-pixel line give height 17 and top 10 +
    // floor(3.5) = 13. A line taller than the bounds is cut to their height and starts at their
    // top.
    const int height = std::min(bounds.height(), naturalHeight);
    const int top = bounds.y() + int(std::floor((bounds.height() - height) * 0.5));
    return QRect(bounds.x(), top, bounds.width(), height);
}

void QVCollectorTextFieldCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString text = cell.text;
    // The style draws the background only; the text follows, centred.
    cell.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (text.isEmpty())
        return;
    // The style's text area, narrowed by two pixels at each side so the text does not touch the
    // cell's edges.
    const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(2, 0, -2, 0);
    const QFontMetrics metrics(cell.font);
    const QRect line = drawingRect(textArea, metrics.height());
    painter->save();
    painter->setFont(cell.font);
    // A name follows the list's direction, whatever its first letter is: a
    // Hebrew name keeps its extension at its end.
    painter->setLayoutDirection(cell.direction);
    painter->setPen(cell.palette.color(QPalette::Text));
    // A colour from the model's foreground role, when there is one, overrides the palette's text
    // colour.
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QColor>())
        painter->setPen(foreground.value<QColor>());
    // Only the horizontal part of the alignment is kept; drawingRect has already placed the line
    // vertically, so the text is drawn from the top of that strip.
    const Qt::Alignment horizontal = cell.displayAlignment & Qt::AlignHorizontal_Mask;
    painter->drawText(line, int(horizontal | Qt::AlignTop) | Qt::TextSingleLine,
                      metrics.elidedText(text, Qt::ElideMiddle, line.width()));
    painter->restore();
}
