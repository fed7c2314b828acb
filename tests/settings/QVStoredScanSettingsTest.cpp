/*
 * Checks that QVReadScanSettings turns a settings file into scan settings. A file with nothing set
 * and no registered defaults gives package skipping on and no exclusions. Registered defaults and
 * set values are read back, path lists keep bytes that are not UTF-8, and values of the wrong type
 * give empty lists.
 */
#include "settings/QVStoredScanSettings.h"

#include "settings/QVSettingsFile.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(QVStoredScanSettings, ReadsValuesDefaultsAndIgnoresWrongTypes)
{
    QTemporaryDir folder;
    {
        QVSettingsFile defaults(folder.filePath(QStringLiteral("bare.conf")));
        const QVScanSettings bare = QVReadScanSettings(defaults);
        EXPECT_TRUE(bare.skipPackages);
        EXPECT_TRUE(bare.excludedPaths.empty());
        EXPECT_TRUE(bare.excludedPatterns.empty());
    }
    QVSettingsFile defaults(folder.filePath(QStringLiteral("set.conf")));
    defaults.registerDefaults(QVScanSettingsRegisteredDefaults());
    EXPECT_TRUE(QVReadScanSettings(defaults).skipPackages);
    // Overriding the registered default with false shows that the read follows the stored value.
    defaults.setBool(false, QString::fromLatin1(QVSkipApplicationBundlesAndPackagesKey));
    defaults.setObject(QStringList{QStringLiteral("~/Library/Caches")}, QString::fromLatin1(QVExcludedPathsKey));
    defaults.setObject(QStringList{QStringLiteral("*.log"), QStringLiteral("Caf\u00e9/*")},
                       QString::fromLatin1(QVExcludedFilePatternsKey));
    QVScanSettings settings = QVReadScanSettings(defaults);
    EXPECT_FALSE(settings.skipPackages);
    EXPECT_EQ(settings.excludedPaths, std::vector<std::string>{"~/Library/Caches"});
    // The pattern set as text with é reads back as its UTF-8 bytes "\xc3\xa9".
    EXPECT_EQ(settings.excludedPatterns, (std::vector<std::string>{"*.log", "Caf\xc3\xa9/*"}));
    // Folder names need not be UTF-8.
    defaults.setPathArray({"/srv/caf\xe9", "/srv/plain"}, QString::fromLatin1(QVExcludedPathsKey));
    EXPECT_EQ(QVReadScanSettings(defaults).excludedPaths, (std::vector<std::string>{"/srv/caf\xe9", "/srv/plain"}));

    // A list that mixes a string with a number is refused whole, so no paths come back, not even
    // "/a". A lone string where a list is expected likewise gives no patterns.
    defaults.setObject(QVariantList{QStringLiteral("/a"), 3}, QString::fromLatin1(QVExcludedPathsKey));
    defaults.setObject(QStringLiteral("*.tmp"), QString::fromLatin1(QVExcludedFilePatternsKey));
    settings = QVReadScanSettings(defaults);
    EXPECT_TRUE(settings.excludedPaths.empty());
    EXPECT_TRUE(settings.excludedPatterns.empty());
}
