#include "support/QVMissingFacility.h"
#include "support/QVScanFilesFixture.h"
#include "store/QVScanStoreTestSupport.h"

#include "engine/legacy/QVLegacyScanArchive.h"
#include "support/QVKeyedArchiveBuilder.h"
#include "support/QVPropertyListWriter.h"
#include "support/QVTestSystem.h"
#include "support/QVFifoDeadline.h"

#include "engine/store/QVRetainedScans.h"

#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVFileOperations.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {
namespace {

std::string historyFile(const DataFolder &folder, const std::string &name)
{
    return folder.history() + "/" + name;
}

void writeBytes(const std::string &path, const QByteArray &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
    ASSERT_TRUE(out.good()) << path;
}

// Every entry of a folder, hidden ones included.
std::set<std::string> entriesOf(const std::string &folder)
{
    std::set<std::string> names;
    if (DIR *listing = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(listing))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        ::closedir(listing);
    }
    return names;
}

// A scan of `files` files below `location`.
QVScanNodePtr scanOfManyFiles(const std::string &location, int files)
{
    QVScanNodePtr root = QVScanNode::create(location, true);
    root->setScanDate(1700000000.0);
    for (int i = 0; i < files; ++i) {
        QVScanNodePtr file = QVScanNode::create(location + "/a file with a longer name " + std::to_string(i) + ".txt",
                                                false);
        file->setSize(4096);
        root->addChild(std::move(file));
    }
    return root;
}

// A save never fills the disk: one that would leave less than 1 GiB (or 5 %
// of the disk, on a larger one) free writes nothing at all, and says how
// much it needs and what the disk has.
TEST(QVScanHistoryFiles, ASaveThatWouldLeaveTooLittleFreeWritesNothing)
{
    DataFolder folder;
    std::string whyNot;
    auto disk = ScopedMount::mountTmpfs(folder.data(), "size=64m", whyNot);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs: " << whyNot;
    const QVScanNodePtr root = scanOfManyFiles("/srv/photos", 2000);
    const QVScanHistoryFiles::SaveResult result = QVScanHistoryFiles::writeScan(
        root, QVScanHistoryFiles::newHistoryPath(1700000000.0), QVScanHistoryFiles::newPendingCachePath());
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.copied);
    ASSERT_TRUE(result.shortage);
    // The copy of the cache counts too: a tmpfs cannot clone.
    EXPECT_EQ(result.shortage->needed, 2 * QVScanStore::estimatedFileSize(root));
    EXPECT_EQ(result.shortage->kept, uint64_t(1) << 30);
    EXPECT_EQ(result.shortage->available, disk->availableBytes());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, ENOSPC);
    EXPECT_EQ(entriesOf(folder.data()), std::set<std::string>{"History"});
    EXPECT_TRUE(entriesOf(folder.history()).empty());

    // 1 GiB, or 5 % of a disk larger than 20 GiB.
    EXPECT_EQ(QVScanHistoryFiles::spaceKeptFree(uint64_t(100) << 30), uint64_t(5) << 30);
    EXPECT_EQ(QVScanHistoryFiles::spaceKeptFree(uint64_t(10) << 30), uint64_t(1) << 30);
}

// A disk that fills up while the save writes (another program wrote to it
// after the save looked): the write, or the copy that follows it, fails for
// want of space, and what the save wrote is removed again, the History file
// included, so the disk is not left full.
TEST(QVScanHistoryFiles, ASaveThatRunsOutOfSpaceRemovesWhatItWrote)
{
    const QVScanNodePtr root = scanOfManyFiles("/srv/photos", 20000);
    uint64_t fileBytes = 0;
    {
        TempTree trial;
        ASSERT_TRUE(QVScanStore::writeRootNode(root, trial.pathOf("trial.sqlite"), nullptr));
        struct stat facts {};
        ASSERT_EQ(::stat(trial.pathOf("trial.sqlite").c_str(), &facts), 0);
        fileBytes = uint64_t(facts.st_blocks) * 512;
    }
    // Plenty free, as the disk said before it filled up.
    const QVScanHistoryFiles::SpaceReader plenty = [](const std::string &, uint64_t &capacity, uint64_t &available) {
        capacity = uint64_t(1) << 40;
        available = uint64_t(1) << 39;
        return true;
    };
    const struct {
        const char *name;
        uint64_t diskBytes;
    } cases[] = {
        {"the History file does not fit", fileBytes / 2},
        {"the copy does not fit", fileBytes * 3 / 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder folder;
        std::string whyNot;
        auto disk = ScopedMount::mountTmpfs(folder.data(), "size=" + std::to_string(c.diskBytes / 1024 + 1) + "k", whyNot);
        if (!disk)
            QV_SKIP_WITHOUT_FACILITY() << "no tmpfs: " << whyNot;
        const QVScanHistoryFiles::SaveResult result = QVScanHistoryFiles::writeScan(
            root, QVScanHistoryFiles::newHistoryPath(1700000000.0), QVScanHistoryFiles::newPendingCachePath(), plenty);
        EXPECT_FALSE(result.written);
        EXPECT_FALSE(result.copied);
        EXPECT_FALSE(result.store);
        ASSERT_TRUE(result.shortage);
        EXPECT_EQ(result.shortage->needed, 2 * QVScanStore::estimatedFileSize(root));
        EXPECT_EQ(entriesOf(folder.data()), std::set<std::string>{"History"});
        EXPECT_TRUE(entriesOf(folder.history()).empty());
    }
}

// A folder a hundred thousand levels deep: the sum of its paths, and so its
// file, grows with the square of the depth (some 20 GB here). The save must
// say so at once, reading each name once rather than each path, and write
// nothing; a chain shallow enough to fit is written, within its estimate.
TEST(QVScanHistoryFiles, ADeepFolderIsRefusedAtOnceOrWrittenWhenItFits)
{
    TempTree tree;
    std::string whyNot;
    const auto mount = ScopedMount::mountTmpfs(tree.pathOf("deep"), "size=64m,nr_inodes=200000", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const QVScanHistoryFiles::SpaceReader disk = [](const std::string &, uint64_t &capacity, uint64_t &available) {
        capacity = uint64_t(100) << 30;
        available = uint64_t(10) << 30;
        return true;
    };
    const struct {
        const char *name;
        size_t depth;
        bool fits;
    } cases[] = {
        {"a", 100000, false},
        {"b", 2000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::close(makeFolderChain(mount->path(), c.depth, c.name));
        const QVScanNodePtr root = scannedTree(mount->path() + "/" + c.name);
        ASSERT_TRUE(root);
        DataFolder folder;
        const std::string historyPath = QVScanHistoryFiles::newHistoryPath(1700000000.0);
        const QVScanHistoryFiles::SaveResult result =
            QVScanHistoryFiles::writeScan(root, historyPath, QVScanHistoryFiles::newPendingCachePath(), disk);
        const uint64_t estimate = QVScanStore::estimatedFileSize(root);
        EXPECT_EQ(result.written, c.fits);
        EXPECT_EQ(result.shortage.has_value(), !c.fits);
        if (!c.fits) {
            EXPECT_GT(estimate, uint64_t(10) << 30);
            // The History file and its copy as the cache: the copy takes
            // room of its own only where the data folder's disk cannot
            // share blocks between files (ext4), not on XFS or btrfs.
            const uint64_t copies = QVFolderCanCloneFiles(folder.history()) ? 1 : 2;
            EXPECT_EQ(result.shortage->needed, copies * estimate);
            EXPECT_TRUE(entriesOf(folder.history()).empty());
            continue;
        }
        struct stat facts {};
        ASSERT_EQ(::stat(historyPath.c_str(), &facts), 0);
        EXPECT_LE(uint64_t(facts.st_size), estimate);
        ASSERT_TRUE(result.store);
        EXPECT_EQ(RawDatabase(historyPath).integer("SELECT COUNT(*) FROM items"), int64_t(c.depth));
    }
}

// Pruning keeps the newest scan of every location and the file just written,
// and judges age by the scan date inside the file, not by its name.
TEST(QVScanHistoryFiles, PruningKeepsEachLocationsNewestAndTheFileJustWritten)
{
    DataFolder folder;
    QVScanHistoryFiles::historyDirectory();
    // The only scan of /srv/a, older than every other scan.
    writeScanFile(historyFile(folder, historyFileName(5000, 0xA)), "/srv/a", 100);
    // 200 scans of /srv/b, saved in date order.
    for (int i = 0; i < 200; ++i)
        writeScanFile(historyFile(folder, historyFileName(10000 + i, 0xB)), "/srv/b", 1000 + i);
    // /srv/c: an old scan under the largest name, and a newer one.
    writeScanFile(historyFile(folder, historyFileName(999999, 0xC)), "/srv/c", 50);
    writeScanFile(historyFile(folder, historyFileName(20000, 0xC)), "/srv/c", 3000);
    // Saved after a clock went back: smallest name, earliest date.
    const std::string justWritten = writeScanFile(historyFile(folder, historyFileName(1, 0xB)), "/srv/b", 10);
    // A scan database of its own whose metadata can no longer be read:
    // ordered by the time in its name.
    const std::string broken = writeScanFile(historyFile(folder, historyFileName(7, 0xD)), "/srv/d", 20);
    RawDatabase(broken).exec("DROP TABLE scan_metadata");
    ASSERT_EQ(QVScanHistoryFiles::historyDatabases().size(), 205u);

    QVScanHistoryFiles::pruneHistory(justWritten);

    const std::set<std::string> names = historyNames();
    EXPECT_EQ(names.size(), 200u);
    const struct {
        std::string name;
        bool kept;
    } expectations[] = {
        {historyFileName(5000, 0xA), true},     // newest (and only) scan of its location
        {historyFileName(1, 0xB), true},        // the file just written
        {historyFileName(20000, 0xC), true},    // newest of /srv/c
        {historyFileName(999999, 0xC), false},  // largest name, but an old scan
        {historyFileName(7, 0xD), false},       // unreadable, oldest by its name
        {historyFileName(10000, 0xB), false},   // the three oldest scans of /srv/b
        {historyFileName(10001, 0xB), false},
        {historyFileName(10002, 0xB), false},
        {historyFileName(10003, 0xB), true},
        {historyFileName(10199, 0xB), true},
    };
    for (const auto &expected : expectations)
        EXPECT_EQ(names.count(expected.name) == 1, expected.kept) << expected.name;
}

TEST(QVScanHistoryFiles, PruningRemovesTheOldestScansOfOneLocationAndNeverANewestOne)
{
    struct Case {
        const char *name;
        std::vector<std::string> locations; // one file per entry, dates 1, 2, 3, …
        size_t limit;
        std::vector<double> keptDates;
    };
    const Case cases[] = {
        {"one location over the cap", {"/a", "/a", "/a", "/a", "/a"}, 3, {3, 4, 5}},
        {"at the cap", {"/a", "/a", "/a"}, 3, {1, 2, 3}},
        {"more locations than room", {"/a", "/b", "/c", "/d", "/e"}, 3, {1, 2, 3, 4, 5}},
        {"old single scans survive", {"/a", "/b", "/c", "/c", "/c", "/c"}, 3, {1, 2, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder folder;
        QVScanHistoryFiles::historyDirectory();
        for (size_t i = 0; i < c.locations.size(); ++i)
            writeScanFile(historyFile(folder, historyFileName(static_cast<long long>(i + 1))), c.locations[i], double(i + 1));
        QVScanHistoryFiles::pruneHistory(std::string(), c.limit);
        std::vector<double> kept;
        for (const std::string &path : QVScanHistoryFiles::historyDatabases())
            kept.push_back(metadataOf(path)->scanDate);
        EXPECT_EQ(kept, c.keptDates);
    }
}

TEST(QVScanHistoryFiles, NameOrderComparesTheLeadingNumberAsANumber)
{
    const struct {
        const char *a;
        const char *b;
        bool aFirst;
    } cases[] = {
        {"9-Z.sqlite", "10-A.sqlite", true},
        {"1700000000000-B.sqlite", "999-C.sqlite", false},
        {"12-A.sqlite", "12-B.sqlite", true},
        {"S.sqlite", "1-A.sqlite", true}, // converted legacy names carry no number
        {"/h/100-A.sqlite", "/g/20-A.sqlite", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QVScanHistoryFiles::precedesInNameOrder(c.a, c.b), c.aFirst) << c.a << " vs " << c.b;
        EXPECT_EQ(QVScanHistoryFiles::precedesInNameOrder(c.b, c.a), !c.aFirst) << c.b << " vs " << c.a;
    }
}

// The newest scan of every location is restored, newest first; forgotten
// scans stay hidden; on equal dates the first History file wins over later
// ones and over the cache.
TEST(QVScanHistoryFiles, RestoresTheNewestScanOfEveryLocation)
{
    DataFolder folder;
    QVScanHistoryFiles::historyDirectory();
    writeScanFile(historyFile(folder, "100-a.sqlite"), "/srv/a", 1000);
    writeScanFile(historyFile(folder, "200-a.sqlite"), "/srv/a", 2000);
    writeScanFile(historyFile(folder, "300-b.sqlite"), "/srv/b", 1500);
    writeScanFile(historyFile(folder, "400-b.sqlite"), "/srv/b", 1500);    // tie: the earlier name stays
    writeScanFile(historyFile(folder, "500-c.sqlite"), "/srv/c", 1200);
    writeScanFile(historyFile(folder, "600-c.sqlite"), "/srv/c", 1800);
    writeScanFile(historyFile(folder, "700-d.sqlite"), "/srv/d", 900);
    writeScanFile(historyFile(folder, "800-nodate.sqlite"), "/srv/e", 5000);
    RawDatabase(historyFile(folder, "800-nodate.sqlite")).exec("UPDATE scan_metadata SET scan_date=NULL");
    writeScanFile(historyFile(folder, "900-nolocation.sqlite"), "/srv/f", 5000);
    RawDatabase(historyFile(folder, "900-nolocation.sqlite")).exec("UPDATE scan_metadata SET root_path=''");
    writeScanFile(folder.cache(), "/srv/b", 1500); // the cache of the tied scan

    struct Case {
        const char *name;
        QVScanHistoryFiles::ForgottenDates forgotten;
        std::vector<std::pair<std::string, std::string>> expected; // location, file name, newest first
    };
    const Case cases[] = {
        {"nothing forgotten",
         {},
         {{"/srv/a", "200-a.sqlite"}, {"/srv/c", "600-c.sqlite"}, {"/srv/b", "300-b.sqlite"}, {"/srv/d", "700-d.sqlite"}}},
        {"forgotten up to the newest scan hides the location",
         {{"/srv/c", 1800}},
         {{"/srv/a", "200-a.sqlite"}, {"/srv/b", "300-b.sqlite"}, {"/srv/d", "700-d.sqlite"}}},
        {"an older forgotten date leaves the later scan",
         {{"/srv/a", 1999.5}, {"/srv/d", 899}},
         {{"/srv/a", "200-a.sqlite"}, {"/srv/c", "600-c.sqlite"}, {"/srv/b", "300-b.sqlite"}, {"/srv/d", "700-d.sqlite"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVScanHistoryFiles::Restored restored = QVScanHistoryFiles::restoreNewestScans(c.forgotten);
        EXPECT_FALSE(restored.readError) << restored.readError->localizedDescription.toStdString();
        EXPECT_FALSE(restored.saveError);
        std::vector<std::pair<std::string, std::string>> found;
        for (const QVScanNodePtr &root : restored.roots) {
            ASSERT_TRUE(root->scanStore());
            found.emplace_back(root->url(), QVLastPathComponent(root->scanStore()->url()));
        }
        EXPECT_EQ(found, c.expected);
    }
    EXPECT_EQ(QVScanHistoryFiles::historyDatabases().size(), 9u) << "no copy of the cache was needed";
}

// A file that is no scan database, or one whose parent links form a loop
// (shown, it would hold nothing below a root that still counts the items
// of the loop), is reported and left out.
TEST(QVScanHistoryFiles, AnUnreadableFileIsReportedAndTheOthersAreStillRestored)
{
    const struct {
        const char *label;
        std::function<void(const std::string &)> write;
        QString reported; // part of the error; empty: any
    } cases[] = {
        {"not a database", [](const std::string &path) { writeBytes(path, "not a database at all"); }, QString()},
        {"a file inside itself",
         [](const std::string &path) {
             writeScanFile(path, "/srv/c", 500);
             RawDatabase(path).exec("UPDATE items SET parent_id=id WHERE path='/srv/c/file.bin'");
         },
         QString::fromUtf8(QVScanStoreLoopMessage)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        DataFolder folder;
        QVScanHistoryFiles::historyDirectory();
        c.write(historyFile(folder, "1-broken.sqlite"));
        writeScanFile(historyFile(folder, "2-a.sqlite"), "/srv/a", 1000);
        writeScanFile(historyFile(folder, "3-b.sqlite"), "/srv/b", 2000);
        const QVScanHistoryFiles::Restored restored = QVScanHistoryFiles::restoreNewestScans({});
        ASSERT_TRUE(restored.readError);
        EXPECT_FALSE(restored.readError->localizedDescription.isEmpty());
        EXPECT_TRUE(restored.readError->localizedDescription.contains(c.reported))
            << restored.readError->localizedDescription.toStdString();
        ASSERT_EQ(restored.roots.size(), 2u);
        EXPECT_EQ(restored.roots[0]->url(), "/srv/b");
        EXPECT_EQ(restored.roots[1]->url(), "/srv/a");
    }
}

// The newest scan of a location that cannot be shown (its items inside
// themselves, a schema this program does not know, a date that cannot be)
// no longer hides the older scans of that location: the newest one that
// can be shown is restored, and the damage is told.
TEST(QVScanHistoryFiles, ANewestScanThatCannotBeShownLeavesItsLocationToAnOlderOne)
{
    const struct {
        const char *label;
        std::string damage;
        QString reported; // empty: nothing is reported
    } cases[] = {
        {"its items lie inside themselves", "UPDATE items SET parent_id=id WHERE path='/srv/a/file.bin'",
         QString::fromUtf8(QVScanStoreLoopMessage)},
        {"it claims a newer schema", "PRAGMA user_version=4",
         QStringLiteral("This scan database was created by a newer version of Quorvane.")},
        {"its metadata claims a newer schema", "UPDATE scan_metadata SET schema_version=4",
         QStringLiteral("This scan database was created by a newer version of Quorvane.")},
        {"its date lies far past the year 9999", "UPDATE scan_metadata SET scan_date=1e300", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        DataFolder folder;
        QVScanHistoryFiles::historyDirectory();
        writeScanFile(historyFile(folder, "1-a.sqlite"), "/srv/a", 1000);
        writeScanFile(historyFile(folder, "2-a.sqlite"), "/srv/a", 2000);
        writeScanFile(historyFile(folder, "3-b.sqlite"), "/srv/b", 1500);
        RawDatabase(historyFile(folder, "2-a.sqlite")).exec(c.damage);

        for (const bool ofLocation : {false, true}) {
            const QVScanHistoryFiles::Restored restored = ofLocation
                ? QVScanHistoryFiles::restoreNewestScansOf({"/srv/a"}, {})
                : QVScanHistoryFiles::restoreNewestScans({});
            std::vector<std::string> files;
            for (const QVScanNodePtr &root : restored.roots)
                files.push_back(QVLastPathComponent(root->scanStore()->url()));
            const std::vector<std::string> expected = ofLocation ? std::vector<std::string>{"1-a.sqlite"}
                                                                 : std::vector<std::string>{"3-b.sqlite", "1-a.sqlite"};
            EXPECT_EQ(files, expected);
            EXPECT_EQ(restored.readError.has_value(), !c.reported.isEmpty());
            if (restored.readError) {
                EXPECT_TRUE(restored.readError->localizedDescription.contains(c.reported))
                    << restored.readError->localizedDescription.toStdString();
            }
        }
    }
}

// A scan kept only in the cache (a converted legacy archive, or a cache
// whose History file was lost) gets a History copy, so the next save of
// another location, which replaces the cache, cannot lose it.
TEST(QVScanHistoryFiles, ALegacyCacheIsConvertedAndGetsItsHistoryFile)
{
    DataFolder folder;
    TempTree scanned;
    scanned.makeFile("legacy/a.bin", 20000);
    const std::string location = scanned.pathOf("legacy");
    QVScanNodePtr source = scanTree(location, 1650000000.5, 20000);
    QVKeyedArchiveBuilder builder;
    QVScanHistoryFiles::dataDirectory();
    const std::string archive = folder.data() + "/LastScan.archive";
    writeBytes(archive, QVPropertyListWriter::toBinary(builder.archive(builder.addNode(*source))));

    QVScanHistoryFiles::Restored restored = QVScanHistoryFiles::restoreNewestScans({});
    EXPECT_FALSE(restored.readError);
    EXPECT_FALSE(restored.saveError);
    EXPECT_FALSE(pathExists(archive));
    ASSERT_TRUE(pathExists(folder.cache()));
    const std::vector<std::string> history = QVScanHistoryFiles::historyDatabases();
    ASSERT_EQ(history.size(), 1u);
    const std::optional<QVScanMetadata> twin = metadataOf(history[0]);
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->locationPath, location);
    EXPECT_DOUBLE_EQ(twin->scanDate, 1650000000.5);
    EXPECT_EQ(twin->logicalSize, 20000);
    ASSERT_EQ(restored.roots.size(), 1u);
    EXPECT_EQ(restored.roots[0]->scanStore()->url(), history[0]) << "the result is attached to its History file";

    // Another location's save replaces the cache; both scans come back.
    writeScanFile(QVScanHistoryFiles::newHistoryPath(1700000000), "/srv/other", 1700000000);
    writeScanFile(folder.cache(), "/srv/other", 1700000000);
    restored = QVScanHistoryFiles::restoreNewestScans({});
    ASSERT_EQ(restored.roots.size(), 2u);
    EXPECT_EQ(restored.roots[0]->url(), "/srv/other");
    EXPECT_EQ(restored.roots[1]->url(), location);
    EXPECT_EQ(QVScanHistoryFiles::historyDatabases().size(), 2u) << "a launch copies a cache only once";
}

TEST(QVScanHistoryFiles, DeleteFindsTheHistoryFileOfAResult)
{
    DataFolder folder;
    QVScanHistoryFiles::historyDirectory();
    const std::string a = writeScanFile(historyFile(folder, "1-a.sqlite"), "/srv/a", 1000);
    const std::string b = writeScanFile(historyFile(folder, "2-a.sqlite"), "/srv/a", 2000.25);
    writeScanFile(historyFile(folder, "3-c.sqlite"), "/srv/c", 2000.25);
    const std::string cache = writeScanFile(folder.cache(), "/srv/a", 2000.25);
    const struct {
        const char *name;
        std::string storePath;
        std::string location;
        std::optional<double> date;
        std::string found;
    } cases[] = {
        {"its store is a History file", a, "/srv/a", 2000.25, a},
        {"restored from the cache: the twin by date", cache, "/srv/a", 2000.25, b},
        {"a date just under a second away", cache, "/srv/a", 2001.2, b},
        {"a date a second away", cache, "/srv/a", 2001.25, ""},
        {"no store", "", "/srv/a", 999.5, a},
        {"no date", cache, "/srv/a", std::nullopt, ""},
        {"another location", cache, "/srv/b", 2000.25, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVScanHistoryFiles::historyFileForScan(c.storePath, c.location, c.date), c.found);
    }
    EXPECT_TRUE(QVScanHistoryFiles::cacheHoldsScan("/srv/a", 2000.9));
    EXPECT_TRUE(QVScanHistoryFiles::cacheHoldsScan("/srv/a", std::nullopt));
    EXPECT_FALSE(QVScanHistoryFiles::cacheHoldsScan("/srv/a", 1999));
    EXPECT_FALSE(QVScanHistoryFiles::cacheHoldsScan("/srv/c", 2000.25));
}

TEST(QVScanHistoryFiles, RemovingALocationRemovesEveryFileThatNamesIt)
{
    DataFolder folder;
    QVScanHistoryFiles::historyDirectory();
    writeScanFile(historyFile(folder, "1-a.sqlite"), "/srv/a", 1000);
    writeScanFile(historyFile(folder, "2-a.sqlite"), "/srv/a/sub/..", 2000);
    writeScanFile(historyFile(folder, "3-b.sqlite"), "/srv/b", 3000);
    writeBytes(historyFile(folder, "4-broken.sqlite"), "unreadable");
    writeScanFile(folder.cache(), "/srv/a", 2000);
    EXPECT_FALSE(QVScanHistoryFiles::removeAllScansOfLocation("/srv/a"));
    EXPECT_EQ(historyNames(), (std::set<std::string>{"3-b.sqlite", "4-broken.sqlite"}));
    EXPECT_FALSE(pathExists(folder.cache()));
    // The cache of another location stays.
    writeScanFile(folder.cache(), "/srv/b", 3000);
    EXPECT_FALSE(QVScanHistoryFiles::removeAllScansOfLocation("/srv/a"));
    EXPECT_TRUE(pathExists(folder.cache()));
}

TEST(QVScanHistoryFiles, StaleTemporaryFilesAreTheWritersAndThePendingCaches)
{
    DataFolder folder;
    QVScanHistoryFiles::historyDirectory();
    const struct {
        std::string path;
        bool stale;
    } files[] = {
        {folder.data() + "/LastScan-0B4C6B0E-3F0A-4B8E-9D0B-2C1A7A3E9F10.pending", true},
        {folder.data() + "/.LastScan.sqlite-1A2B3C4D-0000-4000-8000-0000000000AB.pending", true},
        {folder.data() + "/.ScanInProgress-1A2B3C4D-0000-4000-8000-0000000000AB.pending", true},
        {folder.history() + "/." + historyFileName(1700000000000, 0xAB) + "-0C0D0E0F-0000-4000-8000-0000000000CD.pending",
         true},
        {folder.data() + "/LastScan.sqlite", false},
        {folder.data() + "/Instance.lock", false},
        {folder.data() + "/notes.pending", false},
        {folder.data() + "/.LastScan.sqlite-1A2B.pending", false}, // no UUID: not a name the program gives
        {folder.history() + "/" + historyFileName(1700000000000, 0xAB), false},
        {folder.history() + "/LastScan-0B4C6B0E-3F0A-4B8E-9D0B-2C1A7A3E9F10.pending", false}, // beside the cache only
    };
    std::set<std::string> expected;
    for (const auto &file : files) {
        writeBytes(file.path, "x");
        if (file.stale)
            expected.insert(file.path);
    }
    const std::vector<std::string> stale = QVScanHistoryFiles::staleTemporaryFiles();
    EXPECT_EQ(std::set<std::string>(stale.begin(), stale.end()), expected);
    QVScanHistoryFiles::removeFiles(stale);
    for (const auto &file : files)
        EXPECT_EQ(pathExists(file.path), !file.stale) << file.path;
}

// A FIFO named like a scan beside a valid one: nothing waits on it for a
// writer. The launch restores the valid scan and counts the FIFO as a file
// it could not read; the listing, the walk over earlier scans and a save's
// prune go past it.
TEST(QVScanHistoryFiles, AFifoNamedLikeAScanIsUnreadableAndHoldsNothingUp)
{
    DataFolder folder;
    QVScanHistoryFiles::historyDirectory();
    const std::string valid = writeScanFile(historyFile(folder, historyFileName(2000000, 1)), "/srv/a", 2000);
    // Newer by its name, so every walk meets it first.
    const std::string fifo = historyFile(folder, historyFileName(3000000, 2));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    QVScanHistoryFiles::Restored restored;
    std::vector<std::string> earlier;
    std::optional<QVError> walkError;
    const bool ended = endsWithoutWaitingOnFifo(fifo, [&] {
        restored = QVScanHistoryFiles::restoreNewestScans({});
        QVForEachEarlierScan(QVRetainedScanURLs(), {"", "/srv/a", 5000.0}, false,
                             [&](const std::string &url, const QVScanMetadata &) {
                                 earlier.push_back(url);
                                 return true;
                             },
                             &walkError);
        QVScanHistoryFiles::pruneHistory(valid, 0);
    });
    ASSERT_TRUE(ended) << "a read waited on the FIFO";
    ASSERT_EQ(restored.roots.size(), 1u);
    EXPECT_EQ(restored.roots.front()->url(), "/srv/a");
    ASSERT_TRUE(restored.readError);
    EXPECT_TRUE(restored.readError->localizedDescription.contains(QStringLiteral("is not a regular file")))
        << restored.readError->localizedDescription.toStdString();
    EXPECT_EQ(earlier, std::vector<std::string>{valid});
    EXPECT_TRUE(walkError);
    EXPECT_TRUE(pathExists(valid));
    EXPECT_TRUE(pathExists(fifo)) << "not the program's to remove";
}

// History may be a link to a folder other programs keep files in too. The
// launch's sweep and a save's prune take only the program's own stale
// files (its names, regular files, scan databases by their content) and
// leave everything else there as it was, whether History is the folder
// itself or a link to it.
TEST(QVScanHistoryFiles, PruneAndSweepTakeOnlyTheProgramsOwnFiles)
{
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "History a link to a shared folder" : "History a folder");
        DataFolder folder;
        std::string shared = folder.history();
        if (throughLink) {
            shared = folder.tree().pathOf("shared");
            ASSERT_EQ(QVCreateDirectories(shared, 0777), 0);
            ASSERT_EQ(QVCreateDirectories(folder.data(), 0777), 0);
            ASSERT_EQ(::symlink(shared.c_str(), folder.history().c_str()), 0);
        }
        QVScanHistoryFiles::historyDirectory();
        const auto in = [&](const std::string &name) { return shared + "/" + name; };
        const std::string pendingTail = "-0C0D0E0F-0000-4000-8000-0000000000CD.pending";

        // Another program's files.
        RawDatabase(in("places.sqlite"), true).exec("CREATE TABLE visits(url TEXT)");
        RawDatabase(in("1234-notes.sqlite"), true).exec("CREATE TABLE notes(text TEXT)");
        // Named as this program names a scan, but no scan database.
        RawDatabase(in(historyFileName(5, 0xF)), true).exec("CREATE TABLE other(x)");
        writeBytes(in(historyFileName(4, 0xF)), "a text file");
        writeBytes(in(".places.sqlite.pending"), "x");
        writeBytes(in(".journal-0C0D0E0F-0000-4000-8000-0000000000CD.pending"), "x");
        // Not regular files, named as the program's own.
        const std::string fifo = in(historyFileName(6, 0xE));
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(in("." + historyFileName(6, 0xE) + pendingTail).c_str(), 0600), 0);
        ASSERT_EQ(::symlink(in("places.sqlite").c_str(), in(historyFileName(3, 0xE)).c_str()), 0);
        const std::set<std::string> foreign = entriesOf(shared);

        // The program's own: three scans of one location (the oldest two go
        // at a limit of one), one whose metadata is gone, and what a save
        // that ended early left.
        const std::string newest = writeScanFile(in(historyFileName(3000, 1)), "/srv/a", 3000);
        const std::string older = writeScanFile(in(historyFileName(2000, 1)), "/srv/a", 2000);
        const std::string oldest = writeScanFile(in(historyFileName(1000, 1)), "/srv/a", 1000);
        const std::string damaged = writeScanFile(in(historyFileName(1500, 1)), "/srv/b", 1500);
        RawDatabase(damaged).exec("DROP TABLE scan_metadata");
        const std::string ownPending = in("." + historyFileName(4000, 1) + pendingTail);
        writeBytes(ownPending, "half a copy");

        // Ends either way (the FIFO is let go at the deadline), so what
        // was taken is checked as well.
        EXPECT_TRUE(endsWithoutWaitingOnFifo(fifo, [] {
            QVScanHistoryFiles::removeFiles(QVScanHistoryFiles::staleTemporaryFiles());
            QVScanHistoryFiles::pruneHistory(std::string(), 1);
        })) << "a read waited on the FIFO";
        std::set<std::string> expected = foreign;
        expected.insert(QVLastPathComponent(newest));
        EXPECT_EQ(entriesOf(shared), expected);
        for (const std::string &gone : {older, oldest, damaged, ownPending})
            EXPECT_FALSE(pathExists(gone)) << gone;
    }
}

// A retained scan the user removes goes with the companions SQLite keeps
// beside it, and with the cache when that is a copy of the same scan (the
// next launch would bring it back from there). One this process still reads
// from is refused; one outside History is never touched.
TEST(QVScanHistoryFiles, RemovingARetainedScanTakesItsCompanionsAndItsCacheCopy)
{
    DataFolder folder;
    QVScanHistoryFiles::historyDirectory();
    const std::string removed = writeScanFile(historyFile(folder, "2000-A.sqlite"), "/srv/a", 2000);
    const std::string older = writeScanFile(historyFile(folder, "1000-A.sqlite"), "/srv/a", 1000);
    // Left empty: SQLite would take a journal with content for one to roll back.
    for (const char *companion : {"-journal", "-wal", "-shm"})
        writeBytes(removed + companion, "");
    writeBytes(older + "-journal", "");
    // The cache holds the removed scan, its date read back a little apart.
    writeScanFile(folder.cache(), "/srv/a", 2000.4);

    EXPECT_FALSE(QVScanHistoryFiles::removeRetainedScan(removed));
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        EXPECT_FALSE(pathExists(removed + suffix)) << suffix;
    EXPECT_FALSE(pathExists(folder.cache()));
    EXPECT_TRUE(pathExists(older));
    EXPECT_TRUE(pathExists(older + "-journal"));
    EXPECT_FALSE(QVScanHistoryFiles::removeRetainedScan(removed)) << "a file already gone counts as removed";

    // A cache of another scan of the location stays.
    writeScanFile(folder.cache(), "/srv/a", 3000);
    EXPECT_FALSE(QVScanHistoryFiles::removeRetainedScan(older));
    EXPECT_TRUE(pathExists(folder.cache()));

    // Open in this process: nothing is removed, and the reason names the file.
    const std::string open = writeScanFile(historyFile(folder, "4000-B.sqlite"), "/srv/b", 4000);
    {
        const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(open, nullptr);
        ASSERT_TRUE(store);
        const std::optional<QVError> refused = QVScanHistoryFiles::removeRetainedScan(open);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->localizedDescription.contains(QStringLiteral("4000-B.sqlite")));
        EXPECT_TRUE(refused->localizedDescription.contains(QStringLiteral("open in Quorvane")));
        EXPECT_TRUE(pathExists(open));
    }
    EXPECT_FALSE(QVScanHistoryFiles::removeRetainedScan(open)) << "once closed it goes";
    EXPECT_FALSE(pathExists(open));

    const std::string outside = writeScanFile(folder.tree().pathOf("elsewhere.sqlite"), "/srv/a", 5000);
    EXPECT_TRUE(QVScanHistoryFiles::removeRetainedScan(outside));
    EXPECT_TRUE(pathExists(outside));
}

TEST(QVScanHistoryFiles, HistoryNamesCarryTheSaveTimeInMilliseconds)
{
    DataFolder folder;
    const std::string a = QVScanHistoryFiles::newHistoryPath(1700000000.1234);
    const std::string b = QVScanHistoryFiles::newHistoryPath(1700000000.1234);
    EXPECT_EQ(QVDeletingLastPathComponent(a), folder.history());
    EXPECT_EQ(QVLastPathComponent(a).substr(0, 14), "1700000000123-");
    EXPECT_EQ(QVPathExtension(a), "sqlite");
    EXPECT_NE(a, b) << "each name has its own UUID";
    const std::string pending = QVScanHistoryFiles::newPendingCachePath();
    EXPECT_EQ(QVDeletingLastPathComponent(pending), folder.data());
    EXPECT_EQ(QVLastPathComponent(pending).substr(0, 9), "LastScan-");
    EXPECT_EQ(QVPathExtension(pending), "pending");
}

} // namespace
} // namespace qvtest
