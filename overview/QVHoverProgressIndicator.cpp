/*
 * Draws a disk's capacity gauge in three layers: a dark rounded track, then the filled share in
 * the fill colour, then, while animating, slanted stripes clipped to the fill. Each setter stores
 * its value and schedules a repaint. startStripeAnimation creates a timer that advances the stripe
 * phase every 33 ms, and stopStripeAnimation deletes it. Pointer entry, pointer exit and presses
 * go to the owner's callbacks.
 */
#include "overview/QVHoverProgressIndicator.h"

#include "appearance/QVColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

QVHoverProgressIndicator::QVHoverProgressIndicator(QWidget *parent) : QWidget(parent), fillColor_(QVSystemBlueColor())
{
    setAttribute(Qt::WA_Hover);
    // Keeps the widget at least as tall as the 5-point bar.
    setMinimumHeight(int(barHeight));
}

QVHoverProgressIndicator::~QVHoverProgressIndicator() = default;

void QVHoverProgressIndicator::setIndeterminate(bool on)
{
    indeterminate_ = on;
    update();
}

void QVHoverProgressIndicator::setMinValue(double value)
{
    minValue_ = value;
    update();
}

void QVHoverProgressIndicator::setMaxValue(double value)
{
    maxValue_ = value;
    update();
}

void QVHoverProgressIndicator::setDoubleValue(double value)
{
    value_ = value;
    update();
}

double QVHoverProgressIndicator::fraction() const
{
    const double span = maxValue_ - minValue_;
    // A zero, negative or NaN span fails the test and gives 0.
    if (!(span > 0))
        return 0;
    const double share = (value_ - minValue_) / span;
    // A NaN share also gives 0. Example: min 0, max 100, value 150 gives 1.5, which is clamped to
    // 1.
    return std::isnan(share) ? 0 : std::clamp(share, 0.0, 1.0);
}

void QVHoverProgressIndicator::setFillColor(const QColor &color)
{
    fillColor_ = color.isValid() ? color : QVSystemBlueColor();
    update();
}

bool QVHoverProgressIndicator::isStripeTimerRunning() const
{
    return stripeTimer_ != nullptr;
}

void QVHoverProgressIndicator::startStripeAnimation()
{
    // A second start while the timer runs keeps the existing timer and phase.
    if (stripeTimer_)
        return;
    showsAnimatedStripes_ = true;
    stripePhase_ = 0;
    // Owned by the gauge: a discarded row stops animating with it.
    stripeTimer_ = new QTimer(this);
    stripeTimer_->setInterval(stripeIntervalMilliseconds);
    connect(stripeTimer_, &QTimer::timeout, this, &QVHoverProgressIndicator::advanceStripePhase);
    stripeTimer_->start();
    update();
}

void QVHoverProgressIndicator::stopStripeAnimation()
{
    // Deleting a null pointer does nothing, so stopping when not started is harmless.
    delete stripeTimer_;
    stripeTimer_ = nullptr;
    showsAnimatedStripes_ = false;
    stripePhase_ = 0;
    update();
}

void QVHoverProgressIndicator::advanceStripePhase()
{
    // Example: a phase of 11.9 plus 0.85 gives 12.75, which wraps to 0.75.
    stripePhase_ = std::fmod(stripePhase_ + stripeStep, stripePhaseWrap);
    update();
}

QRectF QVHoverProgressIndicator::barRect(const QRectF &bounds)
{
    // Example: a height of 20 gives an inset of 7.5 and a bar 5 tall. A height of 3 gives an inset
    // of 0, so the bar is the full height.
    const double inset = std::max((bounds.height() - barHeight) * 0.5, 0.0);
    return bounds.adjusted(0, inset, 0, -inset);
}

void QVHoverProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect(QRectF(rect()));
    QPainterPath track;
    track.addRoundedRect(bar, 2.5, 2.5);
    painter.fillPath(track, QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.72f));
    const double share = fraction();
    // With nothing filled, only the track is drawn, even while stripes are animating.
    if (!(share > 0))
        return;
    const QRectF filled(bar.left(), bar.top(), bar.width() * share, bar.height());
    QPainterPath fill;
    fill.addRoundedRect(filled, 2.5, 2.5);
    painter.fillPath(fill, fillColor_);
    if (!showsAnimatedStripes_)
        return;
    painter.save();
    painter.setClipPath(fill);
    const QColor stripe = QColor::fromRgbF(0.58f, 0.78f, 1.0f, 0.72f);
    // Stripes start one 8-point spacing left of the bar, so that stripes shifted right by the
    // phase still cover the left edge. They run one spacing past the fill, and the clip trims
    // them. Each stripe is a parallelogram 3 wide, leaning 4 to the right.
    for (double s = bar.left() - 8 + stripePhase_; s < bar.left() + filled.width() + 8; s += 8) {
        const QPointF corners[4] = {{s, bar.top()}, {s + 3, bar.top()}, {s + 7, bar.bottom()}, {s + 4, bar.bottom()}};
        QPainterPath shape;
        shape.addPolygon(QPolygonF({corners[0], corners[1], corners[2], corners[3]}));
        shape.closeSubpath();
        painter.fillPath(shape, stripe);
    }
    painter.restore();
}

void QVHoverProgressIndicator::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // An enter is reported only while the window is active, but a leave is always reported. The
    // owner may therefore get a leave with no enter before it.
    if (hoverChanged && window()->isActiveWindow())
        hoverChanged(true);
}

void QVHoverProgressIndicator::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (hoverChanged)
        hoverChanged(false);
}

void QVHoverProgressIndicator::mousePressEvent(QMouseEvent *event)
{
    // With a handler set, the press is consumed. Without one, QWidget's default handling runs.
    if (clickHandler) {
        clickHandler();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
