/*
 * Paints the Delete Queue's pop-up panel from its static geometry helpers and hands drops to
 * dropHandler_; it answers drags but keeps no drag state of its own.
 */
#include "cleanup/QVCollectorPanelView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QVCollectorPanelView::QVCollectorPanelView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    // So the area outside the rounded body and the pointer stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF QVCollectorPanelView::bodyRect(const QSizeF &size)
{
    // A 100-tall panel has a body 91 tall; the max keeps a panel under 9 tall from getting a
    // negative height.
    return QRectF(0, 0, size.width(), std::max<qreal>(0, size.height() - pointerHeight));
}

QPolygonF QVCollectorPanelView::pointer(const QSizeF &size)
{
    const qreal body = bodyRect(size).height();
    // For a 100-tall panel the points are (0, 79), (0, 100) and (22, 91).
    return QPolygonF({QPointF(0, body - 12), QPointF(0, size.height()), QPointF(22, body)});
}

QColor QVCollectorPanelView::fillColor()
{
    return QColor::fromRgbF(0.16f, 0.2f, 0.24f);
}

void QVCollectorPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    const QRectF body = bodyRect(size());
    // Skipped for a panel 9 tall or less; the pointer is still drawn.
    if (body.height() > 0) {
        QPainterPath path;
        path.addRoundedRect(body, 4, 4);
        painter.drawPath(path);
    }
    painter.drawPolygon(pointer(size()));
}

void QVCollectorPanelView::dragEnterEvent(QDragEnterEvent *event)
{
    QVCollectorAnswerDrag(event);
}

void QVCollectorPanelView::dragMoveEvent(QDragMoveEvent *event)
{
    QVCollectorAnswerDrag(event);
}

void QVCollectorPanelView::dropEvent(QDropEvent *event)
{
    QVCollectorAnswerDrop(event, dropHandler_);
}
