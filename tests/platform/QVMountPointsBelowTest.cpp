#include "platform/QVMountPointsBelow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> namesIn(const QVMountPointsBelow &mountPoints, std::string_view folder)
{
    const auto names = mountPoints.namesIn(folder);
    return std::vector<std::string>(names.begin(), names.end());
}

} // namespace

// Which mounts a walk of /data (on mount 30) passes by: those stacked on
// its own mount below it, by folder and name. Not /data itself, nor a
// sibling whose name only starts the same, nor a mount on one of the
// passed mounts (the walk never gets there), nor one mounted before a
// later mount hid the folder it stands in.
TEST(QVMountPointsBelow, AreTheMountsStackedOnTheRootsMountBelowIt)
{
    const QVMountTable table = QVMountTable::parse(
        "22 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "30 22 8:1 / /data rw - ext4 /dev/sdb1 rw\n"
        "31 30 0:40 / /data/archive rw - fuse.sshfs host: rw\n"
        "32 30 0:41 / /data/photos/My\\040Trip rw - nfs4 server:/trip rw\n"
        "33 30 0:42 / /data/photos/2019 rw - tmpfs tmpfs rw\n"
        "34 31 0:43 / /data/archive/inner rw - tmpfs tmpfs rw\n"
        "35 22 0:44 / /database rw - tmpfs tmpfs rw\n"
        "36 22 0:45 / /data/hidden rw - tmpfs tmpfs rw\n"
        "37 30 0:46 / /data rw - tmpfs tmpfs rw\n");
    QVFileFacts rootFacts;
    rootFacts.mode = S_IFDIR | 0755;
    rootFacts.mountId = 30;
    rootFacts.hasMountId = true;

    const QVMountPointsBelow mountPoints(table, "/data", rootFacts);
    EXPECT_FALSE(mountPoints.empty());
    EXPECT_EQ(namesIn(mountPoints, ""), std::vector<std::string>{"archive"});
    EXPECT_EQ(namesIn(mountPoints, "photos"), (std::vector<std::string>{"2019", "My Trip"}));
    EXPECT_TRUE(namesIn(mountPoints, "archive").empty());
    EXPECT_TRUE(namesIn(mountPoints, "photo").empty());

    // Where the kernel gives no mount ids, every mount below the path.
    rootFacts.hasMountId = false;
    const QVMountPointsBelow withoutIds(table, "/data", rootFacts);
    EXPECT_EQ(namesIn(withoutIds, ""), (std::vector<std::string>{"archive", "hidden"}));
    EXPECT_EQ(namesIn(withoutIds, "archive"), std::vector<std::string>{"inner"});

    // Below "/", a mount point's folder is its path without the slash.
    rootFacts.mountId = 22;
    rootFacts.hasMountId = true;
    const QVMountPointsBelow belowRoot(table, "/", rootFacts);
    EXPECT_EQ(namesIn(belowRoot, ""), (std::vector<std::string>{"data", "database"}));
    EXPECT_EQ(namesIn(belowRoot, "data"), std::vector<std::string>{"hidden"});

    EXPECT_TRUE(QVMountPointsBelow().empty());
    EXPECT_TRUE(QVMountPointsBelow(table, "/data/photos/2019", rootFacts).empty());
}
