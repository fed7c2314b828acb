#include "platform/gui/QVFileManager.h"

#include "platform/QVPath.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>

static QUrl fileURL(const std::string &path)
{
    // Percent-encode the bytes themselves so any Linux name survives.
    return QUrl(QStringLiteral("file://") + QString::fromLatin1(QVToByteArray(path).toPercentEncoding("/")),
                QUrl::StrictMode);
}

static void openEnclosingFolder(const std::string &path, const std::function<void()> &failed)
{
    if (!QDesktopServices::openUrl(fileURL(QVDeletingLastPathComponent(path))) && failed)
        failed();
}

void QVFileManager::revealItems(const std::vector<std::string> &paths, std::function<void()> failed)
{
    if (paths.empty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openEnclosingFolder(paths.front(), failed);
        return;
    }
    QStringList uris;
    for (const std::string &path : paths)
        uris.append(fileURL(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    const std::string first = paths.front();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [first, failed = std::move(failed)](QDBusPendingCallWatcher *finished) {
        if (finished->isError())
            openEnclosingFolder(first, failed);
        finished->deleteLater();
    });
}
