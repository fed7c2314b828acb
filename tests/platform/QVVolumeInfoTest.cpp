#include "platform/QVVolumeInfo.h"

#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

TEST(QVVolumeInfo, NamesVolumesByLabelElseByMountPoint)
{
    EXPECT_EQ(QVVolumeInfo::volumeName("/", ""), "Startup Disk");
    EXPECT_EQ(QVVolumeInfo::volumeName("/", "System"), "System");
    EXPECT_EQ(QVVolumeInfo::volumeName("/media/me/USB STICK", ""), "USB STICK");
    EXPECT_EQ(QVVolumeInfo::volumeName("/media/me/USB STICK", "Backups"), "Backups");
}

// A tmpfs of 8 MiB: its mount point is a volume root named after it, a
// folder inside is not, and capacity and available space follow statvfs.
TEST(QVVolumeInfo, ReadsMountRootNameAndSpace)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("Scratch Disk"), "size=8m", whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot;
    tree.makeDir("Scratch Disk/inside");

    const QVVolumeInfo root = QVVolumeInfo::read(mount->path());
    EXPECT_TRUE(root.isMountRoot());
    EXPECT_EQ(root.mountPoint(), mount->path());
    EXPECT_EQ(root.fileSystemType(), "tmpfs");
    EXPECT_EQ(root.name(), "Scratch Disk");
    EXPECT_EQ(root.capacity(), 8u << 20);
    EXPECT_EQ(root.availableCapacity(), 8u << 20);

    tree.makeFile("Scratch Disk/inside/megabyte", 1 << 20);
    const QVVolumeInfo inside = QVVolumeInfo::read(tree.pathOf("Scratch Disk/inside"));
    EXPECT_FALSE(inside.isMountRoot());
    EXPECT_EQ(inside.mountPoint(), mount->path());
    EXPECT_EQ(inside.capacity(), 8u << 20);
    EXPECT_EQ(inside.availableCapacity(), (8u << 20) - (1u << 20));

    EXPECT_FALSE(QVVolumeInfo::read(tree.path()).isMountRoot());
    EXPECT_TRUE(QVVolumeInfo::read("/").isMountRoot());
}
