#pragma once
// The Delete Queue's round badge at the left of its bar. With items queued
// it shows the amount (the number of a formatted byte count, its unit
// stands beside it) in a disc with a ring; an empty queue shows three
// rings, and a chevron when a click opens the queue's panel. A press runs
// the click handler (Space and the accessibility press do the same).
//
// It takes drops like the bar does. While a drag that could fill the queue
// is under way it glows blue, pulsing; while the drag is over it the glow
// is stronger and steady.

#include "cleanup/QVCollectorURLsFromPasteboard.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

class QGraphicsDropShadowEffect;

class QVCollectorIconView : public QAbstractButton {
    Q_OBJECT
public:
    explicit QVCollectorIconView(QWidget *parent = nullptr);

    const std::function<void()> &clickHandler() const { return clickHandler_; }
    void setClickHandler(std::function<void()> handler);
    const QVCollectorDropHandler &dropHandler() const { return dropHandler_; }
    void setDropHandler(QVCollectorDropHandler handler) { dropHandler_ = std::move(handler); }
    const QVCollectorDragStateHandler &dragStateHandler() const { return dragStateHandler_; }
    void setDragStateHandler(QVCollectorDragStateHandler handler) { dragStateHandler_ = std::move(handler); }

    // Drawing state; the owner asks for a redraw after changing these.
    bool collectorExpanded() const { return collectorExpanded_; }
    void setCollectorExpanded(bool expanded) { collectorExpanded_ = expanded; }
    bool hasCollectedItems() const { return hasCollectedItems_; }
    void setHasCollectedItems(bool has) { hasCollectedItems_ = has; }
    const QString &amountText() const { return amountText_; }
    void setAmountText(const QString &text) { amountText_ = text; }

    // Drag state: each setter refreshes the glow, changed or not.
    bool dragAvailable() const { return dragAvailable_; }
    void setDragAvailable(bool available);
    bool dropTarget() const { return dropTarget_; }
    void setDropTarget(bool target);

    // The glow as it is now: its blur radius and opacity (0 without glow),
    // and whether it pulses.
    qreal glowRadius() const;
    qreal glowOpacity() const { return glowOpacity_; }
    bool isPulsing() const { return pulse_.state() == QAbstractAnimation::Running; }

    static constexpr int pulseMilliseconds = 720;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refreshDragAppearance();
    void setGlowOpacity(qreal opacity);
    void endDragOver();
    void drawAmount(QPainter &painter, const QPointF &centre) const;
    void drawRings(QPainter &painter, const QPointF &centre) const;

    std::function<void()> clickHandler_;
    QVCollectorDropHandler dropHandler_;
    QVCollectorDragStateHandler dragStateHandler_;
    bool collectorExpanded_ = false;
    bool hasCollectedItems_ = false;
    QString amountText_;
    bool dragAvailable_ = false;
    bool dropTarget_ = false;
    qreal glowOpacity_ = 0;
    QGraphicsDropShadowEffect *glow_;
    // Runs from 0 to 1 and back, endlessly, while the glow pulses.
    QVariantAnimation pulse_;
};
