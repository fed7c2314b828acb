#include "platform/gui/QVInstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

static const QByteArray activateRequest = QByteArrayLiteral("activate\n");

QString QVInstanceChannel::socketPath(const QString &applicationDataDirectory)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!folder.startsWith(QLatin1Char('/')) || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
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
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            socket->disconnectFromServer();
            if (line == activateRequest)
                emit activationRequested();
        });
    }
}

bool QVInstanceChannel::requestActivation(const QString &path, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(activateRequest);
    const bool delivered = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return delivered;
}
