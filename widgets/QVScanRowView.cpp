/*
 * Computes and paints the rounded selection fill and the focus outline of a table row.
 * selectionRect insets the row and, when the table stops at a gutter, cuts the right edge near the
 * left of the last visible column. focusRect grows that rectangle so that the stroked pen still
 * fits inside the row. drawSelection and drawFocus both take their column count from shapeColumns,
 * which a subclass steers through stopsAtGutter, so the fill and the ring share one shape.
 */
#include "widgets/QVScanRowView.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>

#include <algorithm>

namespace {

constexpr qreal horizontalInset = 2.0;
constexpr qreal verticalInset = 1.5;
constexpr qreal gutterReach = 18.0;
constexpr qreal focusPenWidth = 1.5;
// How far the focus outline's centre line lies outside the selection: the
// pen's outer edge then meets the row's edges.
constexpr qreal focusOutsetX = horizontalInset - focusPenWidth / 2;
constexpr qreal focusOutsetY = verticalInset - focusPenWidth / 2;

// The last column that is shown, or -1.
int lastVisibleColumn(const QTableView &table)
{
    const QHeaderView *header = table.horizontalHeader();
    // Walks visual positions from the right, so columns moved by the user count where they are
    // shown. It returns the logical index, which columnViewportPosition expects.
    for (int visual = header->count() - 1; visual >= 0; --visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    // Reached when every column is hidden or there are none.
    return -1;
}

int visibleColumnCount(const QTableView &table)
{
    const QHeaderView *header = table.horizontalHeader();
    return header->count() - header->hiddenSectionCount();
}

qreal lastColumnLeft(const QRectF &rowBounds, const QTableView &table)
{
    const int lastColumn = lastVisibleColumn(table);
    // With no visible column the row's right edge is used, so nothing is cut.
    return lastColumn < 0 ? rowBounds.right() : table.columnViewportPosition(lastColumn);
}

QPainterPath roundedPath(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    // An empty path is the signal on which both draw functions skip painting.
    if (rect.width() > 0 && rect.height() > 0)
        path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

QRectF QVScanRowView::focusRect(const QRectF &rowBounds, int columnCount, qreal lastColumnLeft)
{
    const QRectF selection = selectionRect(rowBounds, columnCount, lastColumnLeft);
    if (selection.width() <= 0)
        return {};
    // Example: a selection from x 2 to 318 and y 1.5 to 22.5 becomes x 0.75 to 319.25 and y 0.75
    // to 23.25.
    return selection.adjusted(-focusOutsetX, -focusOutsetY, focusOutsetX, focusOutsetY);
}

QRectF QVScanRowView::selectionRect(const QRectF &rowBounds, int columnCount, qreal lastColumnLeft)
{
    QRectF rect = rowBounds.adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    // Example: a row spanning x 0 to 400 with its last column at 300 is inset to 2 to 398, then
    // cut to min(398, 318) = 318. A last column left of the inset start clamps the width to 0,
    // which leaves the focus rectangle empty.
    if (columnCount >= 3) {
        const qreal right = std::min(rect.right(), lastColumnLeft + gutterReach);
        rect.setWidth(std::max<qreal>(0.0, right - rect.left()));
    }
    return rect;
}

QColor QVScanRowView::selectionColor()
{
    return QColor::fromRgbF(0.12f, 0.42f, 0.82f, 0.52f);
}

void QVScanRowView::drawSelection(QPainter &painter, const QRectF &rowBounds, const QTableView &table) const
{
    // Only the fill checks the selection mode; the focus ring is still drawn in such tables.
    if (table.selectionMode() == QAbstractItemView::NoSelection)
        return;
    const QPainterPath path =
        roundedPath(selectionRect(rowBounds, shapeColumns(table), lastColumnLeft(rowBounds, table)), cornerRadius);
    if (path.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, selectionColor());
    painter.restore();
}

void QVScanRowView::drawFocus(QPainter &painter, const QRectF &rowBounds, const QTableView &table) const
{
    // Around the selection rather than on it: the cells' text begins a few
    // pixels in from the row's edges and the ring stays clear of it.
    const QPainterPath path = roundedPath(focusRect(rowBounds, shapeColumns(table), lastColumnLeft(rowBounds, table)),
                                          cornerRadius + focusOutsetX);
    // The ring's radius grows by the same 1.25 as its rectangle, so its corners follow the fill's.
    if (path.isEmpty())
        return;
    QColor color = selectionColor();
    // The ring uses the selection's hue made opaque, then lightened to 130%.
    color.setAlphaF(1.0f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(path, QPen(color.lighter(130), focusPenWidth));
    painter.restore();
}

bool QVScanRowView::stopsAtGutter(const QTableView &table) const
{
    return visibleColumnCount(table) >= 3;
}

int QVScanRowView::shapeColumns(const QTableView &table) const
{
    // Below 3 columns this returns 1, which selectionRect treats as a row without a gutter.
    return stopsAtGutter(table) ? visibleColumnCount(table) : 1;
}
