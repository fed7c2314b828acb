#pragma once
// How a row of the Delete Queue's table looks: no selection is ever drawn
// (a selected row looks like any other), and the row under the pointer
// gets a soft rounded fill. While the table has the keyboard focus its
// current row wears the scan lists' focus outline, across the whole row
// (the queue's table has no gutter column).

#include "widgets/QVScanRowView.h"

#include <QColor>
#include <QRectF>

class QPainter;

class QVCollectorRowView : public QVScanRowView {
public:
    void drawSelection(QPainter &painter, const QRectF &rowBounds, const QTableView &table) const override;

    // Paints the hover fill of the row whose full rectangle is `rowBounds`.
    static void drawHoverFill(QPainter &painter, const QRectF &rowBounds);
    // The filled rectangle: the row inset by 1 on every side.
    static QRectF hoverRect(const QRectF &rowBounds) { return rowBounds.adjusted(1, 1, -1, -1); }
    // White 0.72 at alpha 0.2.
    static QColor hoverColor();
    static constexpr qreal cornerRadius = 3.0;

protected:
    bool stopsAtGutter(const QTableView &table) const override;
};
