/*
 * A widget that paints only an antialiased rounded rectangle filled with fill_. The fill is the
 * panel colour until setFillColor changes it and repaints.
 */
#include "reports/QVReportCard.h"

#include "appearance/QVColors.h"

#include <QPainter>

QVReportCard::QVReportCard(qreal cornerRadius, QWidget *parent)
    : QWidget(parent), cornerRadius_(cornerRadius), fill_(QVPanelBackgroundColor())
{
}

void QVReportCard::setFillColor(const QColor &color)
{
    fill_ = color;
    update();
}

void QVReportCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
}

QColor QVReportBoxFillColor()
{
    QColor fill = QVPanelBackgroundColor();
    // The box is partly transparent, so what lies behind shows through.
    fill.setAlphaF(0.72f);
    return fill;
}
