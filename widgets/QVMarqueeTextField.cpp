/*
 * A widget that draws one line of marker and name through QVMarqueeText and scrolls the name after
 * a mouse press. startMarquee measures the overflow against the contents rectangle and starts a
 * timer. Each tick derives the offset from the elapsed time and repaints. Setting a new text, or
 * hiding the label, calls stopMarquee, which halts the timer and zeroes both offsets. paintEvent
 * treats the label as scrolling only while the timer runs and there is overflow.
 */
#include "widgets/QVMarqueeTextField.h"

#include "appearance/QVColors.h"
#include "platform/gui/QVReduceMotion.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

QVMarqueeTextField::QVMarqueeTextField(QWidget *parent)
    : QWidget(parent), prefixColor_(QVPrimaryTextColor()), textColor_(QVPrimaryTextColor())
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(QVMarqueeText::frameIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &QVMarqueeTextField::tick);
    // The height is fixed at sizeHint's; the width takes whatever room the layout gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QVMarqueeTextField::setText(const QString &text)
{
    // The same text returns early, so a running scroll is not interrupted.
    if (text == text_)
        return;
    text_ = text;
    // Screen readers get the full text, prefix included, never the elided form.
    setAccessibleName(text);
    // A new text has a different overflow, so the scroll restarts from nothing; sizeHint depends
    // on the text, hence updateGeometry.
    stopMarquee(false);
    updateGeometry();
}

void QVMarqueeTextField::setPrefixColor(const QColor &color)
{
    prefixColor_ = color;
    update();
}

void QVMarqueeTextField::setTextColor(const QColor &color)
{
    textColor_ = color;
    update();
}

void QVMarqueeTextField::setInSelectedRow(bool selected)
{
    inSelectedRow_ = selected;
    update();
}

QRectF QVMarqueeTextField::marqueeTextRect() const
{
    return QRectF(contentsRect());
}

void QVMarqueeTextField::startMarquee()
{
    // Restarting resets the clock, so every start begins with the name at rest at its start.
    timer_.stop();
    marqueeMaximumOffset_ = QVMarqueeText::maximumOffset(text_, font(), marqueeTextRect());
    marqueeOffset_ = 0;
    startTime_.start();
    // Without overflow, or with reduced motion, the timer stays stopped and paintEvent draws the
    // name elided.
    if (marqueeMaximumOffset_ > 0 && !QVReduceMotion())
        timer_.start();
    update();
}

void QVMarqueeTextField::stopMarquee(bool)
{
    timer_.stop();
    marqueeOffset_ = 0;
    marqueeMaximumOffset_ = 0;
    update();
}

void QVMarqueeTextField::tick()
{
    marqueeOffset_ = QVMarqueeText::offsetAt(marqueeMaximumOffset_, startTime_.nsecsElapsed() / 1e9);
    update();
}

QSize QVMarqueeTextField::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    // The whole text, prefix included, is measured in one pass and rounded up, then the margins
    // are added on each side.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text_))) + margins.left() + margins.right(),
                 int(std::ceil(metrics.height())) + margins.top() + margins.bottom());
}

void QVMarqueeTextField::paintEvent(QPaintEvent *)
{
    // An empty text paints nothing at all.
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    const bool scrolling = timer_.isActive() && marqueeMaximumOffset_ > 0;
    const QVMarqueeText::Style style{font(), prefixColor_, textColor_, QVMarqueeText::fadeColor(inSelectedRow_)};
    QVMarqueeText::draw(painter, QRectF(rect()), marqueeTextRect(), text_, style, scrolling, marqueeOffset_,
                        marqueeMaximumOffset_);
}

void QVMarqueeTextField::mousePressEvent(QMouseEvent *event)
{
    // Every press restarts the cycle, even while it is already running.
    startMarquee();
    QWidget::mousePressEvent(event);
}

// A label that leaves the screen stops scrolling.
void QVMarqueeTextField::hideEvent(QHideEvent *event)
{
    stopMarquee(false);
    QWidget::hideEvent(event);
}
