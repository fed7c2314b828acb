#pragma once
// How a row of the Delete Queue's table looks: no selection is ever drawn
// (a selected row looks like any other), and the row under the pointer
// gets a soft rounded fill.

#include <QColor>
#include <QRectF>

class QPainter;

class QVCollectorRowView {
public:
    // Paints the hover fill of the row whose full rectangle is `rowBounds`.
    static void drawHoverFill(QPainter &painter, const QRectF &rowBounds);
    // The filled rectangle: the row inset by 1 on every side.
    static QRectF hoverRect(const QRectF &rowBounds) { return rowBounds.adjusted(1, 1, -1, -1); }
    // White 0.72 at alpha 0.2.
    static QColor hoverColor();
    static constexpr qreal cornerRadius = 3.0;
};
