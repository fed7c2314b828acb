#include "platform/QVMountTable.h"

#include "platform/QVFileFacts.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>

TEST(QVMountTable, ParsesFieldsAndDecodesEscapedPaths)
{
    const QVMountTable table = QVMountTable::parse(
        "22 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "not a mount line\n"
        "36 22 0:41 /sub /mnt/My\\040Disk\\011tab\\012nl\\134slash rw shared:5 master:2 - tmpfs none\\040x "
        "rw,size=8k\n"
        "37 22 0:41 / /mnt/My\\040Disk/inner rw - tmpfs tmpfs rw\n"
        "38 22 0:7 / /short rw - proc\n");
    ASSERT_EQ(table.entries().size(), 3u);
    const QVMountEntry &entry = table.entries()[1];
    EXPECT_EQ(entry.mountId, 36u);
    EXPECT_EQ(entry.parentId, 22u);
    EXPECT_EQ(entry.deviceMajor, 0u);
    EXPECT_EQ(entry.deviceMinor, 41u);
    EXPECT_EQ(entry.root, "/sub");
    EXPECT_EQ(entry.mountPoint, "/mnt/My Disk\ttab\nnl\\slash");
    EXPECT_EQ(entry.fileSystemType, "tmpfs");
    EXPECT_EQ(entry.source, "none x");
    EXPECT_EQ(entry.superOptions, "rw,size=8k");

    EXPECT_EQ(QVDecodeMountField("a\\0b\\134"), "a\\0b\\");
    EXPECT_EQ(table.findByMountId(37u)->mountPoint, "/mnt/My Disk/inner");
    EXPECT_EQ(table.findByMountId(99u), nullptr);
    // Without mount ids, the deepest mount of the device that holds the path.
    EXPECT_EQ(table.findByDevice(0, 41, "/mnt/My Disk/inner/x")->mountId, 37u);
    EXPECT_EQ(table.findByDevice(254, 0, "/etc")->mountId, 22u);
    EXPECT_EQ(table.findByDevice(254, 0, "relative"), nullptr);
}

// The live table agrees with statx about a mount made here.
TEST(QVMountTable, ListsAMountWithItsStatxMountId)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("with space"), "size=1m", whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot;
    QVFileFacts facts;
    ASSERT_EQ(QVReadFileFacts(AT_FDCWD, mount->path().c_str(), facts), 0);
    if (!facts.hasMountId)
        GTEST_SKIP() << "this kernel reports no mount ids";
    const QVMountTable table = QVMountTable::read();
    const QVMountEntry *entry = table.findByMountId(facts.mountId);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mountPoint, mount->path());
    EXPECT_EQ(entry->fileSystemType, "tmpfs");
    EXPECT_TRUE(facts.isMountRoot || !facts.knowsMountRoot);
}
