#pragma once
// A file manager on the tests' private session bus: it owns the name
// org.freedesktop.FileManager1 on a connection of its own and records every
// call it receives (method and URIs), or refuses them with a D-Bus error.

#include <QDBusAbstractAdaptor>
#include <QDesktopServices>
#include <QUrl>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

namespace qvtest {

class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    struct Call {
        QString method;
        QStringList uris;
    };

    FakeFileManager() : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName())) {}
    ~FakeFileManager() override
    {
        connection_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        connection_.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(connection_.name());
    }

    // Whether the name and the object could be registered.
    bool start()
    {
        return connection_.isConnected()
            && connection_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                          QDBusConnection::ExportAllSlots)
            && connection_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }

    // From now on every call is answered with this error message.
    void refuseWith(const QString &message) { refusal_ = message; }
    const std::vector<Call> &calls() const { return calls_; }

public slots:
    void ShowItems(const QStringList &uris, const QString &) { record(QStringLiteral("ShowItems"), uris); }
    void ShowItemProperties(const QStringList &uris, const QString &)
    {
        record(QStringLiteral("ShowItemProperties"), uris);
    }
    void ShowFolders(const QStringList &uris, const QString &) { record(QStringLiteral("ShowFolders"), uris); }

private:
    static QString connectionName()
    {
        static int count = 0;
        return QStringLiteral("fake-file-manager-%1").arg(++count);
    }

    void record(const QString &method, const QStringList &uris)
    {
        calls_.push_back({method, uris});
        if (!refusal_.isEmpty())
            sendErrorReply(QDBusError::Failed, refusal_);
    }

    QDBusConnection connection_;
    QString refusal_;
    std::vector<Call> calls_;
};

// Stands in for the desktop's opener of "file" URLs (what xdg-open would
// start) while it lives, and records what it was asked to open.
class FileURLOpener : public QObject {
    Q_OBJECT
public:
    FileURLOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileURLOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    const std::vector<QUrl> &opened() const { return opened_; }

public slots:
    void open(const QUrl &url) { opened_.push_back(url); }

private:
    std::vector<QUrl> opened_;
};

} // namespace qvtest
