#pragma once
// The cells of the tool and report tables: one line of text (control
// characters shown as visible symbols), cut in the
// middle when it does not fit (a path keeps its start and its name), 4
// pixels in from each edge of the cell and centred in its height. Font,
// colour, alignment and tooltip come from the model (Qt::FontRole,
// Qt::ForegroundRole, Qt::TextAlignmentRole's horizontal part,
// Qt::ToolTipRole). Cells draw as unselected: the table's row view paints
// the selection beneath them.
//
// Rows are painted, never made of widgets, so a list of any length costs
// only the rows on screen. A column's cells share one cell view.

#include "widgets/QVUnselectedLookDelegate.h"

class QAbstractItemView;

class QVTableCellView : public QVUnselectedLookDelegate {
    Q_OBJECT
public:
    // Space between a cell's edges and its text.
    static constexpr int textInset = 4;

    using QVUnselectedLookDelegate::QVUnselectedLookDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The rectangle the text of a cell at `cellRect` is drawn in.
    static QRect textRect(const QRect &cellRect);

protected:
    // Room kept before the text of the cell at `index`, for something a
    // subclass draws there. None here.
    virtual int leadingRoom(const QModelIndex &) const { return 0; }
};

// The cell view of `table`'s `column`: the one it has already when there is
// one, else a new one installed for that column.
QVTableCellView *QVMakeTableCellView(QAbstractItemView *table, int column);
