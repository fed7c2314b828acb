/*
 * Builds each cell's style options through the base delegate, then clears the selected flag.
 */
#include "widgets/QVUnselectedLookDelegate.h"

void QVUnselectedLookDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Clearing only this bit keeps every other state flag the base call produced.
    option->state &= ~QStyle::State_Selected;
}
