#pragma once
// The cell of a table's tick column: a check box drawn in the middle of
// the cell in the report tables' colours (an outline in the secondary
// text colour, filled with the accent and ticked when on), which a click
// anywhere in the cell turns on or off. For a model column that answers
// Qt::CheckStateRole and takes it in setData.

#include <QStyledItemDelegate>

class QVCheckBoxCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int boxSide = 14;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The box in the middle of a cell.
    static QRectF boxRect(const QRect &cell);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
