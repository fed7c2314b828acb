/*
 * Paints the rows the `isSeparator` callback picks as a thin rule drawn by
 * QVCloneLegendSeparatorView. Every other row, and the sizing of all rows, goes to the wrapped
 * delegate, or to the stock styled delegate when there is none.
 */
#include "browser/QVSeparatorRowDelegate.h"

#include "browser/QVCloneLegendSeparatorView.h"

#include <QPainter>

QVSeparatorRowDelegate::QVSeparatorRowDelegate(QAbstractItemDelegate *inner, std::function<bool(int row)> isSeparator,
                                               QObject *parent)
    : QStyledItemDelegate(parent), inner_(inner), isSeparator_(std::move(isSeparator))
{
}

void QVSeparatorRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    if (isSeparator_ && isSeparator_(index.row())) {
        // Save and restore keep the separator drawing's painter changes out of later cells.
        painter->save();
        QVCloneLegendSeparatorView::draw(*painter, QRectF(option.rect), lineAlpha);
        painter->restore();
        return;
    }
    // `inner_` is a QPointer, so a destroyed wrapped delegate falls back to the base painting.
    if (inner_)
        inner_->paint(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

QSize QVSeparatorRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Separator rows are not resized: they keep the wrapped delegate's height.
    return inner_ ? inner_->sizeHint(option, index) : QStyledItemDelegate::sizeHint(option, index);
}
