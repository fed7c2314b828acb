/*
 * Checks QVMountTable against text in the mountinfo format: how each line's fields and backslash
 * escapes are parsed, lookups by mount id and by device, and which mounts count as disks. A last
 * check compares the live table with a tmpfs the test mounts itself. The first two tests feed
 * fixed text to parse(), so they run anywhere. The last one is skipped when the mount cannot be
 * made or the kernel reports no mount ids.
 */
#include "platform/QVMountTable.h"

#include "platform/QVFileFacts.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>

TEST(QVMountTable, ParsesFieldsAndDecodesEscapedPaths)
{
    // Of these five lines only three are kept. The second has no fields. The last ends right after
    // the file system type, with no source or super options.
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
    // Each backslash followed by three octal digits becomes one byte: \040 a space, \011 a tab,
    // \012 a line feed, \134 a backslash.
    EXPECT_EQ(entry.mountPoint, "/mnt/My Disk\ttab\nnl\\slash");
    EXPECT_EQ(entry.fileSystemType, "tmpfs");
    // The source is decoded too. The optional fields shared:5 and master:2 before the lone dash
    // are skipped, so the fields after the dash line up.
    EXPECT_EQ(entry.source, "none x");
    EXPECT_EQ(entry.superOptions, "rw,size=8k");

    // A backslash not followed by three octal digits stays as it is, while the complete escape at
    // the end still decodes.
    EXPECT_EQ(QVDecodeMountField("a\\0b\\134"), "a\\0b\\");
    EXPECT_EQ(table.findByMountId(37u)->mountPoint, "/mnt/My Disk/inner");
    EXPECT_EQ(table.findByMountId(99u), nullptr);
    // Without mount ids, the deepest mount of the device that holds the path.
    EXPECT_EQ(table.findByDevice(0, 41, "/mnt/My Disk/inner/x")->mountId, 37u);
    EXPECT_EQ(table.findByDevice(254, 0, "/etc")->mountId, 22u);
    // A relative path lies under no mount point, so the lookup answers null.
    EXPECT_EQ(table.findByDevice(254, 0, "relative"), nullptr);
}

// Which mounts are the disks the overview lists.
TEST(QVMountTable, DisksAreWholeFileSystemsOfStorageTypesOncePerDeviceRootFirst)
{
    // Bind mount 40 is dropped because only a whole file system counts. Mount 42 repeats device
    // 8:33, so only 41 is kept. Root mount 22 comes first even though it is the second line.
    // /running and /boots stay while /run/lock and /boot/efi go, so excluded places match by whole
    // path components.
    const QVMountTable table = QVMountTable::parse(
        "30 22 8:17 / /media/user/USB\\040Stick rw - exfat /dev/sdb1 rw\n"
        "22 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 22 254:0 /home /srv/home-bind rw - ext4 /dev/vda rw\n"
        "41 22 8:33 / /mnt/backup rw - btrfs /dev/sdc1 rw\n"
        "42 22 8:33 / /mnt/backup-again rw - btrfs /dev/sdc1 rw\n"
        "43 22 0:50 / /run/media/user/CARD rw - vfat /dev/mmcblk0p1 rw\n"
        "44 22 0:51 / /run/user/1000/doc rw - fuse.portal portal rw\n"
        "45 22 0:52 / /run/lock rw - ext4 /dev/odd rw\n"
        "46 22 0:53 / /boot/efi rw - vfat /dev/sda1 rw\n"
        "47 22 0:54 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
        "48 22 0:55 / /tmp rw - tmpfs tmpfs rw\n"
        "49 22 0:56 / /var/lib/docker/overlay rw - overlay overlay rw\n"
        "50 22 0:57 / /mnt/hidden rw - ext4 /dev/sdd1 rw,x-gvfs-hide\n"
        "51 22 0:58 / /mnt/nfs rw - nfs4 server:/export rw\n"
        "52 22 0:59 / /mnt/sshfs rw - fuse.sshfs user@host: rw\n"
        "53 22 0:60 / /proc/fs/nfsd rw - ext4 /dev/odd2 rw\n"
        "54 22 0:61 / /running rw - ext4 /dev/sde1 rw\n"
        "55 22 0:62 / /boots rw - ext4 /dev/sdf1 rw\n");
    std::vector<std::string> mountPoints;
    for (const QVMountEntry &disk : table.disks())
        mountPoints.push_back(disk.mountPoint);
    EXPECT_EQ(mountPoints, (std::vector<std::string>{"/", "/media/user/USB Stick", "/mnt/backup",
                                                     "/run/media/user/CARD", "/mnt/nfs", "/mnt/sshfs", "/running",
                                                     "/boots"}));
}

// The live table agrees with statx about a mount made here.
TEST(QVMountTable, ListsAMountWithItsStatxMountId)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("with space"), "size=1m", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    QVFileFacts facts;
    ASSERT_EQ(QVReadFileFacts(AT_FDCWD, mount->path().c_str(), facts), 0);
    if (!facts.hasMountId)
        QV_SKIP_WITHOUT_FACILITY() << "this kernel reports no mount ids";
    const QVMountTable table = QVMountTable::read();
    const QVMountEntry *entry = table.findByMountId(facts.mountId);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mountPoint, mount->path());
    EXPECT_EQ(entry->fileSystemType, "tmpfs");
    // The mounted path must be the root of its mount, unless the kernel cannot say.
    EXPECT_TRUE(facts.isMountRoot || !facts.knowsMountRoot);
}
