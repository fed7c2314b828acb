#pragma once
// The name cells of a list drawn as scrolling name labels, without a widget
// per cell. The item's display text is the marker, two spaces and the
// name; the marker takes the colour of PrefixColorRole, the name that of
// Qt::ForegroundRole. A name too long for its cell ends in an ellipsis in
// its middle, and one cell at a time (the browser picks the row under the
// pointer) scrolls it whole.

#include "widgets/QVMarqueeText.h"

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

class QAbstractItemView;

class QVMarqueeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int PrefixColorRole = Qt::UserRole + 0x51;
    // Space between the cell's edges and its text.
    static constexpr int textInset = 2;

    // Scrolls cells of `view`, which it repaints while a name moves.
    explicit QVMarqueeDelegate(QAbstractItemView *view);

    // Starts scrolling the cell at `index` when its name is cut off (and the
    // desktop does not ask to reduce motion); any other cell stops.
    void startMarquee(const QModelIndex &index);
    void stopMarquee();

    QModelIndex marqueeIndex() const { return index_; }
    bool isMarqueeRunning() const { return timer_.isActive(); }
    double marqueeOffset() const { return offset_; }
    double marqueeMaximumOffset() const { return maximumOffset_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text area of a cell whose rectangle is `cellRect`.
    static QRectF textRect(const QRect &cellRect);

private:
    QFont fontFor(const QModelIndex &index) const;
    void tick();
    void repaintMarqueeCell();

    QPointer<QAbstractItemView> view_;
    QPersistentModelIndex index_;
    QTimer timer_;
    QElapsedTimer startTime_;
    double offset_ = 0;
    double maximumOffset_ = 0;
};
