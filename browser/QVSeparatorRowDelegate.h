#pragma once
// Draws the separator rows of a list as a thin rule across the cell and
// leaves every other cell to the delegate it wraps.

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QVSeparatorRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double lineAlpha = 0.32;

    // `inner` is not owned; `isSeparator` tells a separator row.
    QVSeparatorRowDelegate(QAbstractItemDelegate *inner, std::function<bool(int row)> isSeparator,
                           QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QPointer<QAbstractItemDelegate> inner_;
    std::function<bool(int)> isSeparator_;
};
