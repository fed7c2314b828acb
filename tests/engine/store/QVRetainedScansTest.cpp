// The retained scans: listing them newest first, opening one read-only,
// finding a folder in it, and the one rule that tells an earlier scan of
// a location from another location's and from a copy of the scan on show.

#include "QVScanStoreTestSupport.h"
#include "engine/QVScanData.h"
#include "engine/store/QVRetainedScans.h"
#include "engine/store/QVScanStore.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sys/stat.h>

using qvtest::RawDatabase;
using qvtest::sizedNode;

namespace {

// The fraction of a second lets the cases below test dates just inside and just outside the
// one-second window around it.
constexpr double shownDate = 1700000000.25;

// A scan of `location` with one folder "docs" holding one file.
QVScanNodePtr smallScan(const std::string &location, std::optional<double> date, uint64_t fileSize = 8192)
{
    // The root's size is the file's plus 4096, so with the default 8192 the root holds 12288 and
    // "docs" 8192.
    QVScanNodePtr root = sizedNode(location, true, fileSize + 4096);
    QVScanNodePtr docs = sizedNode(location + "/docs", true, fileSize);
    docs->addChild(sizedNode(location + "/docs/a.bin", false, fileSize));
    root->addChild(docs);
    // A nullopt date gives an undated tree, as a tree built in memory has.
    root->setScanDate(date);
    return root;
}

// Returns the path so the call can be written inline, as in the tests below; a failed write fails
// the test with the writer's message.
std::string writeScan(const std::string &path, const QVScanNodePtr &root)
{
    QVError error;
    EXPECT_TRUE(QVScanStore::writeRootNode(root, path, &error)) << error.localizedDescription.toStdString();
    return path;
}

// Writes raw bytes, replacing any file there; used for files that only have to appear in a listing
// or that are no SQLite database at all.
void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// lstat, so a symbolic link counts as present even when it points nowhere.
bool exists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

// QVRelationOfScan is checked case by case: the same file, even spelt differently, is the same
// scan whatever its date; at the same location a date less than 1 s away either side (0.5 s here)
// is also the same scan, while 1 s or more earlier is Earlier. A later date is NotEarlier, a
// missing date is Undated, and any other location, including one above, below or only starting
// alike, is OtherLocation.
TEST(QVRetainedScans, TheEarlierScanRuleTellsScansApart)
{
    const QVScanIdentity shown{"/data/Quorvane/History/5000-S.sqlite", "/home/u/Projects", shownDate};
    struct Case {
        const char *name;
        QVScanIdentity retained;
        QVScanRelation expected;
    };
    // Own file two hours earlier and own file undated are both SameScan, so a matching file
    // decides before any date is looked at.
    const Case cases[] = {
        {"its own file", {shown.file, "/home/u/Projects", shownDate - 7200}, QVScanRelation::SameScan},
        {"its own file under another spelling", {"/data/Quorvane//History/./5000-S.sqlite", "/home/u/Projects", std::nullopt},
         QVScanRelation::SameScan},
        {"a copy of the same scan", {"/h/copy.sqlite", "/home/u/Projects", shownDate}, QVScanRelation::SameScan},
        {"0.5 s earlier", {"/h/a.sqlite", "/home/u/Projects", shownDate - 0.5}, QVScanRelation::SameScan},
        {"0.5 s later", {"/h/a.sqlite", "/home/u/Projects", shownDate + 0.5}, QVScanRelation::SameScan},
        {"1.5 s earlier", {"/h/a.sqlite", "/home/u/Projects", shownDate - 1.5}, QVScanRelation::Earlier},
        {"exactly 1 s earlier", {"/h/a.sqlite", "/home/u/Projects", shownDate - 1.0}, QVScanRelation::Earlier},
        {"59 minutes earlier", {"/h/a.sqlite", "/home/u/Projects", shownDate - 59 * 60}, QVScanRelation::Earlier},
        {"an hour earlier", {"/h/a.sqlite", "/home/u/Projects", shownDate - 3600}, QVScanRelation::Earlier},
        {"the location spelt with a trailing slash", {"/h/a.sqlite", "/home/u/Projects/", shownDate - 3600},
         QVScanRelation::Earlier},
        {"a day later", {"/h/a.sqlite", "/home/u/Projects", shownDate + 86400}, QVScanRelation::NotEarlier},
        {"without a date", {"/h/a.sqlite", "/home/u/Projects", std::nullopt}, QVScanRelation::Undated},
        {"a disk scan holding the folder", {"/h/d.sqlite", "/", shownDate - 86400}, QVScanRelation::OtherLocation},
        {"a folder inside it", {"/h/d.sqlite", "/home/u/Projects/docs", shownDate - 86400},
         QVScanRelation::OtherLocation},
        {"a name that only starts alike", {"/h/d.sqlite", "/home/u/Projects2", shownDate - 86400},
         QVScanRelation::OtherLocation},
        {"no location at all", {"/h/d.sqlite", "", shownDate - 86400}, QVScanRelation::OtherLocation},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QVRelationOfScan(c.retained, shown), c.expected) << c.name;

    // A scan on show without a date (a tree built in memory) is only told
    // apart by its file.
    const QVScanIdentity undated{"", "/home/u/Projects", std::nullopt};
    // The empty file matches no retained file, and without the shown date even a dated scan at the
    // same location can only be Undated.
    EXPECT_EQ(QVRelationOfScan({"/h/a.sqlite", "/home/u/Projects", shownDate}, undated), QVScanRelation::Undated);
}

// The leading number is compared as a number, so "1000-" comes before "999-"; the extension is
// matched in any case, and a name with no number sorts last.
TEST(QVRetainedScans, ListsTheDatabasesNewestFirstByTheTimeInTheirNames)
{
    qvtest::TempTree tree;
    const std::string history = tree.pathOf("History");
    EXPECT_TRUE(QVRetainedScanURLsInDirectory(history).empty());
    EXPECT_TRUE(exists(history)) << "the folder is made when missing";
    // Hidden names, journals and other extensions must be left out of the listing.
    for (const char *name : {"999-a.sqlite", "1000-b.sqlite", "1700000000000-c.sqlite", "1000-a.SQLITE",
                             "notes.sqlite", ".hidden.sqlite", "5-x.sqlite-journal", "7-y.txt"})
        writeBytes(history + "/" + name, "x");
    std::vector<std::string> names;
    for (const std::string &url : QVRetainedScanURLsInDirectory(history))
        names.push_back(QVLastPathComponent(url));
    EXPECT_EQ(names, (std::vector<std::string>{"1700000000000-c.sqlite", "1000-b.sqlite", "1000-a.SQLITE",
                                               "999-a.sqlite", "notes.sqlite"}));
}

TEST(QVRetainedScans, OpensARetainedScanReadOnlyAndFindsFoldersInIt)
{
    qvtest::TempTree tree;
    // The file is written once here and then only read, so its timestamps can show whether
    // anything wrote to it.
    const std::string path = writeScan(tree.pathOf("1-a.sqlite"), smallScan("/srv/a", shownDate));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    QVError error;
    const QVScanNodePtr root = QVLoadRetainedScanRoot(path, &error);
    ASSERT_TRUE(root) << error.localizedDescription.toStdString();
    ASSERT_TRUE(root->scanStore());
    EXPECT_TRUE(root->scanStore()->isReadOnly());
    // The date comes back exactly, its quarter second included.
    EXPECT_EQ(root->scanDate(), shownDate);
    EXPECT_TRUE(QVScanStore::isOpenAtURL(path));
    EXPECT_TRUE(QVScanStore::isOpenAtURL(tree.pathOf("./1-a.sqlite"))) << "compared standardized";

    // Found in the store, and by walking a tree held in memory alike.
    const QVScanNodePtr docs = QVScanData::nodeAtPath(root, "/srv/a/docs/");
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->url(), "/srv/a/docs");
    ASSERT_EQ(docs->children().size(), 1u);
    EXPECT_EQ(docs->children().front()->size(), 8192u);
    const QVScanNodePtr inMemory = smallScan("/srv/a", shownDate);
    ASSERT_TRUE(QVScanData::nodeAtPath(inMemory, "/srv/a/docs/a.bin"));
    EXPECT_EQ(QVScanData::nodeAtPath(inMemory, "/srv/a/docs/a.bin")->size(), 8192u);
    EXPECT_EQ(QVScanData::nodeAtPath(inMemory, "/srv/a"), inMemory);
    EXPECT_FALSE(QVScanData::nodeAtPath(inMemory, "/srv/a/missing"));
    EXPECT_FALSE(QVScanData::nodeAtPath(root, "/srv/b"));
    // An empty path matches no node, not even the root.
    EXPECT_FALSE(QVScanData::nodeAtPath(root, ""));

    // Nothing is written through it: a deletion mark is refused.
    EXPECT_FALSE(root->scanStore()->setNodes({docs}, true, &error));
    EXPECT_EQ(error.code, SQLITE_READONLY);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Unchanged modification time and size show the refused mark left the file untouched.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_size, before.st_size);

    // The store closes with the last node read from it (its tree is freed
    // off the main thread).
    std::weak_ptr<QVScanStore> store = root->scanStore();
    const_cast<QVScanNodePtr &>(root) = nullptr;
    // The tree is freed off the main thread, so the pool must be idle before the store's state is
    // checked.
    ASSERT_TRUE(QVWaitForBackgroundWork());
    EXPECT_TRUE(QVScanStore::isOpenAtURL(path)) << "the folder node still holds it";
    const_cast<QVScanNodePtr &>(docs) = nullptr;
    ASSERT_TRUE(QVWaitForBackgroundWork());
    // Once the last node is gone the store itself is released, and no longer counts as open at its
    // path.
    EXPECT_TRUE(store.expired());
    EXPECT_FALSE(QVScanStore::isOpenAtURL(path));
}

TEST(QVRetainedScans, ReadOnlyOpensConvertOlderFilesAndRefuseWhatIsNoScan)
{
    qvtest::TempTree tree;
    // A version 2 file: the current one without the version 3 columns.
    const std::string older = writeScan(tree.pathOf("older.sqlite"), smallScan("/srv/a", shownDate));
    {
        RawDatabase db(older);
        // Dropping the version 3 columns and their index and setting both version marks to 2 makes
        // the file look like one written by the earlier schema.
        db.exec("DROP INDEX IF EXISTS items_cleanup_idx; ALTER TABLE items DROP COLUMN cleanup_kind;"
                "ALTER TABLE items DROP COLUMN checksum_size; ALTER TABLE items DROP COLUMN checksum_modification_date;"
                "UPDATE scan_metadata SET schema_version=2; PRAGMA user_version=2;");
    }
    QVError error;
    QVScanNodePtr root = QVLoadRetainedScanRoot(older, &error);
    ASSERT_TRUE(root) << error.localizedDescription.toStdString();
    EXPECT_TRUE(root->scanStore()->isReadOnly());
    // After the read-only open the file reports the current schema version.
    EXPECT_EQ(QVScanStore::metadataAtURL(older, nullptr)->schemaVersion, QVScanStoreSchemaVersion);
    root = nullptr;

    const std::string newer = writeScan(tree.pathOf("newer.sqlite"), smallScan("/srv/a", shownDate));
    // A user_version above the current schema marks a file from a newer writer, which must be
    // refused.
    RawDatabase(newer).exec("PRAGMA user_version=9");
    error = {};
    EXPECT_FALSE(QVLoadRetainedScanRoot(newer, &error));
    EXPECT_EQ(error.code, 17);

    const std::string garbage = tree.pathOf("garbage.sqlite");
    // Bytes with no SQLite header; the open has to fail with an error set rather than quietly.
    writeBytes(garbage, std::string(4096, 'g'));
    error = {};
    EXPECT_FALSE(QVLoadRetainedScanRoot(garbage, &error));
    EXPECT_FALSE(error.isNull()) << "an unreadable file always says why";
    // A refused file must not be left registered as open.
    EXPECT_FALSE(QVScanStore::isOpenAtURL(garbage));

    // A folder made its own parent: below the root nothing would read.
    const std::string looped = writeScan(tree.pathOf("looped.sqlite"), smallScan("/srv/a", shownDate));
    // Making "docs" its own parent means no row below the root could be reached, so the open is
    // refused with the loop message.
    RawDatabase(looped).exec("UPDATE items SET parent_id=id WHERE path='/srv/a/docs'");
    error = {};
    EXPECT_FALSE(QVLoadRetainedScanRoot(looped, &error));
    EXPECT_TRUE(error.localizedDescription.contains(QString::fromUtf8(QVScanStoreLoopMessage)))
        << error.localizedDescription.toStdString();

    error = {};
    EXPECT_FALSE(QVLoadRetainedScanRoot(tree.pathOf("missing.sqlite"), &error));
    EXPECT_FALSE(error.isNull());
    // The read-only open must report the missing file without creating it.
    EXPECT_FALSE(exists(tree.pathOf("missing.sqlite"))) << "a read-only open creates nothing";
}

TEST(QVRetainedScans, WalksEarlierScansByMetadataNewestFirst)
{
    qvtest::TempTree tree;
    const std::string history = tree.makeDir("History");
    // The scan on show is skipped as SameScan.
    const std::string own = writeScan(history + "/9000-own.sqlite", smallScan("/srv/a", shownDate));
    // The broken file is passed over but its error is kept in firstError.
    writeBytes(history + "/8000-broken.sqlite", std::string(4096, 'b'));
    // Only 0.4 s earlier, so it counts as a copy of the scan on show and is skipped.
    writeScan(history + "/7000-copy.sqlite", smallScan("/srv/a", shownDate - 0.4));
    // Another location, skipped though it is earlier.
    writeScan(history + "/6000-other.sqlite", smallScan("/srv", shownDate - 60));
    writeScan(history + "/5000-recent.sqlite", smallScan("/srv/a", shownDate - 59 * 60));
    // The writer dates every scan; an older file may hold none.
    RawDatabase(writeScan(history + "/4000-undated.sqlite", smallScan("/srv/a", shownDate - 7200)))
        .exec("UPDATE scan_metadata SET scan_date=NULL");
    writeScan(history + "/3000-old.sqlite", smallScan("/srv/a", shownDate - 3 * 86400));
    // Dated after the scan on show, so it is skipped.
    writeScan(history + "/2000-later.sqlite", smallScan("/srv/a", shownDate + 60));
    const std::vector<std::string> urls = QVRetainedScanURLsInDirectory(history);
    const QVScanIdentity shown{own, "/srv/a", shownDate};

    for (const bool acceptUndated : {false, true}) {
        std::vector<std::string> taken;
        std::optional<QVError> firstError;
        QVForEachEarlierScan(urls, shown, acceptUndated, [&](const std::string &url, const QVScanMetadata &metadata) {
            EXPECT_EQ(QVStandardizePath(metadata.locationPath), "/srv/a");
            taken.push_back(QVLastPathComponent(url));
            return true;
        }, &firstError);
        const std::vector<std::string> expected = acceptUndated
            ? std::vector<std::string>{"5000-recent.sqlite", "4000-undated.sqlite", "3000-old.sqlite"}
            : std::vector<std::string>{"5000-recent.sqlite", "3000-old.sqlite"};
        EXPECT_EQ(taken, expected);
        // The broken file's error is handed back even though the walk went on past it.
        ASSERT_TRUE(firstError);
        EXPECT_FALSE(firstError->localizedDescription.isEmpty());
    }

    // The walk stops when told to, and an error already held is kept.
    std::vector<std::string> taken;
    std::optional<QVError> held = QVError{QStringLiteral("earlier"), 1, QStringLiteral("held")};
    // The callback returns false, so the walk stops after the first scan it takes.
    QVForEachEarlierScan(urls, shown, true, [&](const std::string &url, const QVScanMetadata &) {
        taken.push_back(QVLastPathComponent(url));
        return false;
    }, &held);
    EXPECT_EQ(taken, std::vector<std::string>{"5000-recent.sqlite"});
    // The broken file lies before the first taken scan in the listing, yet the error already held
    // is not replaced by its error.
    EXPECT_EQ(held->localizedDescription, QStringLiteral("held"));
}
