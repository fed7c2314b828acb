/*
 * Tests that the disk list keeps only real, distinct disk mounts, both from a parsed
 * mountinfo-style table and from the live system, and that volume probing answers on another
 * thread. The probe tests also show that a reader that never returns yields one "unknown" answer
 * at the timeout, and that the same mount is not read again while that reader is still blocked.
 */
#include "platform/QVDiskList.h"
#include "platform/QVVolumeProbe.h"

#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>


TEST(QVDiskList, ListsWholeDiskMountsOutsideTheSystemTreesOncePerDevice)
{
    // Lines follow the kernel's mountinfo layout, where \040 stands for a space. They mix system
    // trees, pseudo and overlay file systems, a hidden mount, a bind of a subfolder and a second
    // mount of device 8:2.
    const QVMountTable table = QVMountTable::parse(
        "30 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 8:2 /user/data /srv/data rw - ext4 /dev/sda2 rw\n"
        "41 22 0:50 / /tmp rw - tmpfs tmpfs rw\n"
        "42 22 0:51 / /proc rw - proc proc rw\n"
        "43 22 8:17 / /run/media/me/USB\\040Stick rw - vfat /dev/sdb1 rw\n"
        "44 22 8:33 / /run/user/1000/doc rw - fuse.portal portal rw\n"
        "45 22 8:49 / /run/lock rw - ext4 /dev/sdd1 rw\n"
        "46 22 8:65 / /boot/efi rw - vfat /dev/sde1 rw\n"
        "47 22 8:81 / /mnt/hidden rw,x-gvfs-hide - ext4 /dev/sdf1 rw\n"
        "48 22 8:2 / /mnt/home-again rw - ext4 /dev/sda2 rw\n"
        "49 22 0:60 / /mnt/share rw - nfs4 server:/share rw\n"
        "50 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
        "51 22 0:61 / /var/lib/docker/overlay rw - overlay overlay rw\n"
        "52 22 8:97 / /media/backup rw - btrfs /dev/sdg1 rw\n");
    // "/" leads even though "/home" comes first in the table; the rest keep table order. Device
    // 8:2 appears once, as /home, its first whole-device mount.
    const std::vector<std::string> expected = {"/", "/home", "/run/media/me/USB Stick", "/mnt/share", "/media/backup"};
    EXPECT_EQ(QVDiskList::mountPoints(table), expected);
}

TEST(QVDiskList, ListsADiskMountedByTheTest)
{
    qvtest::TempTree tree;
    std::string whyNot;
    // Mounting needs privileges the test run may lack, so the test is skipped with the reason
    // rather than failed.
    auto disk = qvtest::ScopedMount::mountExt4(tree.pathOf("disk"), "", whyNot);
    if (!disk)
        GTEST_SKIP() << whyNot;
    const std::vector<std::string> disks = QVDiskList::mountedDisks();
    EXPECT_NE(std::find(disks.begin(), disks.end(), disk->path()), disks.end());
}

TEST(QVVolumeProbe, ReadsADisksFiguresOffTheMainThread)
{
    qvtest::TempTree tree;
    std::string whyNot;
    auto disk = qvtest::ScopedMount::mountTmpfs(tree.pathOf("disk"), "size=8m", whyNot);
    if (!disk)
        GTEST_SKIP() << whyNot;
    std::optional<QVVolumeFigures> answer;
    QVVolumeProbe::probe(disk->path(), [&](const QVVolumeFigures &figures) { answer = figures; });
    // The callback must run on another thread, so nothing can be set before probe() returns.
    EXPECT_FALSE(answer) << "answered before the call returned";
    ASSERT_TRUE(qvtest::spinUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->known);
    EXPECT_TRUE(answer->readable);
    // A tmpfs mounted with size=8m reports exactly 8 × 1024 × 1024 = 8388608 bytes.
    EXPECT_EQ(answer->totalBytes, 8u * 1024 * 1024);
    EXPECT_LE(answer->availableBytes, answer->totalBytes);
    EXPECT_EQ(answer->name, "disk");
}

// A read that does not come back (a dead network share) is answered
// "unknown" when the time is up, and the same mount is not read again
// while that read hangs.
TEST(QVVolumeProbe, AStuckReadIsAnsweredUnknownAndNotRepeated)
{
    auto gate = std::make_shared<qvtest::Gate>();
    const QVVolumeProbe::Reader stuck = [gate](const std::string &) {
        gate->wait();
        return QVVolumeFigures{true, "late", 100, 50, true};
    };
    const std::string mountPoint = "/qv-test/dead-share";
    std::vector<QVVolumeFigures> answers;
    QVVolumeProbe::probe(mountPoint, [&](const QVVolumeFigures &figures) { answers.push_back(figures); }, 50, stuck);
    ASSERT_TRUE(qvtest::spinUntil([&] { return !answers.empty(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(answers[0].known);
    // With a 50 ms timeout, the answer comes while the reader is still blocked in wait().
    EXPECT_EQ(gate->passed(), 0);

    QVVolumeProbe::probe(mountPoint, [&](const QVVolumeFigures &figures) { answers.push_back(figures); }, 5000, stuck);
    ASSERT_TRUE(qvtest::spinUntil([&] { return answers.size() == 2; }, std::chrono::seconds(2)));
    EXPECT_FALSE(answers[1].known);
    // arrived() is still 1, so the second probe found the first read still blocked and answered
    // without calling the reader again.
    EXPECT_EQ(gate->arrived(), 1);

    gate->open();
    ASSERT_TRUE(qvtest::spinUntil([&] { return gate->passed() == 1; }, std::chrono::seconds(10)));
    // The late figures reach nobody: each probe answers once.
    qvtest::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(answers.size(), 2u);
}
