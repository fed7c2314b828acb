#pragma once
// The Delete Queue's bar along the bottom of the browser and its drop
// area: items dropped anywhere on it (its status text and buttons included)
// go to the queue, never to the browser's "scan this folder" drop. While a
// drag that could fill the queue is under way the bar takes a blue tint,
// and a deeper one while the drag is over it; each change of tint fades in
// 0.18 s from the colour on screen.

#include "cleanup/QVCollectorURLsFromPasteboard.h"

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QVCollectorDropView : public QWidget {
    Q_OBJECT
public:
    explicit QVCollectorDropView(QWidget *parent = nullptr);

    const QVCollectorDropHandler &dropHandler() const { return dropHandler_; }
    void setDropHandler(QVCollectorDropHandler handler) { dropHandler_ = std::move(handler); }
    const QVCollectorDragStateHandler &dragStateHandler() const { return dragStateHandler_; }
    void setDragStateHandler(QVCollectorDragStateHandler handler) { dragStateHandler_ = std::move(handler); }

    // A drag is over the bar. A change tells the drag-state handler and
    // tints the bar; setting the value it has does nothing.
    bool dragActive() const { return dragActive_; }
    void setDragActive(bool active);
    // A drag whose items could be collected is under way (the owner says
    // so). A change tints the bar; setting the value it has does nothing.
    bool dragAvailable() const { return dragAvailable_; }
    void setDragAvailable(bool available);

    // The widget whose background shows the tint; the bar itself when none.
    QWidget *footerTintView() const { return footerTintView_; }
    void setFooterTintView(QWidget *view);

    // The tint on screen now, and the one it is heading for.
    QColor tintColor() const { return shownTint_; }
    QColor targetTint() const;
    bool isTintAnimating() const { return tintAnimation_.state() == QAbstractAnimation::Running; }

    static QColor idleTint();
    static QColor availableTint();
    static QColor activeTint();
    static constexpr int tintMilliseconds = 180;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshDragTint();
    void showTint(const QColor &color);

    QVCollectorDropHandler dropHandler_;
    QVCollectorDragStateHandler dragStateHandler_;
    bool dragActive_ = false;
    bool dragAvailable_ = false;
    QPointer<QWidget> footerTintView_;
    QColor shownTint_;
    QVariantAnimation tintAnimation_;
};
