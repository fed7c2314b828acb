/*
 * Sends asynchronous calls to the file manager service on the session bus and turns their failures
 * into fallbacks. Revealing items opens the first item's folder after any failure. Showing
 * properties opens that folder only when no file manager answers the method, and otherwise passes
 * the bus's message on. callFileManager builds each call from the items' file URIs, and its
 * watcher deletes itself once the answer has gone to the caller's callback.
 */
#include "platform/gui/QVFileManager.h"

#include "platform/QVPath.h"
#include "platform/QVTrash.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");

// Opens the folder that holds the item; false when nothing could open it.
bool openEnclosingFolder(const std::string &path)
{
    return QVFileManager::openFolder(QVDeletingLastPathComponent(path));
}

// Why a call to the file manager failed.
struct CallFailure {
    // No file manager answers this call at all: none is installed, or the
    // one installed has no such method.
    bool noFileManager = false;
    QString message;
};

bool meansNoFileManager(QDBusError::ErrorType type)
{
    // These four error types mean the call found no receiver; any other error, such as a refusal
    // by the file manager itself, is passed on with its message.
    return type == QDBusError::ServiceUnknown || type == QDBusError::UnknownMethod
        || type == QDBusError::UnknownInterface || type == QDBusError::UnknownObject;
}

// Calls `method` with the items' URIs and no startup id; `finished` hears
// why it failed, or nothing on success.
void callFileManager(const QString &method, const std::vector<std::string> &paths,
                     std::function<void(std::optional<CallFailure>)> finished)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // With no bus the callback runs at once, before callFileManager returns, and counts as a
        // missing file manager so the folder fallback still applies.
        finished(CallFailure{true, QStringLiteral("There is no desktop session bus to reach the file manager.")});
        return;
    }
    QStringList uris;
    for (const std::string &path : paths)
        uris.append(QVFileManager::fileURI(path));
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       serviceName, method);
    call << uris << QString();
    // The watcher has no parent; the answer handler frees it with deleteLater, and the lambda,
    // tied to the watcher, goes with it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [finished = std::move(finished)](QDBusPendingCallWatcher *answer) {
                         answer->deleteLater();
                         if (!answer->isError()) {
                             finished(std::nullopt);
                             return;
                         }
                         const QDBusError error = answer->error();
                         finished(CallFailure{meansNoFileManager(error.type()),
                                              error.message().isEmpty() ? error.name() : error.message()});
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

bool QVFileManager::showTrash()
{
    return QDesktopServices::openUrl(QUrl(QStringLiteral("trash:///")))
        || openFolder(QVTrash::homeTrashPath() + "/files");
}

void QVFileManager::revealItems(const std::vector<std::string> &paths, std::function<void()> failed)
{
    if (paths.empty())
        return;
    // The first path is copied because the callback runs later, when the caller's vector may be
    // gone.
    const std::string first = paths.front();
    callFileManager(QStringLiteral("ShowItems"), paths,
                    [first, failed = std::move(failed)](std::optional<CallFailure> failure) {
                        // `failed` runs only when the call failed, the folder could not be opened
                        // either, and a callback was given.
                        if (failure && !openEnclosingFolder(first) && failed)
                            failed();
                    });
}

void QVFileManager::showItemProperties(const std::vector<std::string> &paths, Completion completion)
{
    if (paths.empty())
        return;
    const std::string first = paths.front();
    callFileManager(QStringLiteral("ShowItemProperties"), paths,
                    [first, completion = std::move(completion)](std::optional<CallFailure> failure) {
                        std::optional<QString> reason;
                        if (failure && failure->noFileManager) {
                            // The bus's own words ("…was not provided by any
                            // .service files") mean nothing to the user.
                            reason = QStringLiteral("No file manager that can show item properties is installed.");
                            if (openEnclosingFolder(first))
                                reason->append(QStringLiteral(" The item's folder was opened instead."));
                        } else if (failure) {
                            // A file manager that is present but refuses keeps its own words, and
                            // no folder is opened.
                            reason = failure->message;
                        }
                        if (completion)
                            completion(std::move(reason));
                    });
}
