#include "engine/QVScanSettings.h"

#include "platform/QVUserDefaults.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(QVScanSettings, ReadsValuesDefaultsAndIgnoresWrongTypes)
{
    QTemporaryDir folder;
    {
        QVUserDefaults defaults(folder.filePath(QStringLiteral("bare.conf")));
        const QVScanSettings bare = QVScanSettings::read(defaults);
        EXPECT_TRUE(bare.skipPackages);
        EXPECT_TRUE(bare.excludedPaths.empty());
        EXPECT_TRUE(bare.excludedPatterns.empty());
    }
    QVUserDefaults defaults(folder.filePath(QStringLiteral("set.conf")));
    defaults.registerDefaults(QVScanSettings::registeredDefaults());
    EXPECT_TRUE(QVScanSettings::read(defaults).skipPackages);
    defaults.setBool(false, QString::fromLatin1(QVSkipApplicationBundlesAndPackagesKey));
    defaults.setObject(QStringList{QStringLiteral("~/Library/Caches")}, QString::fromLatin1(QVExcludedPathsKey));
    defaults.setObject(QStringList{QStringLiteral("*.log"), QStringLiteral("Caf\u00e9/*")},
                       QString::fromLatin1(QVExcludedFilePatternsKey));
    QVScanSettings settings = QVScanSettings::read(defaults);
    EXPECT_FALSE(settings.skipPackages);
    EXPECT_EQ(settings.excludedPaths, std::vector<std::string>{"~/Library/Caches"});
    EXPECT_EQ(settings.excludedPatterns, (std::vector<std::string>{"*.log", "Caf\xc3\xa9/*"}));
    // Folder names need not be UTF-8.
    defaults.setPathArray({"/srv/caf\xe9", "/srv/plain"}, QString::fromLatin1(QVExcludedPathsKey));
    EXPECT_EQ(QVScanSettings::read(defaults).excludedPaths, (std::vector<std::string>{"/srv/caf\xe9", "/srv/plain"}));

    defaults.setObject(QVariantList{QStringLiteral("/a"), 3}, QString::fromLatin1(QVExcludedPathsKey));
    defaults.setObject(QStringLiteral("*.tmp"), QString::fromLatin1(QVExcludedFilePatternsKey));
    settings = QVScanSettings::read(defaults);
    EXPECT_TRUE(settings.excludedPaths.empty());
    EXPECT_TRUE(settings.excludedPatterns.empty());
}

TEST(QVScanSettings, LeavesOutPackagesButXcodeArchives)
{
    QVScanSettings settings;
    EXPECT_TRUE(settings.leavesOutPackage("Safari.app"));
    EXPECT_TRUE(settings.leavesOutPackage("Kit.FRAMEWORK"));
    EXPECT_FALSE(settings.leavesOutPackage("Build.XCARCHIVE"));
    EXPECT_FALSE(settings.leavesOutPackage("Build.xcarchive"));
    EXPECT_FALSE(settings.leavesOutPackage("Documents"));
    settings.skipPackages = false;
    EXPECT_FALSE(settings.leavesOutPackage("Safari.app"));
}
