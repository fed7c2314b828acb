#include "platform/QVVolumeInfo.h"

#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/statvfs.h>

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
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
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

// Space as df reports it: blocks reserved for root are neither used nor
// available, so they never show up as hidden space on a volume.
TEST(QVVolumeInfo, CapacityIsDfsUsedPlusAvailable)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountExt4(tree.pathOf("reserved"), "-m 10", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    tree.makeFile("reserved/data", 3 << 20);
    mount->commit();
    struct statvfs space {};
    ASSERT_EQ(::statvfs(mount->path().c_str(), &space), 0);
    ASSERT_GT(space.f_bfree, space.f_bavail) << "no blocks are reserved";

    unsigned long long used = 0, available = 0;
    const std::string command = "df -B1 --output=used,avail '" + mount->path() + "'";
    FILE *df = ::popen(command.c_str(), "r");
    ASSERT_NE(df, nullptr);
    ::fscanf(df, "%*[^\n]");
    const int read = ::fscanf(df, "%llu %llu", &used, &available);
    ::pclose(df);
    ASSERT_EQ(read, 2);

    const QVVolumeInfo info = QVVolumeInfo::read(mount->path());
    EXPECT_EQ(info.availableCapacity(), available);
    EXPECT_EQ(info.capacity() - info.availableCapacity(), used);
}

// A bind mount of a folder is a mount root of its own, but shows only part
// of its file system; the file system's own mount shows all of it.
TEST(QVVolumeInfo, TellsMountsOfPartOfAFileSystem)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto disk = qvtest::ScopedMount::mountTmpfs(tree.pathOf("disk"), "size=8m", whyNot);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    tree.makeDir("disk/shown");
    const auto view = qvtest::ScopedMount::mountBind(tree.pathOf("disk/shown"), tree.pathOf("view"), whyNot);
    if (!view)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;

    const QVVolumeInfo whole = QVVolumeInfo::read(disk->path());
    EXPECT_TRUE(whole.isMountRoot());
    EXPECT_TRUE(whole.mountsWholeFileSystem());
    const QVVolumeInfo part = QVVolumeInfo::read(view->path());
    EXPECT_TRUE(part.isMountRoot());
    EXPECT_EQ(part.mountPoint(), view->path());
    EXPECT_FALSE(part.mountsWholeFileSystem());
    EXPECT_EQ(part.capacity(), whole.capacity());
}
