/*
 * Paints the widget as an antialiased rounded rectangle of its fill colour, and a new colour
 * schedules a repaint. QVCardBoxFillColor gives the translucent panel fill of smaller boxes.
 */
#include "appearance/QVCardView.h"

#include "appearance/QVColors.h"

#include <QPainter>
#include <QPainterPath>

QVCardView::QVCardView(QWidget *parent, qreal cornerRadius)
    : QWidget(parent), fill_(QVPanelBackgroundColor()), radius_(cornerRadius)
{
}

void QVCardView::setFillColor(const QColor &color)
{
    fill_ = color;
    update();
}

void QVCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(card, fill_);
}

QColor QVCardBoxFillColor()
{
    QColor fill = QVPanelBackgroundColor();
    // At 0.72 alpha, whatever lies behind the box shows through a little.
    fill.setAlphaF(0.72f);
    return fill;
}
