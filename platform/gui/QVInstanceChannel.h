#pragma once
// How a second launch reaches the running instance: the instance that holds
// the lock listens on a local socket private to this user; a launch that
// could not take the lock connects and asks it to bring its window forward.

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

    // Connects to the instance listening at `path` and asks it to activate.
    // Returns whether the request was delivered within `timeoutMs`.
    static bool requestActivation(const QString &path, int timeoutMs);

signals:
    void activationRequested();

private:
    void acceptConnections();

    QLocalServer *server_;
};
