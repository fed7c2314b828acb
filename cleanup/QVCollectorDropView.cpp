/*
 * Keeps the Delete Queue bar's tint in step with two drag flags and fades between colours. The
 * owner sets dragAvailable_ and the drag events set dragActive_; each change runs refreshDragTint,
 * which animates from the colour on screen to targetTint. Every animation step goes through
 * showTint, which records the colour and either repaints the bar or recolours the footer tint
 * view's window palette. A drop clears the active flag before the event and dropHandler_ go to
 * QVCollectorAnswerDrop.
 */
#include "cleanup/QVCollectorDropView.h"

#include "appearance/QVColors.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>

// shownTint_ starts at the idle colour, so the first fade has a start value and the first paint
// shows the panel background.
QVCollectorDropView::QVCollectorDropView(QWidget *parent) : QWidget(parent), shownTint_(idleTint())
{
    setAcceptDrops(true);
    // paintEvent fills the whole rectangle every time, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    tintAnimation_.setDuration(tintMilliseconds);
    tintAnimation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&tintAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { showTint(value.value<QColor>()); });
}

QColor QVCollectorDropView::idleTint()
{
    return QVPanelBackgroundColor();
}

QColor QVCollectorDropView::availableTint()
{
    return QColor::fromRgbF(0.07f, 0.14f, 0.21f);
}

QColor QVCollectorDropView::activeTint()
{
    return QColor::fromRgbF(0.1f, 0.27f, 0.47f);
}

QColor QVCollectorDropView::targetTint() const
{
    // Active outranks available: a drag over the bar gets the deep tint whether or not the owner
    // has flagged the drag as available.
    if (dragActive_)
        return activeTint();
    return dragAvailable_ ? availableTint() : idleTint();
}

void QVCollectorDropView::setDragActive(bool active)
{
    if (active == dragActive_)
        return;
    dragActive_ = active;
    if (dragStateHandler_) {
        // The handler is copied before the call, so it stays alive even if the call replaces
        // dragStateHandler_.
        const auto handler = dragStateHandler_;
        handler(active);
    }
    refreshDragTint();
}

void QVCollectorDropView::setDragAvailable(bool available)
{
    if (available == dragAvailable_)
        return;
    dragAvailable_ = available;
    refreshDragTint();
}

void QVCollectorDropView::setFooterTintView(QWidget *view)
{
    footerTintView_ = view;
    // Applies the current colour again, so a newly set view takes the tint at once.
    showTint(shownTint_);
}

// From the colour on screen, mid-fade included, to the state's colour; a
// fade still running is replaced.
void QVCollectorDropView::refreshDragTint()
{
    const QColor from = shownTint_;
    tintAnimation_.stop();
    tintAnimation_.setStartValue(from);
    tintAnimation_.setEndValue(targetTint());
    tintAnimation_.start();
}

void QVCollectorDropView::showTint(const QColor &color)
{
    shownTint_ = color;
    // When the bar itself is the tint view, only the update() below shows the colour.
    if (footerTintView_ && footerTintView_ != this) {
        footerTintView_->setAutoFillBackground(true);
        QPalette palette = footerTintView_->palette();
        palette.setColor(QPalette::Window, color);
        footerTintView_->setPalette(palette);
    }
    update();
}

void QVCollectorDropView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // With another widget showing the tint, the bar keeps the idle colour, so the tint is not
    // drawn twice.
    const bool tintedHere = !footerTintView_ || footerTintView_ == this;
    painter.fillRect(rect(), tintedHere ? shownTint_ : idleTint());
}

void QVCollectorDropView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only a drag that QVCollectorAnswerDrag returns true for lights the bar.
    if (QVCollectorAnswerDrag(event))
        setDragActive(true);
}

void QVCollectorDropView::dragMoveEvent(QDragMoveEvent *event)
{
    QVCollectorAnswerDrag(event);
}

void QVCollectorDropView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDragActive(false);
    event->accept();
}

void QVCollectorDropView::dropEvent(QDropEvent *event)
{
    setDragActive(false);
    QVCollectorAnswerDrop(event, dropHandler_);
}
