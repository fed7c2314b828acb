// The PDF summary's duplicate check on real files: which files pair, what
// is never read, and the read limit.

#include "reports/QVSummaryDuplicateCheck.h"

#include "store/QVStoreFixture.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The scanned folder's counted files, largest first, as the summary's
// file list holds them.
QVScanNodeList fileList(const qvtest::StoreFixture &fx)
{
    return fx.store()->largestFilesUnderNode(fx.root(), 500);
}

std::vector<std::vector<std::string>> groupNames(const qvtest::StoreFixture &fx,
                                                 const QVSummaryDuplicateCheck::Result &result)
{
    std::vector<std::vector<std::string>> names;
    for (const auto &group : result.groups)
        names.push_back(fx.relative(group.files));
    return names;
}

} // namespace

// Three copies make one group with twice their size to save; files of the
// same size but other contents and a link put in a file's place make none.
// (Reflink copies: ReflinkedCopiesSaveNothing.)
TEST(QVSummaryDuplicateCheck, GroupsFilesOfEqualSizeAndContents)
{
    qvtest::StoreFixture fx;
    const std::string content = qvtest::randomBytes(64 * 1024, 1);
    for (const char *name : {"copy1", "copy2", "copy3", "linked"})
        fx.folder.makeFileWithContent(name, content);
    fx.folder.makeFileWithContent("other1", qvtest::randomBytes(64 * 1024, 2));
    fx.folder.makeFileWithContent("other2", qvtest::randomBytes(64 * 1024, 3));
    ASSERT_TRUE(fx.scan());
    QVScanNodeList files = fileList(fx);
    // After the scan, "linked" became a link to a copy: it is not read.
    ASSERT_EQ(::unlink(fx.folder.pathOf("linked").c_str()), 0);
    ASSERT_EQ(::symlink(fx.folder.pathOf("copy1").c_str(), fx.folder.pathOf("linked").c_str()), 0);

    const QVSummaryDuplicateCheck::Result result =
        QVSummaryDuplicateCheck(uint64_t(1) << 30).run(files, QVCancellationFlag());
    const std::vector<std::vector<std::string>> names = groupNames(fx, result);
    EXPECT_EQ(names, (std::vector<std::vector<std::string>>{{"copy1", "copy2", "copy3"}}));
    EXPECT_EQ(result.groups.front().saving, 2 * files.front()->size());
    EXPECT_EQ(result.unverifiedFiles, 0u);
}

// A reflink copy holds its original's blocks: removing it frees nothing, so
// it saves nothing. In a folder's scan both count their full size (as du
// counts them) and only the plain copy pairs with one of them; in a disk's
// scan the reflink copy counts on its original and has no size to list.
// Real reflinks, on btrfs; files above the size a disk's scan groups.
TEST(QVSummaryDuplicateCheck, ReflinkedCopiesSaveNothing)
{
    constexpr size_t size = 6 << 20;
    const struct {
        const char *name;
        qvtest::StoreOnBtrfs::Folder folder;
    } scans[] = {
        {"a folder's scan", qvtest::StoreOnBtrfs::Folder::Inside},
        {"a disk's scan", qvtest::StoreOnBtrfs::Folder::Top},
    };
    for (const auto &scan : scans) {
        SCOPED_TRACE(scan.name);
        for (const bool plainCopy : {false, true}) {
            SCOPED_TRACE(plainCopy ? "beside a plain copy" : "alone");
            qvtest::StoreOnBtrfs btrfs;
            std::string whyNot;
            if (!btrfs.make(whyNot, scan.folder))
                QV_SKIP_WITHOUT_FACILITY() << whyNot;
            qvtest::StoreFixture &fx = *btrfs.fx;
            const std::string content = qvtest::randomBytes(size, 40);
            fx.folder.makeFileWithContent("original", content);
            ASSERT_TRUE(qvtest::shareExtents(fx.folder.pathOf("original"), fx.folder.pathOf("reflinked"), whyNot))
                << whyNot;
            if (plainCopy)
                fx.folder.makeFileWithContent("plain copy", content);
            ASSERT_TRUE(fx.scan());
            const QVScanNodeList files = fileList(fx);

            const QVSummaryDuplicateCheck::Result result =
                QVSummaryDuplicateCheck(uint64_t(1) << 30).run(files, QVCancellationFlag());
            if (!plainCopy) {
                EXPECT_TRUE(result.groups.empty()) << ::testing::PrintToString(groupNames(fx, result));
                continue;
            }
            ASSERT_EQ(result.groups.size(), 1u) << ::testing::PrintToString(groupNames(fx, result));
            std::vector<std::string> names = fx.relative(result.groups.front().files);
            std::sort(names.begin(), names.end());
            EXPECT_TRUE(names == (std::vector<std::string>{"original", "plain copy"})
                        || names == (std::vector<std::string>{"plain copy", "reflinked"}))
                << ::testing::PrintToString(names);
            EXPECT_EQ(result.groups.front().saving, qvtest::allocatedBytes(fx.folder.pathOf("plain copy")));
        }
    }
}

// Past the read limit files are left unverified; digests the scan database
// holds for unchanged files pair them without reading them.
TEST(QVSummaryDuplicateCheck, StoredDigestsServeBeyondTheReadLimit)
{
    qvtest::StoreFixture fx;
    const std::string large = qvtest::randomBytes(256 * 1024, 4);
    const std::string small = qvtest::randomBytes(32 * 1024, 5);
    fx.folder.makeFileWithContent("large1", large);
    fx.folder.makeFileWithContent("large2", large);
    fx.folder.makeFileWithContent("small1", small);
    fx.folder.makeFileWithContent("small2", small);
    ASSERT_TRUE(fx.scan());
    const QVScanNodeList files = fileList(fx);

    // 300 KiB: the two large files (512 KiB) are not read at all, the
    // small ones are.
    const QVSummaryDuplicateCheck limited(300 * 1024);
    QVSummaryDuplicateCheck::Result result = limited.run(files, QVCancellationFlag());
    EXPECT_EQ(groupNames(fx, result), (std::vector<std::vector<std::string>>{{"small1", "small2"}}));
    EXPECT_EQ(result.unverifiedFiles, 2u);
    EXPECT_EQ(result.bytesRead, 2u * 32 * 1024);

    // The store's own duplicate run keeps digests of all four; with them
    // nothing needs reading.
    ASSERT_EQ(fx.store()->duplicateFilesUnderNode(fx.root(), nullptr, nullptr).size(), 4u);
    result = QVSummaryDuplicateCheck(0).run(files, QVCancellationFlag());
    EXPECT_EQ(groupNames(fx, result),
              (std::vector<std::vector<std::string>>{{"large1", "large2"}, {"small1", "small2"}}));
    EXPECT_EQ(result.bytesRead, 0u);
    EXPECT_EQ(result.unverifiedFiles, 0u);

    // A file rewritten since its digest was taken, its date put back (still
    // as the scan saw it), is read again, or, with no room left to read it,
    // not verified.
    struct stat before {};
    ASSERT_EQ(::stat(fx.folder.pathOf("large2").c_str(), &before), 0);
    fx.folder.makeFileWithContent("large2", large);
    qvtest::setModificationDate(fx.folder.pathOf("large2"),
                                double(before.st_mtim.tv_sec) + double(before.st_mtim.tv_nsec) / 1e9);
    result = QVSummaryDuplicateCheck(0).run(files, QVCancellationFlag());
    EXPECT_EQ(groupNames(fx, result), (std::vector<std::vector<std::string>>{{"small1", "small2"}}));
    EXPECT_EQ(result.unverifiedFiles, 1u);

    // A file changed since the scan takes no part at all: its twin has none
    // left to pair with.
    qvtest::setModificationDate(fx.folder.pathOf("large2"), 1500000000.5);
    result = QVSummaryDuplicateCheck(0).run(files, QVCancellationFlag());
    EXPECT_EQ(groupNames(fx, result), (std::vector<std::vector<std::string>>{{"small1", "small2"}}));
    EXPECT_EQ(result.unverifiedFiles, 0u);
}

// From the largest size down, stopping once six groups are known.
TEST(QVSummaryDuplicateCheck, StopsAtSixGroupsLargestSavingFirst)
{
    qvtest::StoreFixture fx;
    for (int size = 1; size <= 8; ++size) {
        const std::string content = qvtest::randomBytes(size_t(size) * 8192, unsigned(10 + size));
        fx.folder.makeFileWithContent("a" + std::to_string(size), content);
        fx.folder.makeFileWithContent("b" + std::to_string(size), content);
    }
    ASSERT_TRUE(fx.scan());
    const QVSummaryDuplicateCheck::Result result =
        QVSummaryDuplicateCheck(uint64_t(1) << 30).run(fileList(fx), QVCancellationFlag());
    ASSERT_EQ(result.groups.size(), 6u);
    EXPECT_EQ(fx.relative(result.groups.front().files), (std::vector<std::string>{"a8", "b8"}));
    EXPECT_EQ(fx.relative(result.groups.back().files), (std::vector<std::string>{"a3", "b3"}));
    // The two smallest sizes were never read.
    EXPECT_EQ(result.bytesRead, 2u * 8192 * (8 + 7 + 6 + 5 + 4 + 3));
}

// Copies pair by their contents, not their blocks: a copy with blocks
// allocated ahead and a sparse file beside its dense copy make groups, and
// each saves what removing all copies but the largest frees.
TEST(QVSummaryDuplicateCheck, CopiesPairWhateverBlocksTheyOccupy)
{
    qvtest::StoreFixture fx;
    const qvtest::FileGroups expected = qvtest::makeDuplicatePairs(fx.folder.path());
    ASSERT_TRUE(fx.scan());
    const QVSummaryDuplicateCheck::Result result =
        QVSummaryDuplicateCheck(uint64_t(1) << 30).run(fileList(fx), QVCancellationFlag());
    qvtest::FileGroups found;
    for (const QVSummaryDuplicateCheck::Group &group : result.groups) {
        const std::vector<std::string> names = fx.relative(group.files);
        found.insert(std::set<std::string>(names.begin(), names.end()));
        uint64_t total = 0;
        uint64_t largest = 0;
        for (const QVScanNodePtr &file : group.files) {
            total += file->size();
            largest = std::max(largest, file->size());
        }
        EXPECT_EQ(group.saving, total - largest) << names.front();
    }
    EXPECT_EQ(found, expected);
}
