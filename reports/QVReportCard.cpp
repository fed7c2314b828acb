#include "reports/QVReportCard.h"

#include "appearance/QVColors.h"

#include <QPainter>

QVReportCard::QVReportCard(qreal cornerRadius, QWidget *parent) : QWidget(parent), cornerRadius_(cornerRadius)
{
}

void QVReportCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QVPanelBackgroundColor());
    painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
}
