/*
 * Checks that names ending in .app or .framework, in any case, are left out as packages, that
 * .xcarchive in any case and plain names are not, and that turning skipPackages off leaves out
 * none.
 */
#include "engine/QVScanSettings.h"

#include <gtest/gtest.h>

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
