#pragma once
// Brings a window forward when another launch asks for it: the window comes
// back from the taskbar in the state it had before it was minimized
// (maximized stays maximized), is raised and asks for the focus (for the
// sheet up on it, if any) with the launch's activation token. Where the desktop refuses the focus (focus
// stealing prevention), the window asks for attention instead
// (QApplication::alert: a blinking taskbar entry).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QVWindowActivation : public QObject {
    Q_OBJECT
public:
    // Follows `window`'s state changes from now on.
    explicit QVWindowActivation(QWidget *window, QObject *parent = nullptr);

    // Restores, raises and activates the window; `activationToken` (may be
    // empty) is handed to the desktop with the request.
    void activate(const QByteArray &activationToken);

    // How long the desktop has to give the window the focus before the
    // window asks for attention.
    static constexpr int focusGraceMs = 500;

    // Hands `token` to the windowing system `platformName` names for
    // activating `window`: on Wayland ("wayland") the xdg-activation token Qt
    // uses for the next activation; on X11 ("xcb") the startup notification
    // ID, whose "_TIME" stamp goes with the request to activate the window
    // and whose launch is then reported complete. Returns whether that
    // system takes tokens.
    static bool applyActivationToken(const QByteArray &token, const QString &platformName, QWidget *window);

    // The X server time in an X11 startup notification ID ("..._TIME1234");
    // 0 when it has none.
    static uint32_t startupTimestamp(const QByteArray &startupId);
    // The startup notification message "remove: ID=…" ending a launch, cut
    // into the 20-byte pieces X client messages carry (NUL-terminated,
    // NUL-padded).
    static QList<QByteArray> startupRemovalMessage(const QByteArray &startupId);

    // Replaces the attention request with `handler` (tests observe it); an
    // empty handler restores QApplication::alert. Main thread only.
    static void setAlertHandler(std::function<void(QWidget *)> handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askForAttentionUnlessActive();

    QPointer<QWidget> window_;
    // The state to come back to from minimized.
    Qt::WindowStates stateBeforeMinimized_ = Qt::WindowNoState;
};
