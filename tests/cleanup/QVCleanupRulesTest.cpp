// The cleanup rules and the file tests beside them: one table of nodes and
// the reason each gets, the excluded-path test, the content digest and the
// order of the lists.

#include "cleanup/QVCleanupReason.h"
#include "cleanup/QVExcludedPaths.h"
#include "cleanup/QVFileDigest.h"
#include "engine/QVNodeOrder.h"

#include "QVCleanupTestSupport.h"
#include "engine/QVScanNode.h"
#include "platform/QVClock.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace cleanup_test;

// Shorthand for the two size limits the rules use, so rows can sit exactly at a limit (L, T) or
// one byte below it (L - 1, T - 1).
constexpr uint64_t L = QVCleanupLargeSize;
constexpr uint64_t T = QVCleanupTemporarySize;

// One row of the rule table: the node is built from path and folder flag, given the size and, when
// present, a date that many days back, then must get exactly `reason`; `virtualNode` and
// `aggregate` set the node flags that the refusal rows use.
struct RuleCase {
    const char *path;
    bool directory;
    uint64_t size;
    std::optional<double> ageDays; // none: the node has no date
    const char *reason;            // nullptr: not recommended
    bool virtualNode = false;
    bool aggregate = false;
};

// Each row is checked on its own node, so rows may repeat a path with one value changed; a row
// whose reason differs from its group, such as the archive under Caches, shows that a later rule
// applies once an earlier one fails.
const RuleCase ruleCases[] = {
    // 1: desktop metadata files of any size and age, never folders.
    {"/home/ann/Documents/.DS_Store", false, 1, std::nullopt, QVCleanupReasonDesktopMetadata},
    {"/home/ann/Documents/.ds_store", false, 6148, 1, QVCleanupReasonDesktopMetadata},
    {"/home/ann/Documents/.DS_Store", true, 2 * L, 400, nullptr},
    {"/home/ann/Documents/.DS_Store", false, 0, 400, nullptr},
    // 2 to 5: folders directly inside the macOS developer and backup markers.
    {"/Users/ann/Library/Application Support/MobileSync/Backup/abc", true, L, 91, QVCleanupReasonDeviceBackup},
    {"/Users/ann/Library/Application Support/MobileSync/Backup/abc", true, L, 89, nullptr},
    {"/Users/ann/Library/Developer/Xcode/Archives/2024-01-02/App.xcarchive", true, L, 200, QVCleanupReasonXcodeArchive},
    {"/Users/ann/Library/Developer/Xcode/Archives/2024-01-02/App", true, L, 200, nullptr},
    {"/Users/ann/Library/Developer/Xcode/DerivedData/Proj-abc", true, L, 31, QVCleanupReasonDerivedData},
    {"/Users/ann/Library/Developer/Xcode/DerivedData/Proj-abc", true, L, 29, nullptr},
    {"/Users/ann/Library/Developer/Xcode/iOS DeviceSupport/17.0", true, L, 181, QVCleanupReasonDeviceSupport},
    // 6: caches. At the threshold and one byte below, 31 against 29 days,
    // the marker folder itself and one level deeper.
    {"/Users/ann/Library/Caches/com.example.app", true, L, 31, QVCleanupReasonCache},
    {"/Users/ann/Library/Caches/com.example.app", true, L - 1, 31, nullptr},
    {"/Users/ann/Library/Caches/com.example.app", true, L, 29, nullptr},
    {"/Users/ann/Library/Caches", true, 3 * L, 31, nullptr},
    {"/Users/ann/Library/Caches/com.example.app/data", true, L, 31, nullptr},
    {"/Library/Caches/com.apple.app", true, L, 31, nullptr}, // protected
    {"/Users/ann/Library/Caches/big.bin", false, L, 31, nullptr},  // a file is no cache folder
    {"/Users/ann/Library/Caches/old.zip", false, L, 200, QVCleanupReasonOldArchive},
    {"/home/ann/.cache/thumbnails", true, L, 31, QVCleanupReasonCache},
    {"/home/ann/.cache/thumbnails", true, L - 1, 31, nullptr},
    {"/home/ann/.cache", true, 3 * L, 31, nullptr},
    {"/home/ann/.cache/thumbnails/large", true, L, 31, nullptr},
    {"/var/cache/apt", true, L, 31, QVCleanupReasonCache},
    {"/var/cache", true, 3 * L, 31, nullptr},
    {"/srv/var/cache/apt", true, L, 31, nullptr}, // "/var/cache/" counts at the start only
    // 7: temporary items, files and folders.
    {"/Volumes/Backup/private/tmp/big.bin", false, T, 8, QVCleanupReasonTemporary},
    {"/Volumes/Backup/private/tmp/big.bin", false, T - 1, 8, nullptr},
    {"/Volumes/Backup/private/tmp/big.bin", false, T, 6, nullptr},
    {"/private/tmp/big.bin", false, T, 8, nullptr}, // protected
    {"/tmp/big.bin", false, T, 8, QVCleanupReasonTemporary},
    {"/tmp/build", true, T, 8, QVCleanupReasonTemporary},
    {"/tmp/build/obj", true, T, 8, nullptr},
    {"/var/tmp/session.dat", false, T, 8, QVCleanupReasonTemporary},
    {"/srv/tmp/x.bin", false, T, 8, nullptr}, // "/tmp/" counts at the start only
    // 8: log folders.
    {"/Users/ann/Library/Logs/App", true, L, 91, QVCleanupReasonLogs},
    {"/Users/ann/Library/Logs/App", true, L, 89, nullptr},
    {"/var/log/journal", true, L, 91, QVCleanupReasonLogs},
    {"/var/log/journal/machine", true, L, 91, nullptr},
    {"/var/log/syslog.1", false, L, 91, nullptr}, // a file is no log folder
    // 9: large old files by kind and place, all four combinations.
    {"/home/ann/Downloads/image.dmg", false, L, 200, QVCleanupReasonOldDownloadedArchive},
    {"/home/ann/image.DMG", false, L, 200, QVCleanupReasonOldArchive},
    {"/home/ann/Downloads/movie.mov", false, L, 200, QVCleanupReasonOldDownload},
    {"/home/ann/movie.mov", false, L, 200, nullptr},
    {"/home/ann/Downloads/image.dmg", false, L - 1, 200, nullptr},
    {"/home/ann/Downloads/image.dmg", false, L, 179, nullptr},
    {"/home/ann/Downloads", true, L, 200, nullptr},
    // Refusals before any rule.
    {"/home/ann/Documents/.DS_Store", false, 10, 1, nullptr, true},
    {"/home/ann/Downloads/image.dmg", false, L, 200, nullptr, false, true},
    {"/", true, L, 400, nullptr},
    {"/home/ann", true, L, 400, nullptr},          // home
    {"/home", true, L, 400, nullptr},              // above home
    {"/Applications/Big.app", true, L, 400, nullptr},
    {"/usr/share/big.zip", false, L, 400, nullptr}, // an archive, but protected
    {"/etc/backup.tar", false, L, 400, nullptr},
    {"/var/lib/images/disk.iso", false, L, 400, nullptr},
};

// HOME is pointed at /home/ann for every test of the fixture and restored afterwards, so the home
// and above-home refusal rows and the Downloads rows resolve against that fixed folder rather than
// the real user's.
class CleanupRulesTest : public ::testing::Test {
protected:
    ScopedHome home{"/home/ann"};
};

TEST_F(CleanupRulesTest, EachNodeGetsTheReasonOfTheFirstRuleThatHolds)
{
    // Read once, so every row's date is set back from the same instant.
    const double now = QVSecondsSince1970();
    for (const RuleCase &c : ruleCases) {
        const QVScanNodePtr node = QVScanNode::create(c.path, c.directory);
        node->setSize(c.size);
        node->setVirtualNode(c.virtualNode);
        node->setAggregate(c.aggregate);
        // Rows without an age leave the node undated, as the first .DS_Store row does, which still
        // gets its reason because that rule takes no age.
        if (c.ageDays)
            node->setModificationDate(now - *c.ageDays * 86400);
        // A null expected reason means an empty QString; on failure the message names the path,
        // whether it is a folder, the size and the age, with -1 standing for no date.
        EXPECT_EQ(QVCleanupReasonForNode(node.get()), c.reason ? QString::fromUtf8(c.reason) : QString())
            << c.path << (c.directory ? " (folder)" : "") << " size " << c.size << " age "
            << (c.ageDays ? *c.ageDays : -1);
    }
    // A null node gets no reason rather than failing.
    EXPECT_TRUE(QVCleanupReasonForNode(nullptr).isEmpty());
}

TEST_F(CleanupRulesTest, ANodeWithoutADateTakesTheFilesDateAndAMissingFileIsNotOld)
{
    qvtest::TempTree tree;
    // The file holds only 100 bytes on disk while the node is given size L below, so the size
    // rules read the node's size, and only the missing date falls back to the file.
    const std::string path = tree.makeFile("Downloads/old.zip", 100);
    setAgeInDays(path, 200);
    const QVScanNodePtr node = QVScanNode::create(path, false);
    node->setSize(L);
    EXPECT_EQ(QVCleanupReasonForNode(node.get()), QString::fromUtf8(QVCleanupReasonOldDownloadedArchive));
    // Asking 199 and 201 days brackets the 200 days the file was set back.
    EXPECT_TRUE(QVNodeIsOlderThanDays(*node, 199));
    EXPECT_FALSE(QVNodeIsOlderThanDays(*node, 201));

    // This path inside the tree is never created, so the node has neither a date nor a file to
    // take one from; it counts as not older even than 0 days and so gets no reason.
    const QVScanNodePtr gone = QVScanNode::create(tree.pathOf("Downloads/gone.zip"), false);
    gone->setSize(L);
    EXPECT_FALSE(QVNodeIsOlderThanDays(*gone, 0));
    EXPECT_TRUE(QVCleanupReasonForNode(gone.get()).isEmpty());
}

// Paths are given in lower case with the marker slashed on both sides; a node counts as direct
// only when exactly one non-empty name follows the marker, so the marker folder itself, a trailing
// slash and anything deeper are all false.
TEST(CleanupMarkerTest, OnlyTheNameRightAfterTheFirstMarkerIsADirectChild)
{
    const struct {
        const char *path;
        bool direct;
    } cases[] = {
        {"/users/ann/library/caches/com.example.app", true},
        {"/users/ann/library/caches", false},
        {"/users/ann/library/caches/", false},
        {"/users/ann/library/caches/com.example.app/data", false},
        {"/users/ann/documents", false},
        // The first occurrence decides.
        {"/users/ann/library/caches/x/library/caches/y", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVPathIsDirectChildOfMarker(c.path, "/library/caches/"), c.direct) << c.path;
}

TEST(ExcludedPathsTest, CoverTheirItemsAndWhatLiesBelowThemButNoSiblingSharingAPrefix)
{
    // The list holds a plain item, one with a trailing slash and one with dot and dot-dot parts,
    // so matching must compare normalised paths: "/d/./e/../f" covers "/d/f/g".
    const std::vector<std::string> excluded = {"/a/photo", "/b/c/", "/d/./e/../f"};
    const struct {
        const char *path;
        bool excluded;
    } cases[] = {
        {"/a/photo", true},
        {"/a/photo/x.jpg", true},
        {"/a/photos", false},
        {"/a/photos/x.jpg", false},
        {"/a", false},
        {"/b/c", true},
        {"/b/c/d", true},
        {"/d/f/g", true},
        {"/a//photo/", true},
        {"/A/photo", false},
        {"", true},
    };
    // The prepared set must agree with the free function on every case, including doubled and
    // trailing slashes, a differing letter case and the empty path.
    const QVExcludedPaths prepared(excluded);
    for (const auto &c : cases) {
        EXPECT_EQ(QVPathIsUnderExcludedPaths(c.path, excluded), c.excluded) << c.path;
        EXPECT_EQ(prepared.contains(c.path), c.excluded) << c.path;
    }
    // An empty path counts as excluded even against an empty list, while "/a" is not.
    EXPECT_TRUE(QVPathIsUnderExcludedPaths("", {}));
    EXPECT_FALSE(QVPathIsUnderExcludedPaths("/a", {}));
}

TEST(FileDigestTest, DigestsContentsAndGivesNoneForWhatCannotBeRead)
{
    qvtest::TempTree tree;
    // Expected results are the lowercase hex digests of the empty content and of "abc".
    EXPECT_EQ(QVSHA256HexForFileURL(tree.makeFileWithContent("empty", "")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(QVSHA256HexForFileURL(tree.makeFileWithContent("abc", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Larger than one read: the pieces join into the digest of the whole.
    const std::string large = qvtest::randomBytes(3 * 1048576 + 17, 5);
    EXPECT_EQ(QVSHA256HexForFileURL(tree.makeFileWithContent("large", large)),
              QVSHA256HexForFileURL(tree.makeFileWithContent("copy", large)));

    // Only a readable regular file has a digest: a missing path, a folder, a symbolic link (even
    // to the readable "abc") and a FIFO all give none.
    EXPECT_FALSE(QVSHA256HexForFileURL(tree.pathOf("missing")).has_value());
    EXPECT_FALSE(QVSHA256HexForFileURL(tree.makeDir("folder")).has_value());
    ASSERT_EQ(::symlink(tree.pathOf("abc").c_str(), tree.pathOf("link").c_str()), 0);
    EXPECT_FALSE(QVSHA256HexForFileURL(tree.pathOf("link")).has_value());
    ASSERT_EQ(::mkfifo(tree.pathOf("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(QVSHA256HexForFileURL(tree.pathOf("fifo")).has_value());
}

// As an unprivileged user, who cannot open a file without read permission.
TEST(FileDigestTest, AFileThatCannotBeOpenedHasNoDigest)
{
    // The test runs twice: the first run makes a mode-0 file in a tree opened to everyone and
    // reruns itself as nobody with the path in QV_TEST_FILE, since a privileged user could still
    // read the file; the child run does the check.
    if (!qvtest::isNobodyChild()) {
        qvtest::TempTree tree;
        qvtest::openToEveryone(tree);
        const std::string unreadable = tree.makeFileWithContent("unreadable", "secret");
        ::chmod(unreadable.c_str(), 0);
        qvtest::expectPassesAsNobody({{"QV_TEST_FILE", unreadable}});
        return;
    }
    const std::string unreadable = ::getenv("QV_TEST_FILE");
    // The file must be visible, so the missing digest comes from the read permission and not from
    // a missing path.
    ASSERT_EQ(::access(unreadable.c_str(), F_OK), 0);
    EXPECT_FALSE(QVSHA256HexForFileURL(unreadable).has_value());
}

TEST(NodeOrderTest, LargerFirstThenNamesWithNumbersByValue)
{
    QVScanNodeList nodes = {
        sized("/x/file10", 5), sized("/x/big", 9), sized("/x/File2", 5), sized("/x/file1", 5), sized("/y/a", 5),
    };
    // Larger first; equal sizes by full path, with digits compared by value and letter case
    // ignored, so file1, File2 and file10 follow in that order and /x comes before /y.
    QVSortNodesBySizeThenPath(nodes);
    EXPECT_EQ(pathsOf(nodes), (std::vector<std::string>{"/x/big", "/x/file1", "/x/File2", "/x/file10", "/y/a"}));
    // Equal sizes now go by the last name only, so /y/a moves ahead of every /x/file.
    QVSortNodesBySizeThenName(nodes);
    EXPECT_EQ(pathsOf(nodes), (std::vector<std::string>{"/x/big", "/y/a", "/x/file1", "/x/File2", "/x/file10"}));
    // The comparator is strict: file2 sorts before file10, and not the other way round.
    EXPECT_TRUE(QVCompareNodesBySizeThenPath(*sized("/x/file2", 1), *sized("/x/file10", 1)));
    EXPECT_FALSE(QVCompareNodesBySizeThenPath(*sized("/x/file10", 1), *sized("/x/file2", 1)));
}

} // namespace
