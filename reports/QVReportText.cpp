#include "reports/QVReportText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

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

namespace {

// `font` made smaller, as far as QVReportTextSmallestPoints, until `text`
// is no wider than `width` on `device`.
QFont shrunkToFit(const QFont &font, const QString &text, qreal width, QPaintDevice *device)
{
    QFont shrunk = font;
    qreal points = font.pointSizeF();
    // Widths grow nearly in proportion to the size: one guess, then steps
    // for what hinting adds.
    const qreal natural = QFontMetricsF(font, device).horizontalAdvance(text);
    if (natural <= width || points <= QVReportTextSmallestPoints)
        return shrunk;
    points = std::max(QVReportTextSmallestPoints, points * width / natural);
    for (;;) {
        shrunk.setPointSizeF(points);
        if (points <= QVReportTextSmallestPoints || QFontMetricsF(shrunk, device).horizontalAdvance(text) <= width)
            return shrunk;
        points = std::max(QVReportTextSmallestPoints, points - 0.25);
    }
}

} // namespace

void QVDrawReportText(QPainter &painter, const QString &text, const QFont &font, const QColor &color,
                      Qt::Alignment alignment, QVReportTextFit fit, const QRectF &rect)
{
    painter.save();
    const QFont used = fit == QVReportTextFit::Shrink ? shrunkToFit(font, text, rect.width(), painter.device()) : font;
    painter.setFont(used);
    painter.setPen(color);
    painter.setClipRect(rect, Qt::IntersectClip);
    QString shown = text;
    if (fit != QVReportTextFit::Clip) {
        const QFontMetricsF metrics(used, painter.device());
        shown = metrics.elidedText(text, fit == QVReportTextFit::Middle ? Qt::ElideMiddle : Qt::ElideRight,
                                   rect.width());
    }
    // A smaller line stays in the middle of the room a full one takes.
    const Qt::Alignment vertical = used.pointSizeF() < font.pointSizeF() ? Qt::AlignVCenter : Qt::AlignTop;
    painter.drawText(rect, (alignment & Qt::AlignHorizontal_Mask) | vertical | Qt::TextSingleLine, shown);
    painter.restore();
}
