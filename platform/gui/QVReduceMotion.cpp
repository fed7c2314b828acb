#include "platform/gui/QVReduceMotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QObject>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr const char *portalService = "org.freedesktop.portal.Desktop";
constexpr const char *portalPath = "/org/freedesktop/portal/desktop";
constexpr const char *portalInterface = "org.freedesktop.portal.Settings";
constexpr const char *gnomeNamespace = "org.gnome.desktop.interface";
constexpr const char *gnomeKey = "enable-animations";

std::optional<bool> &overrideValue()
{
    static std::optional<bool> value;
    return value;
}

std::optional<bool> environmentSetting()
{
    const QByteArray value = qgetenv("QUORVANE_REDUCE_MOTION");
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

// KDE turns animations off with an animation speed factor of 0.
std::optional<bool> kdeSetting()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString file = QDir(folder).filePath(QStringLiteral("kdeglobals"));
    if (!QFile::exists(file))
        return std::nullopt;
    QSettings settings(file, QSettings::IniFormat);
    const QVariant factor = settings.value(QStringLiteral("KDE/AnimationDurationFactor"));
    if (!factor.isValid())
        return std::nullopt;
    bool ok = false;
    const double value = factor.toDouble(&ok);
    return ok ? std::optional<bool>(value <= 0.0) : std::nullopt;
}

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// The GNOME setting as the portal last told it; watched for changes.
class GnomeAnimationSetting : public QObject {
    Q_OBJECT
public:
    std::optional<bool> reduceMotion()
    {
        if (!read_) {
            read_ = true;
            readNow();
        }
        return reduce_;
    }

private slots:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
    {
        if (nameSpace == QLatin1String(gnomeNamespace) && key == QLatin1String(gnomeKey))
            reduce_ = !unwrapped(value.variant()).toBool();
    }

private:
    void readNow()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        bus.connect(QLatin1String(portalService), QLatin1String(portalPath), QLatin1String(portalInterface),
                    QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(portalService), QLatin1String(portalPath),
                                                           QLatin1String(portalInterface), QStringLiteral("Read"));
        call << QLatin1String(gnomeNamespace) << QLatin1String(gnomeKey);
        const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QVariant value = unwrapped(reply.arguments().constFirst());
        if (value.typeId() == QMetaType::Bool)
            reduce_ = !value.toBool();
    }

    bool read_ = false;
    std::optional<bool> reduce_;
};

GnomeAnimationSetting &gnomeSetting()
{
    static auto *setting = new GnomeAnimationSetting; // lives as long as the process
    return *setting;
}

} // namespace

bool QVReduceMotion()
{
    if (overrideValue())
        return *overrideValue();
    if (std::optional<bool> value = environmentSetting())
        return *value;
    if (std::optional<bool> value = kdeSetting())
        return *value;
    return gnomeSetting().reduceMotion().value_or(false);
}

void QVSetReduceMotionOverride(std::optional<bool> reduce)
{
    overrideValue() = reduce;
}

#include "QVReduceMotion.moc"
