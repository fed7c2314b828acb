#include "settings/QVSettingsFile.h"

#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {
namespace {

// The settings object caches its file per process: writing and reading each
// happen in a fresh process, as in two launches of the program.
template <class Check>
bool checkInFreshProcess(Check check)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(check() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A registered default stands only for a value never set: a list set to
// empty reads back empty, not as the default.
TEST(QVSettingsFileTest, StringListsOfAnyLengthReadBackAsListsInTheNextProcess)
{
    TempTree tree;
    const QString file = QString::fromStdString(tree.pathOf("Quorvane.conf"));
    const QList<QStringList> lists{
        {},
        {QString()},
        {QStringLiteral("/only/one")},
        {QStringLiteral("a"), QStringLiteral("b, with comma")},
        {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")},
    };
    const QStringList registered{QStringLiteral("registered")};
    auto registerListDefaults = [&](QVSettingsFile &defaults) {
        QVariantMap map;
        for (int i = 0; i <= lists.size(); ++i)
            map.insert(QStringLiteral("list%1").arg(i), registered);
        defaults.registerDefaults(map);
    };
    ASSERT_TRUE(checkInFreshProcess([&] {
        QVSettingsFile defaults(file);
        registerListDefaults(defaults);
        for (int i = 0; i < lists.size(); ++i)
            defaults.setObject(lists[i], QStringLiteral("list%1").arg(i));
        defaults.synchronize();
        return true;
    }));
    for (int i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(lists[i].join(QLatin1Char('|')).toStdString() + " of length " + std::to_string(lists[i].size()));
        EXPECT_TRUE(checkInFreshProcess([&] {
            QVSettingsFile defaults(file);
            registerListDefaults(defaults);
            return defaults.stringArrayForKey(QStringLiteral("list%1").arg(i)) == lists[i];
        }));
    }
    EXPECT_TRUE(checkInFreshProcess([&] {
        QVSettingsFile defaults(file);
        registerListDefaults(defaults);
        return defaults.stringArrayForKey(QStringLiteral("list%1").arg(lists.size())) == registered;
    })) << "a key never set still answers its registered default";
}

// Linux names need not be UTF-8: a path list keeps every byte, in the next
// process too, and lists written as text load as paths.
TEST(QVSettingsFileTest, PathListsKeepEveryByte)
{
    TempTree tree;
    const QString file = QString::fromStdString(tree.pathOf("Quorvane.conf"));
    const std::vector<std::vector<std::string>> lists{
        {},
        {"/srv/plain"},
        {"/srv/caf\xc3\xa9", "/srv/latin1-caf\xe9"},
        {"/srv/\xff\xfe", "/srv/a,b", "/srv/line\nfeed", "/srv/@ByteArray(x)", "/srv/back\\slash"},
        {"/srv/\xed\xa0\x80-surrogate", "/srv/\xc0\xaf-overlong", "/srv/\xf0\x9f\x98-cut"},
    };
    ASSERT_TRUE(checkInFreshProcess([&] {
        QVSettingsFile defaults(file);
        for (size_t i = 0; i < lists.size(); ++i)
            defaults.setPathArray(lists[i], QStringLiteral("paths%1").arg(i));
        defaults.setObject(QStringList{QStringLiteral("/srv/caf\u00e9"), QStringLiteral("~/Downloads")},
                           QStringLiteral("text"));
        defaults.setObject(QVariantMap{{QStringLiteral("/a"), 7}}, QStringLiteral("map"));
        defaults.synchronize();
        return true;
    }));
    for (size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE("list " + std::to_string(i));
        EXPECT_TRUE(checkInFreshProcess([&] {
            QVSettingsFile defaults(file);
            return defaults.pathArrayForKey(QStringLiteral("paths%1").arg(i)) == lists[i];
        }));
    }
    EXPECT_TRUE(checkInFreshProcess([&] {
        QVSettingsFile defaults(file);
        return defaults.pathArrayForKey(QStringLiteral("text"))
                   == std::vector<std::string>{"/srv/caf\xc3\xa9", "~/Downloads"}
            && defaults.pathArrayForKey(QStringLiteral("map")).empty()
            && defaults.pathArrayForKey(QStringLiteral("missing")).empty();
    }));
    // Paths that are UTF-8 stay readable text in the file.
    QFile settings(file);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray content = settings.readAll();
    EXPECT_TRUE(content.contains("/srv/caf\xc3\xa9, @ByteArray(")) << content.toStdString();
}

// Dictionaries keyed by paths keep every byte of each key, in the next
// process too: names that differ only in bytes that are not UTF-8 stay two
// keys, and dictionaries written with text keys load unchanged.
TEST(QVSettingsFileTest, PathDictionariesKeepEveryByteOfTheirKeys)
{
    TempTree tree;
    const QString file = QString::fromStdString(tree.pathOf("Quorvane.conf"));
    const QVSettingsFile::PathDictionary dictionary{
        {"/srv/plain", 1.5},
        {"/srv/caf\xc3\xa9", QByteArray("grant")},
        {"/srv/x\xff", 2},
        {"/srv/x\xfe", 3},
        {"/srv/x\xef\xbf\xbd", 4},
        {"/srv/\xed\xa0\x80-surrogate", 5},
        {"/srv/latin1-caf\xe9", 6},
    };
    ASSERT_TRUE(checkInFreshProcess([&] {
        QVSettingsFile defaults(file);
        defaults.setPathDictionary(dictionary, QStringLiteral("paths"));
        defaults.setPathDictionary({}, QStringLiteral("empty"));
        defaults.setObject(QVariantMap{{QStringLiteral("/srv/caf\u00e9"), 7}, {QStringLiteral("/a"), 8}},
                           QStringLiteral("text"));
        defaults.setObject(QStringList{QStringLiteral("/a")}, QStringLiteral("list"));
        return true;
    }));
    EXPECT_TRUE(checkInFreshProcess([&] {
        QVSettingsFile defaults(file);
        return defaults.pathDictionaryForKey(QStringLiteral("paths")) == dictionary;
    }));
    EXPECT_TRUE(checkInFreshProcess([&] {
        QVSettingsFile defaults(file);
        const QVSettingsFile::PathDictionary text{{"/srv/caf\xc3\xa9", 7}, {"/a", 8}};
        return defaults.pathDictionaryForKey(QStringLiteral("text")) == text
            && defaults.pathDictionaryForKey(QStringLiteral("empty")).empty()
            && defaults.pathDictionaryForKey(QStringLiteral("list")).empty()
            && defaults.pathDictionaryForKey(QStringLiteral("missing")).empty();
    }));
    // UTF-8 paths stay text keys that readers of plain dictionaries see.
    EXPECT_TRUE(checkInFreshProcess([&] {
        QVSettingsFile defaults(file);
        const QVariantMap plain = defaults.dictionaryForKey(QStringLiteral("paths"));
        return plain.size() == qsizetype(dictionary.size()) && plain.value(QStringLiteral("/srv/plain")) == 1.5
            && plain.value(QStringLiteral("/srv/caf\u00e9")) == QByteArray("grant");
    }));
}

} // namespace
} // namespace qvtest
