/*
 * Paints the rule through static helpers that list rows can call without a widget; the widget
 * itself stores only its alpha and repaints when that changes.
 */
#include "browser/QVCloneLegendSeparatorView.h"

#include "appearance/QVColors.h"

#include <QPainter>

#include <cmath>

QVCloneLegendSeparatorView::QVCloneLegendSeparatorView(QWidget *parent) : QWidget(parent) {}

void QVCloneLegendSeparatorView::setLineAlpha(double alpha)
{
    lineAlpha_ = alpha;
    update();
}

QRectF QVCloneLegendSeparatorView::ruleRect(const QRectF &bounds)
{
    // Flooring keeps the 1-pixel rule on a whole pixel row: bounds from 0 to 9 have a centre of
    // 4.5, so the rule sits at y 4.
    return QRectF(bounds.x(), std::floor(bounds.center().y()), bounds.width(), 1);
}

QColor QVCloneLegendSeparatorView::ruleColor(double lineAlpha)
{
    QColor color = QVSeparatorColor();
    color.setAlphaF(float(lineAlpha > 0 ? lineAlpha : 0.55));
    return color;
}

void QVCloneLegendSeparatorView::draw(QPainter &painter, const QRectF &bounds, double lineAlpha)
{
    painter.fillRect(ruleRect(bounds), ruleColor(lineAlpha));
}

void QVCloneLegendSeparatorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    draw(painter, QRectF(rect()), lineAlpha_);
}
