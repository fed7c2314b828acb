#include "platform/gui/QVWindowActivation.h"

#include "platform/QVDispatch.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindowStateChangeEvent>

// Whether `widget` is the window or a sheet or dialog shown on it (at any
// depth). QWidget::isAncestorOf stops at window boundaries.
static bool belongsToWindow(const QWidget *widget, const QWidget *window)
{
    for (; widget; widget = widget->parentWidget()) {
        if (widget == window)
            return true;
    }
    return false;
}

static std::function<void(QWidget *)> &alertHandler()
{
    static std::function<void(QWidget *)> handler;
    return handler;
}

QVWindowActivation::QVWindowActivation(QWidget *window, QObject *parent) : QObject(parent), window_(window)
{
    stateBeforeMinimized_ = window->windowState() & ~Qt::WindowMinimized;
    window->installEventFilter(this);
}

void QVWindowActivation::setAlertHandler(std::function<void(QWidget *)> handler)
{
    alertHandler() = std::move(handler);
}

// Some window managers report a minimized window as minimized alone,
// dropping "maximized": the state before minimizing is kept here instead.
bool QVWindowActivation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        const Qt::WindowStates now = window_->windowState();
        if (now & Qt::WindowMinimized) {
            if (!(change->oldState() & Qt::WindowMinimized))
                stateBeforeMinimized_ = change->oldState();
            if (now & (Qt::WindowMaximized | Qt::WindowFullScreen))
                stateBeforeMinimized_ = now & ~Qt::WindowMinimized;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool QVWindowActivation::applyActivationToken(const QByteArray &token, const QString &platformName)
{
    if (token.isEmpty())
        return false;
    if (platformName == QLatin1String("wayland")) {
        // Qt's Wayland plugin activates the next window with this token and
        // clears it.
        qputenv("XDG_ACTIVATION_TOKEN", token);
        return true;
    }
    return false;
}

void QVWindowActivation::activate(const QByteArray &activationToken)
{
    if (!window_)
        return;
    if (window_->isMinimized())
        window_->setWindowState((stateBeforeMinimized_ & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->show();
    window_->raise();
    // A sheet up on the window takes the focus, as it would have had it.
    QWidget *target = window_;
    if (QWidget *modal = QApplication::activeModalWidget(); modal && belongsToWindow(modal, window_)) {
        modal->raise();
        target = modal;
    }
    applyActivationToken(activationToken, QGuiApplication::platformName());
    target->activateWindow();
    QPointer<QVWindowActivation> self(this);
    QVDispatchMainAfter(focusGraceMs, [self] {
        if (self)
            self->askForAttentionUnlessActive();
    });
}

void QVWindowActivation::askForAttentionUnlessActive()
{
    if (!window_)
        return;
    if (belongsToWindow(QApplication::activeWindow(), window_))
        return;
    if (alertHandler())
        alertHandler()(window_);
    else
        QApplication::alert(window_);
}
