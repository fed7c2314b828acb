#include "reports/QVReportText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

QFont QVReportFont(QVReportFontWeight weight, qreal points)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points);
    switch (weight) {
    case QVReportFontWeight::Regular:
        font.setWeight(QFont::Normal);
        break;
    case QVReportFontWeight::Medium:
        font.setWeight(QFont::Medium);
        break;
    case QVReportFontWeight::Semibold:
        font.setWeight(QFont::DemiBold);
        break;
    case QVReportFontWeight::Bold:
        font.setWeight(QFont::Bold);
        break;
    }
    return font;
}

void QVDrawReportText(QPainter &painter, const QString &text, const QFont &font, const QColor &color,
                      Qt::Alignment alignment, QVReportTextFit fit, const QRectF &rect)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.setClipRect(rect, Qt::IntersectClip);
    QString shown = text;
    if (fit != QVReportTextFit::Clip) {
        const QFontMetricsF metrics(font, painter.device());
        shown = metrics.elidedText(text, fit == QVReportTextFit::Tail ? Qt::ElideRight : Qt::ElideMiddle,
                                   rect.width());
    }
    painter.drawText(rect, (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, shown);
    painter.restore();
}
