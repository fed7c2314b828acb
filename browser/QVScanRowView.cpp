#include "browser/QVScanRowView.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>

#include <algorithm>

namespace {

constexpr qreal horizontalInset = 2.0;
constexpr qreal verticalInset = 1.5;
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

} // namespace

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
    if (table.selectionMode() == QAbstractItemView::NoSelection)
        return;
    const int lastColumn = lastVisibleColumn(table);
    const qreal lastColumnLeft = lastColumn < 0 ? rowBounds.right() : table.columnViewportPosition(lastColumn);
    const QRectF rect = selectionRect(rowBounds, stopsAtGutter(table) ? visibleColumnCount(table) : 1, lastColumnLeft);
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, selectionColor());
    painter.restore();
}

bool QVScanRowView::stopsAtGutter(const QTableView &table) const
{
    return visibleColumnCount(table) >= 3;
}
