#pragma once
// The text cells of the Delete Queue's table: one line, shortened in the
// middle, centred vertically in the row however tall the row is, and never
// drawn as selected.

#include "widgets/QVUnselectedLookDelegate.h"

#include <QRect>

class QVCollectorTextFieldCell : public QVUnselectedLookDelegate {
    Q_OBJECT
public:
    using QVUnselectedLookDelegate::QVUnselectedLookDelegate;

    // Where a line of `naturalHeight` goes in `bounds`: as tall as it is
    // (at most the bounds' height), its top moved down by half the room
    // left, rounded down.
    static QRect drawingRect(const QRect &bounds, int naturalHeight);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
