#pragma once
// The row painter of the scan lists: a selected row is drawn as a rounded,
// translucent blue rectangle instead of the style's flat highlight.
//
// A QVKeyTableView given a row view paints every selected visible row with
// it beneath the cells, and outlines the current row while it has the
// keyboard focus, just around the selection's shape. In a table of 3 or
// more columns the last column is an empty gutter beside the scroll bar, so
// the selection stops 18 pixels into it.

#include <QColor>
#include <QRectF>

class QPainter;
class QTableView;

class QVScanRowView {
public:
    virtual ~QVScanRowView() = default;

    // Paints the selection of the row whose full rectangle (viewport
    // coordinates) is `rowBounds` in `table`. Nothing when the table does
    // not select at all.
    virtual void drawSelection(QPainter &painter, const QRectF &rowBounds, const QTableView &table) const;
    // Outlines the current row of a table that has the keyboard focus, in
    // the selection's shape, so that the keys' place shows on any row.
    virtual void drawFocus(QPainter &painter, const QRectF &rowBounds, const QTableView &table) const;

    // The rectangle filled for a selected row: `rowBounds` inset by 2 left
    // and right and 1.5 top and bottom; with 3 or more columns its right
    // edge is at most 18 right of `lastColumnLeft`.
    static QRectF selectionRect(const QRectF &rowBounds, int columnCount, qreal lastColumnLeft);
    // The centre line of the focus outline: the selection's rectangle grown
    // by 1.25 left and right and 0.75 top and bottom, so that the 1.5-pixel
    // pen's outer edge lies on the row's edges and the ring stays within 2
    // pixels of them, clear of cell text inset further. Empty when the
    // selection has no width.
    static QRectF focusRect(const QRectF &rowBounds, int columnCount, qreal lastColumnLeft);
    // sRGB 0.12, 0.42, 0.82 at alpha 0.52.
    static QColor selectionColor();
    static constexpr qreal cornerRadius = 5.0;

protected:
    // Whether the table's last column is the list's empty gutter, where the
    // selection stops (tables of 3 or more columns).
    virtual bool stopsAtGutter(const QTableView &table) const;

private:
    // The column count the selection's shape is computed for.
    int shapeColumns(const QTableView &table) const;
};
