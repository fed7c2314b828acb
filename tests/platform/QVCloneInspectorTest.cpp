#include "platform/QVCloneInspector.h"

#include "platform/QVFileFacts.h"
#include "platform/QVVolumeInfo.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

QVCloneFacts cloneFacts(QVCloneInspector &inspector, const std::string &folder, const char *name, bool *read = nullptr)
{
    QVCloneFacts facts;
    QVFileFacts file;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(QVReadFileFacts(fd, name, file), 0);
    const bool ok = inspector.read(fd, name, file.device(), facts);
    if (read)
        *read = ok;
    ::close(fd);
    return facts;
}

} // namespace

// On a loop-mounted btrfs: a reflinked copy and its original are one clone
// family sharing all their blocks; an ordinary copy is no clone.
TEST(QVCloneInspector, FindsReflinkedFilesOnBtrfs)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountBtrfs(tree.pathOf("pool"), "Clone Pool", whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot;
    tree.makeFile("pool/original", 256 * 1024, 'r');
    ::sync();
    const std::string copy = "cp --reflink=always '" + tree.pathOf("pool/original") + "' '" + tree.pathOf("pool/clone") + "'";
    const std::string plain = "cp --reflink=never '" + tree.pathOf("pool/original") + "' '" + tree.pathOf("pool/plain") + "'";
    if (std::system(copy.c_str()) != 0)
        GTEST_SKIP() << "reflink copies are not possible here";
    ASSERT_EQ(std::system(plain.c_str()), 0);
    ::sync();

    QVCloneInspector inspector;
    const QVCloneFacts original = cloneFacts(inspector, mount->path(), "original");
    const QVCloneFacts clone = cloneFacts(inspector, mount->path(), "clone");
    const QVCloneFacts other = cloneFacts(inspector, mount->path(), "plain");
    EXPECT_TRUE(original.isClone);
    EXPECT_TRUE(clone.isClone);
    EXPECT_TRUE(clone.sharesAllBlocks);
    EXPECT_EQ(original.familyDevice, clone.familyDevice);
    EXPECT_EQ(original.familyPhysical, clone.familyPhysical);
    EXPECT_FALSE(other.isClone);
    EXPECT_NE(other.familyPhysical, clone.familyPhysical);

    // The volume's label names it.
    EXPECT_EQ(QVVolumeInfo::read(mount->path()).name(), "Clone Pool");
}

// File systems that cannot share extents are not asked at all.
TEST(QVCloneInspector, AsksNothingWhereExtentsCannotBeShared)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("plain"), "size=1m", whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot;
    tree.makeFile("plain/file", 4096);
    QVCloneInspector inspector;
    bool read = true;
    const QVCloneFacts facts = cloneFacts(inspector, mount->path(), "file", &read);
    EXPECT_FALSE(read);
    EXPECT_FALSE(facts.isClone);
}
