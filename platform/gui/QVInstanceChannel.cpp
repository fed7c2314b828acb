/*
 * Carries one request line over a local socket that only this user can reach. The listening
 * instance reads a single bounded line per connection, hangs up, and emits activationRequested
 * with whatever follows "activate ". A launching process connects, writes that line and waits for
 * it to be written. The socket name comes from a hash of the data folder.
 */
#include "platform/gui/QVInstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

// One line: "activate", then a space and the token when there is one.
static const QByteArray activateRequest = QByteArrayLiteral("activate");

static bool isSendableToken(const QByteArray &token)
{
    // A token travels after one space on a newline-ended line, so a space, a line break or a NUL
    // inside it would split or cut the request.
    return !token.contains('\n') && !token.contains('\r') && !token.contains(' ') && !token.contains('\0');
}

QString QVInstanceChannel::socketPath(const QString &applicationDataDirectory)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!folder.startsWith(QLatin1Char('/')) || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    // Only the first 16 hex digits of the SHA-256 digest go into the name, so two data folders
    // share a socket only when those digits are the same.
    const QByteArray digest = QCryptographicHash::hash(applicationDataDirectory.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("%1/Quorvane-%2-%3.socket")
        .arg(folder)
        .arg(::getuid())
        .arg(QString::fromLatin1(digest.toHex().left(16)));
}

QVInstanceChannel::QVInstanceChannel(QObject *parent) : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &QVInstanceChannel::acceptConnections);
}

QVInstanceChannel::~QVInstanceChannel() = default;

bool QVInstanceChannel::listen(const QString &path)
{
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

bool QVInstanceChannel::isListening() const
{
    return server_->isListening();
}

void QVInstanceChannel::acceptConnections()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead can fire before the newline has arrived; nothing is done until a whole
            // line can be read.
            if (!socket->canReadLine())
                return;
            QByteArray line = socket->readLine(4096);
            socket->disconnectFromServer();
            // A line cut off at the length limit, or one ended by the peer without a newline, is
            // dropped.
            if (!line.endsWith('\n'))
                return;
            line.chop(1);
            if (line == activateRequest)
                emit activationRequested(QByteArray());
            else if (line.startsWith(activateRequest + ' '))
                emit activationRequested(line.mid(activateRequest.size() + 1));
        });
    }
}

QByteArray QVInstanceChannel::launchActivationToken()
{
    for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(name);
        if (!token.isEmpty() && isSendableToken(token))
            return token;
    }
    return {};
}

bool QVInstanceChannel::requestActivation(const QString &path, int timeoutMs, const QByteArray &activationToken)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray request = activateRequest;
    if (!activationToken.isEmpty() && isSendableToken(activationToken))
        request += ' ' + activationToken;
    socket.write(request + '\n');
    const bool delivered = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // Waits for the disconnect to finish, bounded by the same timeout, before the socket is
    // destroyed.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return delivered;
}
