// The Duplicates finder on reflink copies, which hold their original's
// blocks: real reflinks on a fresh btrfs, the folder scanned for real and
// its scan database written.

#include "cleanup/QVFeatureFilesGathering.h"

#include "platform/QVCancellationFlag.h"
#include "store/QVStoreFixture.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Removing a reflink copy frees nothing while its original stays: the
// finder never offers the two as duplicates, from the scan in memory or
// from its database, wherever they lie in the folder. A plain copy beside
// them pairs with one of the two.
TEST(ReflinkedDuplicatesTest, AReflinkCopyIsNoDuplicateOfItsOriginal)
{
    qvtest::StoreOnBtrfs btrfs;
    std::string whyNot;
    if (!btrfs.make(whyNot))
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    qvtest::StoreFixture &fx = *btrfs.fx;
    const std::string shared = qvtest::randomBytes(80 * 1024, 50);
    fx.folder.makeFileWithContent("music/original", shared);
    fx.folder.makeDir("backup");
    ASSERT_TRUE(qvtest::shareExtents(fx.folder.pathOf("music/original"), fx.folder.pathOf("backup/reflinked"), whyNot))
        << whyNot;
    fx.folder.makeFileWithContent("plain copy", shared);
    const std::string alone = qvtest::randomBytes(80 * 1024, 51);
    fx.folder.makeFileWithContent("photos/original", alone);
    ASSERT_TRUE(qvtest::shareExtents(fx.folder.pathOf("photos/original"), fx.folder.pathOf("photos/reflinked"), whyNot))
        << whyNot;
    ASSERT_TRUE(fx.scan());
    const QVScanNodePtr memory = qvtest::scannedTree(fx.folder.path());
    ASSERT_NE(memory, nullptr);

    for (const QVScanNodePtr &root : {memory, fx.root()}) {
        SCOPED_TRACE(root->scanStore() ? "database" : "memory");
        const QVFeatureFilesGathered gathered = QVFeatureFilesGathering::gather(
            QVFeatureFilesMode::Duplicates, root, QVExcludedPaths(std::vector<std::string>{}), {}, QVCancellationFlag());
        EXPECT_FALSE(gathered.error.has_value());
        std::vector<std::string> files = fx.relative(gathered.files);
        std::sort(files.begin(), files.end());
        EXPECT_TRUE(files == (std::vector<std::string>{"backup/reflinked", "plain copy"})
                    || files == (std::vector<std::string>{"music/original", "plain copy"}))
            << ::testing::PrintToString(files);
        EXPECT_EQ(gathered.duplicateGroups.size(), files.size());
    }
}

} // namespace
