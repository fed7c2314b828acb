#include "platform/QVCloneInspector.h"

#include "platform/QVFileFacts.h"
#include "platform/QVVolumeInfo.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;

bool readFacts(QVCloneInspector &inspector, const std::string &folder, const char *name, QVCloneFacts &facts,
               QVCloneInspector::Reading reading)
{
    QVFileFacts file;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(QVReadFileFacts(fd, name, file), 0) << name;
    const bool ok = inspector.read(fd, name, file.device(), facts, reading);
    ::close(fd);
    return ok;
}

uint64_t sharedBytesOf(const QVCloneFacts &facts)
{
    uint64_t bytes = 0;
    for (const QVPhysicalExtent &extent : facts.sharedExtents)
        bytes += extent.length;
    return bytes;
}

// The places of the shared extents as sorted runs, neighbours joined.
std::vector<std::pair<uint64_t, uint64_t>> sharedRunsOf(const QVCloneFacts &facts)
{
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (const QVPhysicalExtent &extent : facts.sharedExtents)
        runs.emplace_back(extent.physical, extent.physical + extent.length);
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<uint64_t, uint64_t>> joined;
    for (const auto &run : runs) {
        if (!joined.empty() && joined.back().second >= run.first)
            joined.back().second = std::max(joined.back().second, run.second);
        else
            joined.push_back(run);
    }
    return joined;
}

class QVCloneInspectorOnFileSystem : public qvtest::OnFreshFileSystem<> {};

struct ExpectedFacts {
    const char *name;
    bool isClone;
    uint64_t sharedBytes;
    uint64_t unsharedBytes;
};

} // namespace

// Reflinked copies changed afterwards in different ways, on a loop-mounted
// file system that shares extents: every extent is read (also past the
// first batch of a fragmented file), shared ones are told apart from the
// file's own wherever they lie, and a file with any shared extent is a clone.
TEST_P(QVCloneInspectorOnFileSystem, ReadsSharedAndOwnExtents)
{
    std::string whyNot;
    const std::string pool = mount->path();
    const std::string original = tree.makeFile("pool/original", MiB, 'o');
    tree.makeFile("pool/plain", MiB, 'p');
    tree.makeFile("pool/middle", MiB, 'm');
    const std::string preallocated = tree.makeFile("pool/preallocated", 0);
    const std::string fragmented = tree.makeFile("pool/fragmented", 0);
    // 600 separate 4 KiB extents with holes between: several FIEMAP calls.
    constexpr uint64_t pieces = 600;
    for (uint64_t i = 0; i < pieces; ++i)
        qvtest::writeBytesAt(fragmented, i * 8 * KiB, 4 * KiB, 'f');
    const int fd = ::open(preallocated.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::fallocate(fd, 0, 0, off_t(MiB)), 0);
    ::close(fd);
    mount->commit();
    if (!qvtest::shareExtents(original, pool + "/clone", whyNot))
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    ASSERT_TRUE(qvtest::shareExtents(original, pool + "/appended", whyNot)) << whyNot;
    qvtest::writeBytesAt(pool + "/appended", MiB, 512 * KiB, 'a');
    ASSERT_TRUE(qvtest::shareExtents(original, pool + "/rewritten", whyNot)) << whyNot;
    qvtest::writeBytesAt(pool + "/rewritten", 0, 4 * KiB, 'w');
    ASSERT_TRUE(qvtest::shareExtents(original, pool + "/middle", whyNot, 256 * KiB, 256 * KiB, 256 * KiB)) << whyNot;
    ASSERT_TRUE(qvtest::shareExtents(fragmented, pool + "/fragmented-copy", whyNot)) << whyNot;
    mount->commit();
    // Written but never flushed (makeFile would wait until it is placed):
    // its extents have no place yet, or just got one.
    std::ofstream(tree.pathOf("pool/unflushed"), std::ios::binary) << std::string(512 * KiB, 'u');

    const std::vector<ExpectedFacts> expected = {
        {"original", true, MiB, 0},
        {"clone", true, MiB, 0},
        {"appended", true, MiB, 512 * KiB},
        {"rewritten", true, MiB - 4 * KiB, 4 * KiB},
        {"middle", true, 256 * KiB, 768 * KiB},
        {"fragmented-copy", true, pieces * 4 * KiB, 0},
        {"plain", false, 0, MiB},
        {"preallocated", false, 0, MiB},
        {"unflushed", false, 0, 512 * KiB},
    };
    QVCloneInspector inspector;
    QVCloneFacts facts;
    for (const ExpectedFacts &file : expected) {
        SCOPED_TRACE(file.name);
        ASSERT_TRUE(readFacts(inspector, pool, file.name, facts, QVCloneInspector::Reading::AllExtents));
        EXPECT_EQ(facts.isClone, file.isClone);
        EXPECT_EQ(sharedBytesOf(facts), file.sharedBytes);
        EXPECT_EQ(facts.unsharedBytes, file.unsharedBytes);
        // Stopping at the first shared extent tells a clone just as well,
        // also where the first extent is the file's own.
        ASSERT_TRUE(readFacts(inspector, pool, file.name, facts, QVCloneInspector::Reading::UntilShared));
        EXPECT_EQ(facts.isClone, file.isClone);
    }

    // A copy shares the very bytes of its original; the fragmented copy
    // lists every piece.
    QVCloneFacts originalFacts;
    ASSERT_TRUE(readFacts(inspector, pool, "original", originalFacts, QVCloneInspector::Reading::AllExtents));
    ASSERT_TRUE(readFacts(inspector, pool, "clone", facts, QVCloneInspector::Reading::AllExtents));
    EXPECT_EQ(sharedRunsOf(facts), sharedRunsOf(originalFacts));
    ASSERT_TRUE(readFacts(inspector, pool, "fragmented-copy", facts, QVCloneInspector::Reading::AllExtents));
    EXPECT_EQ(facts.sharedExtents.size(), pieces);
}

INSTANTIATE_TEST_SUITE_P(SharingFileSystems, QVCloneInspectorOnFileSystem, ::testing::Values("btrfs", "xfs"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

// The volume's label names it.
TEST(QVCloneInspector, BtrfsVolumeIsNamedByItsLabel)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountBtrfs(tree.pathOf("pool"), "Clone Pool", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    EXPECT_EQ(QVVolumeInfo::read(mount->path()).name(), "Clone Pool");
}

// File systems that cannot share extents are not asked at all.
TEST(QVCloneInspector, AsksNothingWhereExtentsCannotBeShared)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("plain"), "size=1m", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    tree.makeFile("plain/file", 4096);
    QVCloneInspector inspector;
    QVCloneFacts facts;
    facts.isClone = true;
    facts.unsharedBytes = 1;
    EXPECT_FALSE(readFacts(inspector, mount->path(), "file", facts, QVCloneInspector::Reading::AllExtents));
    EXPECT_FALSE(facts.isClone);
    EXPECT_EQ(facts.unsharedBytes, 0u);
}
