#include "QVDirectoryScannerTestSupport.h"

#include "engine/QVScanSettings.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/btrfs.h>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace scannertest;

// Scans of file systems that share extents, and of mounts that show part of a file system.

namespace {

constexpr uint64_t MiB = 1 << 20;

// What a volume scan makes of one file of the shared-extent tree.
struct ExpectedClone {
    const char *path;
    uint64_t size;
    bool isClone;
};

// The used space `btrfs filesystem du` finds below `path`: what its files
// hold alone plus their shared space counted once. Nothing when the tool
// cannot tell.
std::optional<uint64_t> btrfsPhysicalUsage(const std::string &path)
{
    const std::string command = "btrfs filesystem du -s --raw '" + path + "' 2>/dev/null";
    FILE *output = ::popen(command.c_str(), "r");
    if (!output)
        return std::nullopt;
    unsigned long long total = 0, exclusive = 0, shared = 0;
    ::fscanf(output, "%*[^\n]");
    const int read = ::fscanf(output, "%llu %llu %llu", &total, &exclusive, &shared);
    ::pclose(output);
    if (read != 3)
        return std::nullopt;
    return exclusive + shared;
}

uint64_t walkedTotalOf(const QVScanNode &root)
{
    uint64_t total = 0;
    for (const QVScanNodePtr &each : root.children())
        if (!each->isVirtualNode())
            total += each->size();
    return total;
}

class QVDirectoryScannerOnSharingFileSystem : public qvtest::OnFreshFileSystem<QVDirectoryScannerTest> {};

} // namespace

// Reflinked copies changed afterwards on a loop-mounted file system that
// shares extents. A whole-volume scan counts each file's own extents and
// every shared byte once, on the file met first, so its walked total is
// the physical usage of its files; a folder scan gives each copy its full
// size. Every clone is marked, whichever of its extents is shared.
TEST_P(QVDirectoryScannerOnSharingFileSystem, CountsSharedExtentsOnceAtAVolumeRoot)
{
    std::string whyNot;
    const std::string pool = mount->path();
    const std::string base = tree.makeFile("pool/base", 8 * MiB, 'b');
    const std::string plain = tree.makeFile("pool/plain", 6 * MiB, 'p');
    for (const char *name : {"small/one", "small/two", "small/three"})
        tree.makeFile(std::string("pool/") + name, 8192, 's');
    tree.makeFile("pool/copies/middle", 16 * MiB, 'm');
    mount->commit();
    // appended: the whole base and 50 MiB of its own; rewritten: the base
    // with its first 4 KiB replaced; middle: 4 MiB of the base in the middle
    // of 16 MiB; whole: the base again.
    if (!qvtest::shareExtents(base, pool + "/copies/appended", whyNot))
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    qvtest::writeBytesAt(pool + "/copies/appended", 8 * MiB, 50 * MiB, 'a');
    ASSERT_TRUE(qvtest::shareExtents(base, pool + "/copies/rewritten", whyNot)) << whyNot;
    qvtest::writeBytesAt(pool + "/copies/rewritten", 0, 4096, 'r');
    ASSERT_TRUE(qvtest::shareExtents(base, pool + "/copies/middle", whyNot, 2 * MiB, 4 * MiB, 6 * MiB)) << whyNot;
    ASSERT_TRUE(qvtest::shareExtents(base, pool + "/copies/whole", whyNot)) << whyNot;
    mount->commit();

    const ScanOutcome volume = scan(pool);
    ASSERT_TRUE(volume.root);
    const QVScanNodePtr &root = volume.root;
    ASSERT_TRUE(root->isVolumeRoot());
    const std::vector<ExpectedClone> expected = {
        {"base", 8 * MiB, true},
        {"copies/appended", 50 * MiB, true},
        {"copies/middle", 12 * MiB, true},
        {"copies/rewritten", 4096, true},
        {"copies/whole", 0, true},
        {"plain", qvtest::allocatedBytes(plain), false},
    };
    for (const ExpectedClone &file : expected) {
        SCOPED_TRACE(file.path);
        const QVScanNode *node = find(root, file.path);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->size(), file.size);
        EXPECT_EQ(node->isAPFSClone(), file.isClone);
        EXPECT_EQ(node->cloneSharedSize(), file.isClone ? qvtest::allocatedBytes(pool + "/" + file.path) : 0);
        EXPECT_EQ(node->cloneAllocationElsewhere(), file.isClone && file.size == 0);
    }
    // Every file's own bytes, the base once.
    uint64_t physical = (8 + 50 + 12) * MiB + 4096 + qvtest::allocatedBytes(plain);
    for (const char *name : {"small/one", "small/two", "small/three"})
        physical += qvtest::allocatedBytes(pool + "/" + name);
    EXPECT_EQ(walkedTotalOf(*root), physical);
    if (GetParam() == "btrfs") {
        const std::optional<uint64_t> truth = btrfsPhysicalUsage(pool);
        if (truth)
            EXPECT_EQ(walkedTotalOf(*root), *truth);
        else
            ADD_FAILURE() << "btrfs filesystem du gave no figures";
    }
    // The volume root stands for the used space, never less than the walk
    // found, and every folder is the sum of its children.
    EXPECT_GE(root->size(), walkedTotalOf(*root));
    expectConsistentSizes(root);

    const ScanOutcome folder = scan(pool + "/copies");
    ASSERT_TRUE(folder.root);
    for (const char *name : {"appended", "middle", "rewritten", "whole"}) {
        const QVScanNode *node = find(folder.root, name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_TRUE(node->isAPFSClone()) << name;
        EXPECT_FALSE(node->cloneAllocationElsewhere()) << name;
        EXPECT_EQ(node->size(), qvtest::allocatedBytes(pool + "/copies/" + name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(SharingFileSystems, QVDirectoryScannerOnSharingFileSystem, ::testing::Values("btrfs", "xfs"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

namespace {

// A mount that shows one folder of a larger file system, holding `inside`
// (relative to the tree) while the rest of the file system holds more.
struct PartialMount {
    std::vector<std::unique_ptr<qvtest::ScopedMount>> mounts; // the last one is scanned
    std::string inside;
};

using PartialMountMaker = PartialMount (*)(qvtest::TempTree &tree, std::string &whyNot);

// Completes `made` with the mount to scan, or leaves nothing when that
// could not be mounted.
PartialMount withView(PartialMount made, std::unique_ptr<qvtest::ScopedMount> view)
{
    if (!view)
        made.mounts.clear();
    else
        made.mounts.push_back(std::move(view));
    return made;
}

// A folder of a tmpfs mounted again elsewhere.
PartialMount bindMountOfAFolder(qvtest::TempTree &tree, std::string &whyNot)
{
    PartialMount made;
    auto disk = qvtest::ScopedMount::mountTmpfs(tree.pathOf("disk"), "size=64m", whyNot);
    if (!disk)
        return made;
    tree.makeFile("disk/elsewhere", 8 << 20, 'e');
    made.inside = tree.makeFile("disk/shown/inside", 6 << 20, 'i');
    made.mounts.push_back(std::move(disk));
    return withView(std::move(made),
                    qvtest::ScopedMount::mountBind(tree.pathOf("disk/shown"), tree.pathOf("view"), whyNot));
}

// A btrfs subvolume mounted on its own with subvol=.
PartialMount btrfsSubvolumeMount(qvtest::TempTree &tree, std::string &whyNot)
{
    PartialMount made;
    auto pool = qvtest::ScopedMount::mountBtrfs(tree.pathOf("pool"), "Pool", whyNot);
    if (!pool)
        return made;
    tree.makeFile("pool/elsewhere", 8 << 20, 'e');
    if (!makeSubvolume(pool->path(), "vol")) {
        whyNot = "cannot make a btrfs subvolume";
        return made;
    }
    made.inside = tree.makeFile("pool/vol/inside", 6 << 20, 'i');
    pool->commit();
    auto view = qvtest::ScopedMount::mountBtrfsSubvolume(*pool, "vol", tree.pathOf("view"), whyNot);
    made.mounts.push_back(std::move(pool));
    return withView(std::move(made), std::move(view));
}

struct PartialMountCase {
    const char *name;
    PartialMountMaker make;
};

void PrintTo(const PartialMountCase &testCase, std::ostream *stream)
{
    *stream << testCase.name;
}

class QVDirectoryScannerOnPartialMount : public QVDirectoryScannerTest,
                                         public ::testing::WithParamInterface<PartialMountCase> {};

} // namespace

// A mount of part of a file system is still a disk, but the space figures
// of the file system describe far more than it shows: its size is what the
// walk found, with no hidden space.
TEST_P(QVDirectoryScannerOnPartialMount, SizeIsTheWalkedTotal)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const PartialMount made = GetParam().make(tree, whyNot);
    if (made.mounts.empty())
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string view = made.mounts.back()->path();

    const ScanOutcome outcome = scan(view);
    ASSERT_TRUE(outcome.root);
    const QVScanNodePtr &root = outcome.root;
    EXPECT_TRUE(root->isVolumeRoot());
    EXPECT_GT(root->volumeCapacity(), 0u);
    EXPECT_EQ(child(root.get(), QVHiddenSpaceName), nullptr);
    EXPECT_EQ(root->size(), oracleOf(view).allocated);
    EXPECT_EQ(root->size(), qvtest::allocatedBytes(made.inside));
    expectConsistentSizes(root);

    // The whole file system scanned at its own mount point still stands
    // for all its used space.
    const ScanOutcome whole = scan(made.mounts.front()->path());
    ASSERT_TRUE(whole.root);
    EXPECT_EQ(whole.root->size(), whole.root->volumeCapacity() - whole.root->volumeFreeSpace());
    EXPECT_GT(whole.root->size(), root->size());
}

INSTANTIATE_TEST_SUITE_P(
    PartialMounts, QVDirectoryScannerOnPartialMount,
    ::testing::Values(PartialMountCase{"bind", &bindMountOfAFolder}, PartialMountCase{"subvolume", &btrfsSubvolumeMount}),
    [](const auto &info) { return std::string(info.param.name); });
