/*
 * Paints the breadcrumb gap as a fixed 46 by 24 widget. A horizontal band goes from transparent
 * background at both edges to nearly opaque background between 35% and 65% of its width. A centred
 * ellipsis in the secondary text colour sits on the band.
 */
#include "browser/QVFadedBreadcrumbGap.h"

#include "appearance/QVColors.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

QColor backgroundAt(float alpha)
{
    QColor color = QVBackgroundColor();
    color.setAlphaF(alpha);
    return color;
}

} // namespace

QVFadedBreadcrumbGap::QVFadedBreadcrumbGap(QWidget *parent) : QWidget(parent)
{
    QFont font = this->font();
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    setFont(font);
    // Fixed both ways, so the bar never stretches or shrinks the gap away from its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QVFadedBreadcrumbGap::sizeHint() const
{
    return QSize(46, 24);
}

void QVFadedBreadcrumbGap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    QLinearGradient band(bounds.topLeft(), bounds.topRight());
    band.setColorAt(0, backgroundAt(0));
    band.setColorAt(0.35, backgroundAt(0.96f));
    band.setColorAt(0.65, backgroundAt(0.96f));
    band.setColorAt(1, backgroundAt(0));
    painter.fillRect(bounds, band);
    painter.setPen(QVSecondaryTextColor());
    painter.drawText(bounds, Qt::AlignCenter, QStringLiteral("\u2026"));
}
