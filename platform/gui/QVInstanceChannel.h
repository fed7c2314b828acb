#pragma once
// How a second launch reaches the running instance: the instance that holds
// the lock listens on a local socket private to this user; a launch that
// could not take the lock connects and asks it to bring its window forward,
// handing over the activation token the desktop gave that launch (the
// compositor lets the running instance take the focus with it).

#include <QObject>
#include <QString>

class QLocalServer;

class QVInstanceChannel : public QObject {
    Q_OBJECT
public:
    // The socket path for the instance that keeps its data in
    // `applicationDataDirectory`: in $XDG_RUNTIME_DIR (else the temporary
    // folder), named after the user and the data folder, so that instances
    // with separate data folders never reach each other.
    static QString socketPath(const QString &applicationDataDirectory);

    explicit QVInstanceChannel(QObject *parent = nullptr);
    ~QVInstanceChannel() override;

    // Starts listening at `path`, replacing a socket file left by an instance
    // that ended without removing it. Only the lock holder calls this.
    bool listen(const QString &path);
    bool isListening() const;

    // Connects to the instance listening at `path` and asks it to activate,
    // with `activationToken` (may be empty). Returns whether the request was
    // delivered within `timeoutMs`.
    static bool requestActivation(const QString &path, int timeoutMs, const QByteArray &activationToken = {});

    // The token the desktop gave this launch: $XDG_ACTIVATION_TOKEN
    // (Wayland), else $DESKTOP_STARTUP_ID (X11 startup notification), else
    // empty. A value that could not travel on one line is left out.
    static QByteArray launchActivationToken();

signals:
    // `activationToken` is the requesting launch's token, or empty.
    void activationRequested(const QByteArray &activationToken);

private:
    void acceptConnections();

    QLocalServer *server_;
};
