// What the file finders gather below a folder, from a scan held in memory
// and from its scan database: real folders scanned, real databases, and a
// database made unreadable.

#include "cleanup/QVFeatureFilesGathering.h"

#include "QVCleanupTestSupport.h"
#include "cleanup/QVCleanupReason.h"
#include "engine/store/QVFileNameIndex.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVPath.h"
#include "store/QVScanStoreTestSupport.h"
#include "store/QVStoreFixture.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sqlite3.h>

namespace {

using namespace cleanup_test;
using Mode = QVFeatureFilesMode;

QVFeatureFilesGathered gather(Mode mode, const QVScanNodePtr &root, const std::vector<std::string> &excluded = {},
                              const QVFeatureFilesGathering::DuplicateProgress &progress = {})
{
    return QVFeatureFilesGathering::gather(mode, root, QVExcludedPaths(excluded), progress, QVCancellationFlag());
}

// Paths relative to `root` ("a/b"), in list order.
std::vector<std::string> relative(const QVScanNodeList &nodes, const std::string &root)
{
    std::vector<std::string> paths;
    for (const QVScanNodePtr &node : nodes)
        paths.push_back(node->url().substr(root.size() + 1));
    return paths;
}

// A folder of big files and duplicates: three identical photos, two files
// of one size with different contents, an empty file, and a twin of the
// song in a folder the Delete Queue holds.
class GatheringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        photo = qvtest::randomBytes(20000, 1);
        tree.makeFileWithContent("photos/beach.jpg", photo);
        tree.makeFileWithContent("photos/backup/beach.jpg", photo);
        tree.makeFileWithContent("photos/backup/beach copy.jpg", photo);
        tree.makeFileWithContent("same-size/one.bin", qvtest::randomBytes(30000, 2));
        tree.makeFileWithContent("same-size/two.bin", qvtest::randomBytes(30000, 3));
        const std::string song = qvtest::randomBytes(50000, 4);
        tree.makeFileWithContent("music/song.mp3", song);
        tree.makeFileWithContent("queued/song.mp3", song);
        tree.makeFile("video/film.mkv", 400000);
        tree.makeFile("empty", 0);
    }

    std::vector<std::string> excluded() const { return {tree.pathOf("queued")}; }

    qvtest::TempTree tree;
    // The scan databases, beside the scanned tree rather than in it.
    qvtest::TempTree databases;
    std::string photo;
};

TEST_F(GatheringTest, BigFilesListEveryFileLargestFirstWithoutTheQueuedOnesWithAndWithoutADatabase)
{
    const QVScanNodePtr memory = qvtest::scannedTree(tree.path());
    ASSERT_NE(memory, nullptr);
    const QVScanNodePtr stored = storedTree(memory, databases.pathOf("scan.sqlite"));
    ASSERT_NE(stored, nullptr);
    for (const QVScanNodePtr &root : {memory, stored}) {
        SCOPED_TRACE(root->scanStore() ? "database" : "memory");
        const QVFeatureFilesGathered gathered = gather(Mode::BigFiles, root, excluded());
        EXPECT_FALSE(gathered.error.has_value());
        const std::vector<std::string> files = relative(gathered.files, tree.path());
        ASSERT_EQ(files.size(), 7u);
        EXPECT_EQ(files.front(), "video/film.mkv");
        EXPECT_EQ(std::count(files.begin(), files.end(), "queued/song.mp3"), 0);
        for (size_t i = 1; i < gathered.files.size(); ++i)
            EXPECT_GE(gathered.files[i - 1]->size(), gathered.files[i]->size());
    }
}

TEST_F(GatheringTest, DuplicatesAreFilesOfEqualSizeAndContentsAlikeInMemoryAndInTheDatabase)
{
    const QVScanNodePtr memory = qvtest::scannedTree(tree.path());
    ASSERT_NE(memory, nullptr);
    const QVScanNodePtr stored = storedTree(memory, databases.pathOf("scan.sqlite"));
    ASSERT_NE(stored, nullptr);
    for (const QVScanNodePtr &root : {memory, stored}) {
        SCOPED_TRACE(root->tree().source() == QVScanTree::Source::Database ? "database" : "memory");
        int progressReports = 0;
        const QVFeatureFilesGathered gathered =
            gather(Mode::Duplicates, root, excluded(), [&](const QVScanNodeList &, const QVDuplicateGroups &, bool) {
                ++progressReports;
            });
        EXPECT_FALSE(gathered.error.has_value());
        std::vector<std::string> files = relative(gathered.files, tree.path());
        std::sort(files.begin(), files.end());
        // The song's twin lies in the queue: it is not listed, but it still
        // counts in the song's group.
        EXPECT_EQ(files, (std::vector<std::string>{"music/song.mp3", "photos/backup/beach copy.jpg",
                                                   "photos/backup/beach.jpg", "photos/beach.jpg"}));
        const auto group = gathered.duplicateGroups.find(tree.pathOf("photos/beach.jpg"));
        ASSERT_NE(group, gathered.duplicateGroups.end());
        EXPECT_EQ(group->second->size(), 3u);
        EXPECT_EQ(gathered.duplicateGroups.at(tree.pathOf("photos/backup/beach.jpg")), group->second);
        EXPECT_GT(progressReports, 0);
        EXPECT_EQ(gathered.duplicateGroups.at(tree.pathOf("music/song.mp3"))->size(), 2u);
    }
}

// Copies pair by their contents, not their blocks: a copy with blocks
// allocated ahead and a sparse file beside its dense copy are duplicates;
// equal sizes with a different middle block are not. The same from the
// tree in memory and from its database.
TEST(DuplicatesByContentTest, CopiesPairWhateverBlocksTheyOccupyInMemoryAndInTheDatabase)
{
    qvtest::TempTree tree;
    const qvtest::FileGroups expected = qvtest::makeDuplicatePairs(tree.path());
    const QVScanNodePtr memory = qvtest::scannedTree(tree.path());
    ASSERT_NE(memory, nullptr);
    qvtest::TempTree databases;
    const QVScanNodePtr stored = storedTree(memory, databases.pathOf("pairs.sqlite"));
    ASSERT_NE(stored, nullptr);
    for (const QVScanNodePtr &root : {memory, stored}) {
        SCOPED_TRACE(root->scanStore() ? "database" : "memory");
        const QVFeatureFilesGathered gathered = gather(Mode::Duplicates, root);
        EXPECT_FALSE(gathered.error.has_value());
        qvtest::FileGroups groups;
        for (const QVScanNodePtr &file : gathered.files) {
            const auto group = gathered.duplicateGroups.find(file->url());
            ASSERT_NE(group, gathered.duplicateGroups.end()) << file->url();
            std::set<std::string> members;
            for (const std::string &member : relative(*group->second, tree.path()))
                members.insert(member);
            groups.insert(members);
            EXPECT_EQ(file->size(), qvtest::allocatedBytes(file->url())) << file->url();
        }
        EXPECT_EQ(groups, expected);
    }
}

// In memory as in a database: a clone whose blocks are counted on another
// file, a file gone since the scan and one changed since take no part.
TEST(DuplicatesInMemoryTest, ClonesCountedElsewhereAndFilesGoneOrChangedTakeNoPart)
{
    qvtest::TempTree tree;
    const std::string contents = qvtest::randomBytes(10000, 9);
    for (const char *name : {"a", "b", "clone", "vanished", "rewritten"})
        tree.makeFileWithContent(name, contents);
    const QVScanNodePtr root = qvtest::scannedTree(tree.path());
    ASSERT_NE(root, nullptr);
    childAt(root, "clone")->setCloneAllocationElsewhere(true);
    ::unlink(tree.pathOf("vanished").c_str());
    qvtest::setModificationDate(tree.pathOf("rewritten"), 1500000000);
    const QVFeatureFilesGathered gathered = gather(Mode::Duplicates, root);
    EXPECT_EQ(sortedPaths(gathered.files), (std::vector<std::string>{tree.pathOf("a"), tree.pathOf("b")}));
    EXPECT_EQ(gathered.duplicateGroups.size(), 2u);
}

// The Linux markers and the macOS ones give the same recommendations from
// the tree in memory and from its database, whose classification only
// preselects candidates: the rules decide, and a recommended folder hides
// what lies below it.
TEST(RecommendationsTest, SameRecommendationsFromMemoryAndFromTheDatabase)
{
    ScopedHome home("/home/ann");
    const double now = QVSecondsSince1970();
    const auto daysAgo = [now](double days) { return now - days * 86400; };
    constexpr uint64_t L = QVCleanupLargeSize;
    constexpr uint64_t T = QVCleanupTemporarySize;
    const QVScanNodePtr root = buildTree("/", {
        {"home/ann/.cache/thumbnails/blob", L, daysAgo(40)},
        {"home/ann/.cache/fresh/blob", L, daysAgo(2)},
        {"home/ann/Documents/.DS_Store", 6148, daysAgo(1)},
        {"home/ann/Downloads/image.iso", L, daysAgo(200)},
        {"home/ann/Downloads/film.mkv", L, daysAgo(200)},
        {"home/ann/old.tar", L, daysAgo(200)},
        {"var/cache/apt/archives.bin", L, daysAgo(40)},
        {"var/log/journal/system.journal", L, daysAgo(100)},
        {"tmp/build/.DS_Store", 10, daysAgo(1)},
        {"tmp/build/object.o", T, daysAgo(9)},
        {"tmp/session.dat", T, daysAgo(9)},
        {"var/tmp/recent.dat", T, daysAgo(3)},
        {"media/mac/private/tmp/left.dat", T, daysAgo(9)},
        // A user's cache on a mounted macOS disk: the rule wants "/Users/"
        // at the start of the path, so it is not recommended.
        {"media/mac/Users/ann/Library/Caches/com.app/data.db", L, daysAgo(40)},
        {"usr/share/big.zip", L, daysAgo(400)},
    });
    // The folders' own dates, as a scan records them.
    for (const char *folder : {"home/ann/.cache/thumbnails", "home/ann/.cache/fresh", "var/cache/apt", "var/log/journal",
                               "tmp/build", "media/mac/Users/ann/Library/Caches/com.app"})
        childAt(root, folder)->setModificationDate(daysAgo(40 + (std::string(folder).find("log") != std::string::npos ? 60 : 0)));
    childAt(root, "home/ann/.cache/fresh")->setModificationDate(daysAgo(2));

    const std::map<std::string, QString> expected = {
        {"/home/ann/.cache/thumbnails", QVCleanupReasonCache},
        {"/home/ann/Documents/.DS_Store", QVCleanupReasonDesktopMetadata},
        {"/home/ann/Downloads/image.iso", QVCleanupReasonOldDownloadedArchive},
        {"/home/ann/Downloads/film.mkv", QVCleanupReasonOldDownload},
        {"/home/ann/old.tar", QVCleanupReasonOldArchive},
        {"/var/cache/apt", QVCleanupReasonCache},
        {"/var/log/journal", QVCleanupReasonLogs},
        // The folder's own date is old, but a file in it was written
        // yesterday: the folder is active; the file is recommended itself.
        {"/tmp/build/.DS_Store", QVCleanupReasonDesktopMetadata},
        {"/tmp/session.dat", QVCleanupReasonTemporary},
        {"/media/mac/private/tmp/left.dat", QVCleanupReasonTemporary},
    };
    qvtest::TempTree temp;
    const QVScanNodePtr stored = storedTree(root, temp.pathOf("recommendations.sqlite"));
    ASSERT_NE(stored, nullptr);
    for (const QVScanNodePtr &from : {root, stored}) {
        SCOPED_TRACE(from->scanStore() ? "database" : "memory");
        const QVFeatureFilesGathered gathered = gather(Mode::Recommendations, from);
        EXPECT_FALSE(gathered.error.has_value());
        std::map<std::string, QString> found;
        for (const QVScanNodePtr &node : gathered.files) {
            const std::string path = QVStandardizePath(node->url());
            ASSERT_TRUE(gathered.cleanupReasons.count(path)) << path;
            found[path] = gathered.cleanupReasons.at(path);
        }
        EXPECT_EQ(found, expected);
        for (size_t i = 1; i < gathered.files.size(); ++i)
            EXPECT_GE(gathered.files[i - 1]->size(), gathered.files[i]->size());
    }
    // Below a queued folder nothing is recommended.
    const QVFeatureFilesGathered withQueue = gather(Mode::Recommendations, stored, {"/home/ann", "/tmp"});
    for (const QVScanNodePtr &node : withQueue.files) {
        EXPECT_FALSE(QVPathIsEqualOrBelow(node->url(), "/home/ann")) << node->url();
        EXPECT_FALSE(QVPathIsEqualOrBelow(node->url(), "/tmp")) << node->url();
    }
    EXPECT_EQ(withQueue.files.size(), expected.size() - 7);
}

// A folder is inactive only when nothing inside it changed: its own date
// says only when entries came or went directly in it. A journal folder
// whose own date is old while a subfolder is written every minute, or a
// cache whose deep file is fresh, is recommended neither from memory nor
// from the database; the same folders left alone are.
TEST(RecommendationsTest, AFolderIsInactiveOnlyWhenNothingInsideChanged)
{
    ScopedHome home("/home/ann");
    const double now = QVSecondsSince1970();
    const auto daysAgo = [now](double days) { return now - days * 86400; };
    constexpr uint64_t L = QVCleanupLargeSize;
    struct Case {
        const char *folder;
        const char *inside;
        double insideAge;
        const char *reason; // none when active
    };
    const Case cases[] = {
        {"var/log/journal", "var/log/journal/machine/system.journal", 0.01, nullptr},
        {"var/log/old", "var/log/old/machine/system.journal", 200, QVCleanupReasonLogs},
        {"home/ann/.cache/app", "home/ann/.cache/app/a/b/c/blob", 1, nullptr},
        {"home/ann/.cache/idle", "home/ann/.cache/idle/a/b/c/blob", 60, QVCleanupReasonCache},
    };
    std::vector<TreeFile> list;
    for (const Case &c : cases)
        list.push_back({c.inside, L, daysAgo(c.insideAge)});
    const QVScanNodePtr root = buildTree("/", list);
    // Every folder's own date is old, as when entries were last added long ago.
    std::vector<QVScanNode *> folders{root.get()};
    while (!folders.empty()) {
        QVScanNode *folder = folders.back();
        folders.pop_back();
        folder->setModificationDate(daysAgo(300));
        for (QVScanNode *child : folder->storedChildren())
            if (child->isDirectory())
                folders.push_back(child);
    }
    qvtest::TempTree temp;
    const QVScanNodePtr stored = storedTree(root, temp.pathOf("activity.sqlite"));
    ASSERT_NE(stored, nullptr);
    for (const QVScanNodePtr &from : {root, stored}) {
        SCOPED_TRACE(from->scanStore() ? "database" : "memory");
        const QVFeatureFilesGathered gathered = gather(Mode::Recommendations, from);
        EXPECT_FALSE(gathered.error.has_value());
        for (const Case &c : cases) {
            SCOPED_TRACE(c.folder);
            const auto found = gathered.cleanupReasons.find("/" + std::string(c.folder));
            if (c.reason) {
                ASSERT_NE(found, gathered.cleanupReasons.end());
                EXPECT_EQ(found->second, QString::fromLatin1(c.reason));
            } else {
                EXPECT_EQ(found, gathered.cleanupReasons.end());
            }
        }
    }
}

// A recommended folder is listed once and none of its contents; an
// excluded item is left out with everything below it.
TEST(RecommendationsTest, ARecommendedFolderStandsForItsContentsAndAnExcludedOneForNothing)
{
    ScopedHome home("/home/ann");
    const double old = QVSecondsSince1970() - 40 * 86400;
    const QVScanNodePtr root = buildTree("/home/ann", {
        {".cache/app/blob", QVCleanupLargeSize, old},
        {".cache/app/more/blob2", QVCleanupLargeSize, old},
        {"keep/.DS_Store", 10, old},
        {"keep/a.txt", 5, old},
        {"docs/.DS_Store", 10, old},
        {"docs/empty", 0, old},
    });
    childAt(root, ".cache/app")->setModificationDate(old);
    const QVFeatureFilesGathered gathered = gather(Mode::Recommendations, root, {"/home/ann/keep"});
    EXPECT_EQ(sortedPaths(gathered.files),
              (std::vector<std::string>{"/home/ann/.cache/app", "/home/ann/docs/.DS_Store"}));
    EXPECT_EQ(gathered.cleanupReasons.size(), 2u);
    EXPECT_EQ(gathered.cleanupReasons.at("/home/ann/.cache/app"), QString::fromUtf8(QVCleanupReasonCache));
    EXPECT_EQ(gathered.cleanupReasons.at("/home/ann/docs/.DS_Store"), QString::fromUtf8(QVCleanupReasonDesktopMetadata));
}

TEST_F(GatheringTest, SearchGathersAnIndexOfTheNamesAndListsNothingYet)
{
    const QVScanNodePtr memory = qvtest::scannedTree(tree.path());
    ASSERT_NE(memory, nullptr);
    const QVScanNodePtr stored = storedTree(memory, databases.pathOf("scan.sqlite"));
    ASSERT_NE(stored, nullptr);
    for (const QVScanNodePtr &root : {memory, stored}) {
        SCOPED_TRACE(root->tree().source() == QVScanTree::Source::Database ? "database" : "memory");
        const QVFeatureFilesGathered gathered = gather(Mode::Search, root);
        ASSERT_NE(gathered.nameIndex, nullptr);
        EXPECT_TRUE(gathered.files.empty());
        EXPECT_EQ(gathered.nameIndex->count(), 8u);
        EXPECT_EQ(gathered.nameIndex->matchingIDs(*QVWildcardPattern::forNameQuery(QStringLiteral("BEACH")), 0).size(),
                  3u);
    }
}

// Every query reports its own failure: a list that could not be read ends
// with the reason, never as an empty list that looks complete.
TEST_F(GatheringTest, AnUnreadableDatabaseIsReportedByEveryMode)
{
    const QVScanNodePtr memory = qvtest::scannedTree(tree.path());
    ASSERT_NE(memory, nullptr);
    const std::string database = databases.pathOf("scan.sqlite");
    const QVScanNodePtr stored = storedTree(memory, database);
    ASSERT_NE(stored, nullptr);
    {
        qvtest::RawDatabase raw(database);
        raw.exec("ALTER TABLE items RENAME TO gone");
    }
    {
        // The store's connection sees the new schema.
        std::lock_guard guard(stored->scanStore()->lock());
        sqlite3_exec(stored->scanStore()->database(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    for (const Mode mode : {Mode::BigFiles, Mode::Duplicates, Mode::Recommendations, Mode::Search}) {
        SCOPED_TRACE(QVFeatureFilesTexts::sheetTitle(mode).toStdString());
        const QVFeatureFilesGathered gathered = gather(mode, stored);
        ASSERT_TRUE(gathered.error.has_value());
        EXPECT_EQ(gathered.error->domain, QString::fromUtf8(QVSQLiteErrorDomain));
        EXPECT_FALSE(gathered.error->localizedDescription.isEmpty());
        EXPECT_TRUE(gathered.files.empty());
    }
}

} // namespace
