#pragma once
// The cell delegate of tables whose row view paints the selection: cells
// draw as if unselected, so the rounded row selection shows through and
// every cell keeps its own text colour.

#include <QStyledItemDelegate>

class QVUnselectedLookDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
