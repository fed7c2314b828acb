/*
 * Draws the Delete Queue badge and drives its drag glow. A QGraphicsDropShadowEffect with zero
 * offset serves as the glow; refreshDragAppearance turns it off when neither dragAvailable_ nor
 * dropTarget_ is set, holds it steady at radius 14 while the badge is the drop target, and
 * otherwise starts a looping animation that swings its opacity between pulseLow and pulseHigh at
 * radius 9. paintEvent picks drawAmount or drawRings from hasCollectedItems_ and adds a focus
 * ring. Mouse presses run clickHandler_ directly, and drag enter and leave report to
 * dragStateHandler_.
 */
#include "cleanup/QVCollectorIconView.h"

#include "platform/gui/QVLabelStyle.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QColor rgb(double r, double g, double b, double alpha = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

// The oval of radius `radius` around `centre`.
QRectF circle(const QPointF &centre, qreal radius)
{
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

// Opacity bounds of the pulse: an eased value of 0 gives 0.28 and 1 gives 0.82.
constexpr qreal pulseLow = 0.28;
constexpr qreal pulseHigh = 0.82;

} // namespace

QVCollectorIconView::QVCollectorIconView(QWidget *parent) : QAbstractButton(parent), glow_(new QGraphicsDropShadowEffect(this))
{
    setAcceptDrops(true);
    // Focus comes only by Tab, so a mouse press does not take focus and draw the focus ring.
    setFocusPolicy(Qt::TabFocus);
    glow_->setOffset(0, 0);
    glow_->setEnabled(false);
    setGraphicsEffect(glow_);
    // One round trip, low to high and back, eased at both ends.
    pulse_.setStartValue(0.0);
    pulse_.setEndValue(1.0);
    pulse_.setDuration(2 * pulseMilliseconds);
    // A loop count of -1 repeats until stop() is called.
    pulse_.setLoopCount(-1);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal phase = value.toReal();
        // Folds the 0 to 1 run into a rise and fall; for example phase 0.25 and phase 0.75 both
        // give leg 0.5, eased 0.5 and opacity 0.55, and phase 0.5 gives the peak 0.82.
        const qreal leg = phase < 0.5 ? phase * 2 : 2 - phase * 2;
        const qreal eased = 0.5 - 0.5 * std::cos(leg * M_PI);
        setGlowOpacity(pulseLow + (pulseHigh - pulseLow) * eased);
    });
    // Space and the accessibility press arrive as a click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (clickHandler_) {
            // Copied before the call, so the handler survives if the call replaces clickHandler_.
            const auto handler = clickHandler_;
            handler();
        }
    });
}

void QVCollectorIconView::setClickHandler(std::function<void()> handler)
{
    clickHandler_ = std::move(handler);
    // Redraws because drawRings shows the chevron only while a click handler is set.
    update();
}

void QVCollectorIconView::setDragAvailable(bool available)
{
    dragAvailable_ = available;
    refreshDragAppearance();
}

void QVCollectorIconView::setDropTarget(bool target)
{
    dropTarget_ = target;
    refreshDragAppearance();
}

qreal QVCollectorIconView::glowRadius() const
{
    return glow_->isEnabled() ? glow_->blurRadius() : 0;
}

void QVCollectorIconView::refreshDragAppearance()
{
    if (!dragAvailable_ && !dropTarget_) {
        pulse_.stop();
        glow_->setEnabled(false);
        // Zeroed directly: the effect is off, so its colour need not follow.
        glowOpacity_ = 0;
        update();
        return;
    }
    glow_->setEnabled(true);
    // A larger blur while the drag is over the badge than while one is merely under way.
    glow_->setBlurRadius(dropTarget_ ? 14 : 9);
    if (dropTarget_) {
        pulse_.stop();
        setGlowOpacity(0.95);
    } else if (pulse_.state() != QAbstractAnimation::Running) {
        // Set before the pulse starts; the pulse's own values then take over.
        setGlowOpacity(0.62);
        pulse_.start();
    }
    update();
}

void QVCollectorIconView::setGlowOpacity(qreal opacity)
{
    glowOpacity_ = opacity;
    glow_->setColor(rgb(0.22, 0.68, 1.0, opacity));
}

void QVCollectorIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (hasCollectedItems_)
        drawAmount(painter, centre);
    else
        drawRings(painter, centre);
    if (hasFocus()) {
        // The keyboard focus: a light ring around the badge.
        painter.setPen(QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.85f), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Just outside the rings' outer radius of 24 and the amount ring's 23.5.
        painter.drawEllipse(circle(centre, 25.2));
    }
}

void QVCollectorIconView::drawAmount(QPainter &painter, const QPointF &centre) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(0.16, 0.22, 0.28));
    // A filled disc of radius 20 under a ring of radius 23.5.
    painter.drawEllipse(circle(centre, 20));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rgb(0.28, 0.56, 0.86), 2));
    painter.drawEllipse(circle(centre, 23.5));
    const QFont font = QVPixelFont(12, QFont::Medium);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.78f, 0.78f, 0.78f));
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(amountText_), metrics.height());
    // The text box is centred on the badge and floored to whole pixels.
    const QPointF topLeft(std::floor(centre.x() - size.width() / 2), std::floor(centre.y() - size.height() / 2));
    painter.drawText(QRectF(topLeft, size), Qt::AlignLeft | Qt::AlignTop, amountText_);
}

void QVCollectorIconView::drawRings(QPainter &painter, const QPointF &centre) const
{
    // The rings use the brighter colours whenever the glow would be on.
    const bool lit = dragAvailable_ || dropTarget_;
    const struct {
        qreal radius;
        qreal width;
        QColor lit;
        QColor resting;
    } rings[] = {
        {24, 2.5, rgb(0.26, 0.63, 0.91), rgb(0.22, 0.34, 0.43)},
        {18, 2.5, rgb(0.31, 0.70, 1.0), rgb(0.27, 0.42, 0.54)},
        {12, 3.0, rgb(0.43, 0.78, 1.0), rgb(0.31, 0.47, 0.59)},
    };
    painter.setBrush(Qt::NoBrush);
    for (const auto &ring : rings) {
        painter.setPen(QPen(lit ? ring.lit : ring.resting, ring.width));
        painter.drawEllipse(circle(centre, ring.radius));
    }
    if (!clickHandler_)
        return;
    // An arrowhead pointing up while the panel is closed, down while open.
    const qreal direction = collectorExpanded_ ? 1 : -1;
    QPainterPath chevron;
    chevron.moveTo(centre.x() - 3.5, centre.y() - direction * 1.75);
    chevron.lineTo(centre.x(), centre.y() + direction * 1.75);
    chevron.lineTo(centre.x() + 3.5, centre.y() - direction * 1.75);
    painter.setPen(QPen(rgb(0.38, 0.67, 0.86), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
}

void QVCollectorIconView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Accepted even when ignored, so the press does not pass to the parent; the base press is not
    // called, so no clicked signal follows from the mouse and the handler runs once.
    if (event->button() != Qt::LeftButton || !clickHandler_)
        return;
    const auto handler = clickHandler_;
    handler();
}

// The press did the work: a release clicks nothing more.
void QVCollectorIconView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void QVCollectorIconView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only a drag that QVCollectorAnswerDrag returns true for makes the badge the target.
    if (!QVCollectorAnswerDrag(event))
        return;
    setDropTarget(true);
    if (dragStateHandler_) {
        const auto handler = dragStateHandler_;
        handler(true);
    }
}

void QVCollectorIconView::dragMoveEvent(QDragMoveEvent *event)
{
    QVCollectorAnswerDrag(event);
}

void QVCollectorIconView::dragLeaveEvent(QDragLeaveEvent *event)
{
    endDragOver();
    event->accept();
}

void QVCollectorIconView::endDragOver()
{
    setDropTarget(false);
    if (dragStateHandler_) {
        const auto handler = dragStateHandler_;
        handler(false);
    }
}

void QVCollectorIconView::dropEvent(QDropEvent *event)
{
    // Clears the target state and tells the handler before the event goes to
    // QVCollectorAnswerDrop.
    endDragOver();
    QVCollectorAnswerDrop(event, dropHandler_);
}
