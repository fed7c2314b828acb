#include "platform/gui/QVFileManager.h"

#include "platform/QVPath.h"
#include "platform/QVTrash.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");

void openEnclosingFolder(const std::string &path, const std::function<void()> &failed)
{
    if (!QVFileManager::openFolder(QVDeletingLastPathComponent(path)) && failed)
        failed();
}

// Calls `method` with the items' URIs and no startup id; `finished` hears
// the D-Bus error message, or nothing on success.
void callFileManager(const QString &method, const std::vector<std::string> &paths, QVFileManager::Completion finished)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        finished(QStringLiteral("There is no desktop session bus to reach the file manager."));
        return;
    }
    QStringList uris;
    for (const std::string &path : paths)
        uris.append(QVFileManager::fileURI(path));
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       serviceName, method);
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [finished = std::move(finished)](QDBusPendingCallWatcher *answer) {
                         answer->deleteLater();
                         if (answer->isError())
                             finished(answer->error().message().isEmpty() ? answer->error().name()
                                                                          : answer->error().message());
                         else
                             finished(std::nullopt);
                     });
}

} // namespace

QString QVFileManager::fileURI(const std::string &path)
{
    return QStringLiteral("file://") + QString::fromLatin1(QVToByteArray(path).toPercentEncoding("/"));
}

bool QVFileManager::openFolder(const std::string &path)
{
    return QDesktopServices::openUrl(QUrl(fileURI(path), QUrl::StrictMode));
}

void QVFileManager::showTrash()
{
    if (!QDesktopServices::openUrl(QUrl(QStringLiteral("trash:///"))))
        openFolder(QVTrash::homeTrashPath() + "/files");
}

void QVFileManager::revealItems(const std::vector<std::string> &paths, std::function<void()> failed)
{
    if (paths.empty())
        return;
    const std::string first = paths.front();
    callFileManager(QStringLiteral("ShowItems"), paths,
                    [first, failed = std::move(failed)](std::optional<QString> failure) {
                        if (failure)
                            openEnclosingFolder(first, failed);
                    });
}

void QVFileManager::showItemProperties(const std::vector<std::string> &paths, Completion completion)
{
    if (paths.empty())
        return;
    callFileManager(QStringLiteral("ShowItemProperties"), paths, [completion = std::move(completion)](std::optional<QString> failure) {
        if (completion)
            completion(std::move(failure));
    });
}
