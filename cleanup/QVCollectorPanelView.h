#pragma once
// The Delete Queue's pop-up panel above its bar: a dark rounded body with a
// pointer at its bottom-left corner reaching down towards the badge. It
// holds the queue's table. Items dropped on it join the queue, as on the
// bar.

#include "cleanup/QVCollectorURLsFromPasteboard.h"

#include <QWidget>

class QVCollectorPanelView : public QWidget {
    Q_OBJECT
public:
    explicit QVCollectorPanelView(QWidget *parent = nullptr);

    const QVCollectorDropHandler &dropHandler() const { return dropHandler_; }
    void setDropHandler(QVCollectorDropHandler handler) { dropHandler_ = std::move(handler); }

    // The body (without the pointer) for a panel of `size`: the pointer
    // takes the bottom 9; a panel 9 tall or less has no body.
    static QRectF bodyRect(const QSizeF &size);
    // The pointer: from 12 up the body's left edge to the panel's bottom
    // left, and back to the body's bottom 22 from the left.
    static QPolygonF pointer(const QSizeF &size);
    static QColor fillColor();
    static constexpr int pointerHeight = 9;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QVCollectorDropHandler dropHandler_;
};
