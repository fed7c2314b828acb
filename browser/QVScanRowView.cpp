/*
 * Paints the rounded selection fill and focus ring of a row in a scan list. drawSelection and
 * drawFocus build the same shape through rowShape. That shape insets the row and, when three or
 * more columns are visible, ends a fixed reach past the left edge of the last visible column; with
 * fewer columns it covers the whole row. The focus ring is drawn with an opaque, lighter version
 * of the translucent selection color.
 */
#include "browser/QVScanRowView.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>

#include <algorithm>

namespace {

// Gap in pixels between the row's edges and the shape.
constexpr qreal horizontalInset = 2.0;
constexpr qreal verticalInset = 1.5;
// How far past the left edge of the last visible column the shape reaches when it stops at the
// gutter.
constexpr qreal gutterReach = 18.0;

// The last column that is shown, or -1.
int lastVisibleColumn(const QTableView &table)
{
    const QHeaderView *header = table.horizontalHeader();
    for (int visual = header->count() - 1; visual >= 0; --visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

int visibleColumnCount(const QTableView &table)
{
    const QHeaderView *header = table.horizontalHeader();
    return header->count() - header->hiddenSectionCount();
}

// The rounded shape of a row's selection; empty when there is no room.
// `columnCount` counts the gutter: 1 spreads the shape over the whole row.
QPainterPath rowShape(const QRectF &rowBounds, const QTableView &table, int columnCount, qreal inset)
{
    // With no visible column, lastColumnLeft is the row's right edge, so the shape is not cut
    // short.
    const int lastColumn = lastVisibleColumn(table);
    const qreal lastColumnLeft = lastColumn < 0 ? rowBounds.right() : table.columnViewportPosition(lastColumn);
    const QRectF rect =
        QVScanRowView::selectionRect(rowBounds, columnCount, lastColumnLeft).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    // A rect with no width or height leaves the path empty, and both draw methods then draw
    // nothing.
    if (rect.width() > 0 && rect.height() > 0)
        path.addRoundedRect(rect, QVScanRowView::cornerRadius, QVScanRowView::cornerRadius);
    return path;
}

} // namespace

// Insets the row by 2 pixels on the sides and 1.5 pixels at top and bottom. With three or more
// columns it ends the rect at the last column's left edge plus 18 pixels, never past the inset
// right edge. For example, a row from 0 to 500 with lastColumnLeft 400 gives left 2 and right
// min(498, 418) = 418, a width of 416. The width is clamped at 0.
QRectF QVScanRowView::selectionRect(const QRectF &rowBounds, int columnCount, qreal lastColumnLeft)
{
    QRectF rect = rowBounds.adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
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
    // A table that allows no selection gets no fill, but drawFocus does not check this and can
    // still draw the ring.
    if (table.selectionMode() == QAbstractItemView::NoSelection)
        return;
    const QPainterPath path = rowShape(rowBounds, table, shapeColumns(table), 0);
    if (path.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, selectionColor());
    painter.restore();
}

void QVScanRowView::drawFocus(QPainter &painter, const QRectF &rowBounds, const QTableView &table) const
{
    constexpr qreal penWidth = 1.5;
    // Insetting by half the pen width keeps the whole stroke inside the selection shape.
    const QPainterPath path = rowShape(rowBounds, table, shapeColumns(table), penWidth / 2);
    if (path.isEmpty())
        return;
    QColor color = selectionColor();
    // The ring is fully opaque, and lighter(130) makes it brighter than the fill.
    color.setAlphaF(1.0f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(path, QPen(color.lighter(130), penWidth));
    painter.restore();
}

bool QVScanRowView::stopsAtGutter(const QTableView &table) const
{
    return visibleColumnCount(table) >= 3;
}

int QVScanRowView::shapeColumns(const QTableView &table) const
{
    // With fewer than three visible columns this returns 1, which makes rowShape cover the whole
    // row.
    return stopsAtGutter(table) ? visibleColumnCount(table) : 1;
}
