#pragma once
// The cells of the report tables: drawn as the tool tables' cells are (one
// line, cut in the middle), with a round bullet before the text where the
// model gives a colour (Qt::DecorationRole, a QColor), as in a chart's
// legend. The tables show their chosen row with the row view, or choose
// none: no frame marks one cell as current.

#include "widgets/QVTableCellView.h"

class QVReportCellView : public QVTableCellView {
    Q_OBJECT
public:
    using QVTableCellView::QVTableCellView;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int bulletDiameter = 8;

protected:
    // The bullet and the space after it.
    int leadingRoom(const QModelIndex &index) const override;
};
