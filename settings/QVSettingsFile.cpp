#include "settings/QVSettingsFile.h"

#include "platform/QVFileOperations.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"

#include <QFileInfo>
#include <QSettings>

#include <optional>

QVSettingsFile &QVSettingsFile::standard()
{
    static QVSettingsFile instance(QVConfigDirectory() + QStringLiteral("/Quorvane/Quorvane.conf"));
    return instance;
}

QVSettingsFile::QVSettingsFile(const QString &filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    QVCreateDirectories(QVPathFromUserText(QFileInfo(filePath).absolutePath()), 0777);
}

QVSettingsFile::~QVSettingsFile() = default;

QString QVSettingsFile::filePath() const
{
    std::lock_guard lock(mutex_);
    return settings_->fileName();
}

void QVSettingsFile::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(mutex_);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        defaults_.insert(it.key(), it.value());
}

QVariant QVSettingsFile::objectForKey(const QString &key) const
{
    std::lock_guard lock(mutex_);
    const QVariant stored = settings_->value(key);
    if (stored.isValid())
        return stored;
    // The settings file has no notation of its own for an empty list and
    // writes it as an invalid value; the key being present tells it from a
    // value never set, which alone falls back to the registered default.
    if (settings_->contains(key))
        return QVariantList();
    return defaults_.value(key);
}

// The settings file writes a string list of one element as a bare string,
// which reads back as a string, not a list; a variant list of one element is
// written with its type and reads back as a list.
static QVariant storableValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return QVariant(QVariantList(value.toList()));
    return value;
}

void QVSettingsFile::setObject(const QVariant &value, const QString &key)
{
    std::lock_guard lock(mutex_);
    if (value.isValid())
        settings_->setValue(key, storableValue(value));
    else
        settings_->remove(key);
    settings_->sync();
}

void QVSettingsFile::removeObjectForKey(const QString &key)
{
    setObject(QVariant(), key);
}

bool QVSettingsFile::boolForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The settings file stores booleans as text.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return text == QLatin1String("true") || text == QLatin1String("1");
    }
    if (value.canConvert<int>())
        return value.toInt() != 0;
    return false;
}

void QVSettingsFile::setBool(bool value, const QString &key)
{
    setObject(value, key);
}

QStringList QVSettingsFile::stringArrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList result;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return {};
        result.append(element.toString());
    }
    return result;
}

QVariantMap QVSettingsFile::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    return {};
}

namespace {

// The path an element of a stored path list holds: a byte array as its
// bytes, text as UTF-8; nothing for any other element.
std::optional<std::string> pathOfElement(const QVariant &element)
{
    if (element.typeId() == QMetaType::QByteArray)
        return QVFromByteArray(element.toByteArray());
    if (element.typeId() == QMetaType::QString)
        return QVPathFromUserText(element.toString());
    return std::nullopt;
}

bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList;
}

} // namespace

std::vector<std::string> QVSettingsFile::pathArrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (!isList(value))
        return {};
    std::vector<std::string> paths;
    for (const QVariant &element : value.toList()) {
        std::optional<std::string> path = pathOfElement(element);
        if (!path)
            return {};
        paths.push_back(std::move(*path));
    }
    return paths;
}

std::vector<std::string> QVSettingsFile::pathEntriesForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (!isList(value))
        return {};
    std::vector<std::string> paths;
    for (const QVariant &element : value.toList())
        if (std::optional<std::string> path = pathOfElement(element))
            paths.push_back(std::move(*path));
    return paths;
}

void QVSettingsFile::setPathArray(const std::vector<std::string> &paths, const QString &key)
{
    QVariantList elements;
    elements.reserve(qsizetype(paths.size()));
    for (const std::string &path : paths) {
        if (QVIsValidUtf8(path))
            elements.append(QVDisplayString(path));
        else
            elements.append(QVToByteArray(path));
    }
    setObject(elements, key);
}

namespace {

// Marks a dictionary key holding a path that is not UTF-8.
constexpr QChar bytePathKeyMark = QChar(0);

QString pathKey(const std::string &path)
{
    if (QVIsValidUtf8(path))
        return QVDisplayString(path);
    return bytePathKeyMark + QString::fromLatin1(path.data(), qsizetype(path.size()));
}

std::string pathFromKey(const QString &key)
{
    if (key.startsWith(bytePathKeyMark))
        return key.mid(1).toLatin1().toStdString();
    return QVPathFromUserText(key);
}

} // namespace

QVSettingsFile::PathDictionary QVSettingsFile::pathDictionaryForKey(const QString &key) const
{
    const QVariantMap stored = dictionaryForKey(key);
    PathDictionary dictionary;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        dictionary[pathFromKey(it.key())] = it.value();
    return dictionary;
}

void QVSettingsFile::setPathDictionary(const PathDictionary &dictionary, const QString &key)
{
    QVariantMap stored;
    for (const auto &[path, value] : dictionary)
        stored.insert(pathKey(path), value);
    setObject(stored, key);
}

void QVSettingsFile::synchronize()
{
    std::lock_guard lock(mutex_);
    settings_->sync();
}
