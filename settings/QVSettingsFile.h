#pragma once
// The user's settings: a settings file under $XDG_CONFIG_HOME/Quorvane/
// with defaults registered at launch. Safe to use from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QSettings;

class QVSettingsFile {
public:
    // The process-wide instance, created on first use from the environment.
    static QVSettingsFile &standard();

    // An instance over an explicit settings file (tests, tools).
    explicit QVSettingsFile(const QString &filePath);
    ~QVSettingsFile();
    QVSettingsFile(const QVSettingsFile &) = delete;
    QVSettingsFile &operator=(const QVSettingsFile &) = delete;

    QString filePath() const;

    // Values answered for keys that were never set. Later registrations of
    // the same key replace earlier ones.
    void registerDefaults(const QVariantMap &defaults);

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;
    void setObject(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);

    // Typed reads. A missing value or one of another type yields the
    // given fallback (false, an empty list, an empty map).
    bool boolForKey(const QString &key) const;
    void setBool(bool value, const QString &key);
    // Only when the value is a list whose every element is a string;
    // otherwise an empty list.
    QStringList stringArrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;

    // Lists of paths keep every byte: an element is stored as text when the
    // path is UTF-8 (so the file stays readable and lists written as text
    // still load) and as a byte array otherwise. A list with an element of
    // another type reads as an empty list.
    std::vector<std::string> pathArrayForKey(const QString &key) const;
    void setPathArray(const std::vector<std::string> &paths, const QString &key);
    // The same list read leniently: elements that are no path (numbers,
    // dictionaries...) are skipped one by one, the rest kept in order. A
    // value that is no list reads as an empty list.
    std::vector<std::string> pathEntriesForKey(const QString &key) const;

    // Dictionaries keyed by paths keep every byte of each key: a UTF-8 path
    // is its own text key (so dictionaries written with text keys still
    // load); any other is U+0000 followed by its bytes as Latin-1, which no
    // path's text can be, as no path holds a NUL byte. A value that is no
    // dictionary reads as an empty one.
    using PathDictionary = std::map<std::string, QVariant>;
    PathDictionary pathDictionaryForKey(const QString &key) const;
    void setPathDictionary(const PathDictionary &dictionary, const QString &key);

    // Writes pending changes to disk.
    void synchronize();

private:
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap defaults_;
};
