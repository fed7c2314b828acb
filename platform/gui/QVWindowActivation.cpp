/*
 * Restores, raises and focuses a window when another launch asks for it, and asks for attention
 * when the focus does not arrive. An event filter records the state the window had before each
 * minimize, so activate() can restore it. activate then picks the window or the modal sheet shown
 * on it, hands the launch token to the platform (an environment variable on Wayland, client
 * messages to the root window on X11), and checks again focusGraceMs later, alerting unless the
 * window or something shown on it is active.
 */
#include "platform/gui/QVWindowActivation.h"

#include "platform/QVDispatch.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindowStateChangeEvent>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// Whether `widget` is the window or a sheet or dialog shown on it (at any
// depth). QWidget::isAncestorOf stops at window boundaries.
static bool belongsToWindow(const QWidget *widget, const QWidget *window)
{
    // A null widget, for example when no window is active, gives false.
    for (; widget; widget = widget->parentWidget()) {
        if (widget == window)
            return true;
    }
    return false;
}

static xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // only_if_exists is 0, so the server creates the atom if it lacks it; a failed request yields
    // XCB_ATOM_NONE, and free(nullptr) is harmless.
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

static void sendToRoot(xcb_connection_t *connection, const xcb_client_message_event_t &message, uint32_t mask)
{
    // The message goes to the root window of the first screen.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, mask, reinterpret_cast<const char *>(&message));
}

// Asks the window manager to activate `window` with the launch's own time
// (so focus-stealing prevention sees a request as recent as the user's
// click), then reports the launch complete so its busy cursor ends.
static void sendX11StartupMessages(const QByteArray &startupId, QWidget *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Nothing is sent outside X11 or without a window.
    if (!x11 || !window)
        return;
    xcb_connection_t *connection = x11->connection();
    const auto windowId = xcb_window_t(window->winId());

    xcb_client_message_event_t activate {};
    activate.response_type = XCB_CLIENT_MESSAGE;
    activate.format = 32;
    activate.window = windowId;
    activate.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
    activate.data.data32[0] = 1; // from an application
    // A startup ID without a _TIME stamp sends 0 here.
    activate.data.data32[1] = QVWindowActivation::startupTimestamp(startupId);
    sendToRoot(connection, activate, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);

    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    bool first = true;
    // The first piece is tagged _NET_STARTUP_INFO_BEGIN and each later one _NET_STARTUP_INFO, so
    // the receiver can join the pieces in order.
    for (const QByteArray &piece : QVWindowActivation::startupRemovalMessage(startupId)) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = windowId;
        message.type = first ? begin : more;
        // startupRemovalMessage pads every piece to exactly 20 bytes, so this copy fills data8
        // completely.
        memcpy(message.data.data8, piece.constData(), 20);
        sendToRoot(connection, message, XCB_EVENT_MASK_PROPERTY_CHANGE);
        first = false;
    }
    // The flush sends the queued messages now instead of with the next request.
    xcb_flush(connection);
}

static std::function<void(QWidget *)> &alertHandler()
{
    // One handler for the whole process, shared by every instance.
    static std::function<void(QWidget *)> handler;
    return handler;
}

QVWindowActivation::QVWindowActivation(QWidget *window, QObject *parent) : QObject(parent), window_(window)
{
    // Seeded from the current state, so a window already minimized before any change is seen comes
    // back with its present other flags.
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
        // Example: maximized then minimized gives oldState Maximized, which is kept. A manager
        // that reports Minimized|Maximized keeps Maximized through the second test. A change from
        // minimized to minimized leaves the stored state alone.
        if (now & Qt::WindowMinimized) {
            if (!(change->oldState() & Qt::WindowMinimized))
                stateBeforeMinimized_ = change->oldState();
            if (now & (Qt::WindowMaximized | Qt::WindowFullScreen))
                stateBeforeMinimized_ = now & ~Qt::WindowMinimized;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool QVWindowActivation::applyActivationToken(const QByteArray &token, const QString &platformName, QWidget *window)
{
    // An empty token leaves the platform untouched and returns false.
    if (token.isEmpty())
        return false;
    if (platformName == QLatin1String("wayland")) {
        // Qt's Wayland plugin activates the next window with this token and
        // clears it.
        qputenv("XDG_ACTIVATION_TOKEN", token);
        return true;
    }
    if (platformName == QLatin1String("xcb")) {
        sendX11StartupMessages(token, window);
        return true;
    }
    return false;
}

uint32_t QVWindowActivation::startupTimestamp(const QByteArray &startupId)
{
    // Reads the decimal digits right after the last "_TIME" and stops at the first non-digit.
    // "id_TIME1234x" gives 1234; "id_TIME" or "id_TIMEx" gives 0 because no digit was read.
    const qsizetype marker = startupId.lastIndexOf("_TIME");
    if (marker < 0)
        return 0;
    uint64_t time = 0;
    qsizetype index = marker + 5;
    for (; index < startupId.size() && startupId[index] >= '0' && startupId[index] <= '9'; ++index) {
        time = time * 10 + uint64_t(startupId[index] - '0');
        // The check runs after each digit, so the 64-bit total never overflows itself; any value
        // past UINT32_MAX gives 0.
        if (time > UINT32_MAX)
            return 0;
    }
    return index == marker + 5 ? 0 : uint32_t(time);
}

QList<QByteArray> QVWindowActivation::startupRemovalMessage(const QByteArray &startupId)
{
    // Values are quoted; a quote or backslash in one is escaped.
    QByteArray escaped;
    // Example: the ID a"b becomes a\"b.
    for (char c : startupId) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    QByteArray message = "remove: ID=\"" + escaped + "\"";
    // The terminating NUL belongs to the message. An ID of ten characters makes 12 + 10 + 1 + 1 =
    // 24 bytes: one full piece, then 4 bytes padded to 20.
    message += '\0';
    QList<QByteArray> pieces;
    for (qsizetype start = 0; start < message.size(); start += 20)
        pieces.append(message.mid(start, 20).leftJustified(20, '\0'));
    return pieces;
}

void QVWindowActivation::activate(const QByteArray &activationToken)
{
    if (!window_)
        return;
    // The minimized bit is cleared from the saved state and WindowActive is added, so a window
    // maximized before minimizing comes back maximized.
    if (window_->isMinimized())
        window_->setWindowState((stateBeforeMinimized_ & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->show();
    window_->raise();
    // A sheet up on the window takes the focus, as it would have had it.
    QWidget *target = window_;
    // A modal widget that belongs to another window is left alone, and the window itself takes the
    // focus.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && belongsToWindow(modal, window_)) {
        modal->raise();
        target = modal;
    }
    // The token is set before activateWindow, which is the activation that the Wayland token
    // applies to.
    applyActivationToken(activationToken, QGuiApplication::platformName(), target);
    target->activateWindow();
    // The delayed call holds a QPointer, so it is skipped if this object is deleted in the
    // meantime.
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
    // Focus on the window or on any sheet or dialog shown on it counts as success.
    if (belongsToWindow(QApplication::activeWindow(), window_))
        return;
    if (alertHandler())
        alertHandler()(window_);
    else
        QApplication::alert(window_);
}
