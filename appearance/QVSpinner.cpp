/*
 * A 50 ms timer turns the arc 30 degrees a tick and repaints, a full turn every 600 ms. Starting
 * and stopping also show and hide the widget, and isAnimating follows the timer.
 */
#include "appearance/QVSpinner.h"

#include "appearance/QVColors.h"

#include <QPainter>
#include <QTimer>

QVSpinner::QVSpinner(QWidget *parent) : QWidget(parent), timer_(new QTimer(this))
{
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

bool QVSpinner::isAnimating() const
{
    return timer_->isActive();
}

void QVSpinner::startAnimation()
{
    timer_->start();
    show();
}

void QVSpinner::stopAnimation()
{
    timer_->stop();
    hide();
}

void QVSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QVSecondaryTextColor(), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt angles are in sixteenths of a degree. The negated start turns the arc clockwise, and the
    // 270° span leaves a quarter gap.
    painter.drawArc(circle, -angle_ * 16, 270 * 16);
}
