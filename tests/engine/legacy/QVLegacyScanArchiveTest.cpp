/*
 * Tests the conversion of old keyed-archive scans into scan databases: single archives through
 * QVLegacyScanArchive::readRootNode and QVScanStore::migrateArchiveAtURL, and whole folders
 * through QVMigrateLegacyScansInDirectory. Each test writes archives made by QVKeyedArchiveBuilder
 * and QVPropertyListWriter from a scanned temporary tree, optionally with a companion property
 * list, then checks the resulting tree, metadata, reported error and which files remain. Folder
 * conversion is checked for its failure order, its handling of databases already present, its
 * concurrency with an inotify count of renames, and its creation of a missing folder. The last
 * test covers how scan databases are listed in a folder.
 */
#include "store/QVScanStoreTestSupport.h"
#include "engine/legacy/QVArchiveError.h"
#include "engine/legacy/QVLegacyScanArchive.h"
#include "engine/store/QVScanDirectory.h"
#include "engine/store/QVScanStore.h"
#include "support/QVKeyedArchiveBuilder.h"
#include "support/QVMissingFacility.h"
#include "support/QVPropertyListWriter.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Value = QVPropertyListValue;
using Writer = QVPropertyListWriter;

// Uses lstat so that a dangling symbolic link still counts as present.
bool exists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void writeFile(const std::string &path, const QByteArray &bytes)
{
    // Truncates, so rewriting a path in a later case replaces earlier contents entirely.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
    ASSERT_TRUE(out.good()) << path;
}

// Encodes the node tree as a keyed archive and serialises it in the binary or XML property list
// format, so both input formats can be fed to the reader.
QByteArray archiveOf(const QVScanNode &root, bool xml = false)
{
    QVKeyedArchiveBuilder builder;
    const Value plist = builder.archive(builder.addNode(root));
    return xml ? Writer::toXML(plist) : Writer::toBinary(plist);
}

// A scan tree of a real folder with the values only a scan root has.
QVScanNodePtr scannedTree(qvtest::TempTree &tree)
{
    // Mixes sizes, a nested folder, a name beyond ASCII and an empty folder, so the converted tree
    // has several shapes to compare.
    tree.makeFile("scan/docs/a.txt", 5000);
    tree.makeFile("scan/docs/B.txt", 100);
    tree.makeFile("scan/docs/deeper/c.bin", 70000);
    tree.makeFile("scan/\xF0\x9F\x93\xB7 photo.jpg", 12000);
    tree.makeDir("scan/empty");
    QVScanNodePtr root = qvtest::treeOfFolder(tree.pathOf("scan"));
    root->setScanDate(1600000000.5);
    // 0x8000000000000001 is above INT64_MAX, so the fingerprint only survives if it is kept as 64
    // unsigned bits.
    root->setSourceFingerprint(0x8000000000000001);
    root->setSourceItemCount(7);
    // The issue names a path that does not exist in the tree, so it can only come back from the
    // archive itself.
    root->setScanIssues({{tree.pathOf("scan/locked"), QStringLiteral("Permission denied")}});
    return root;
}

// Builds a companion dictionary with an extra key the reader must ignore; without a scanDate
// argument the key is left out, so the archive's own date should win.
Value companion(std::optional<double> scanDate, Value fingerprint, Value itemCount)
{
    Value dictionary = Value::dictionary({{QStringLiteral("sourceFingerprint"), fingerprint},
                                          {QStringLiteral("sourceItemCount"), itemCount},
                                          {QStringLiteral("otherKey"), Value::string(QStringLiteral("ignored"))}});
    if (scanDate)
        dictionary.insert(QStringLiteral("scanDate"), Value::dateSince1970(*scanDate));
    return dictionary;
}

std::vector<std::string> sorted(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

// Each case states what the root should hold after reading: companion values of a usable kind
// replace the archive's root values, and anything else leaves the archive's values in place.
TEST(QVLegacyScanArchive, TakesTheCompanionsValuesOfTheRightKind)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> companion; // none: no companion file
        std::optional<double> scanDate;
        uint64_t fingerprint;
        uint64_t itemCount;
    };
    // The fingerprint is stored as the signed integer -2 and read back as the unsigned
    // uint64_t(-2); the item count is stored as unsigned 99.
    const Value full = companion(1650000000, Value::integer(-2), Value::unsignedInteger(99));
    Value dateAsString = full;
    dateAsString.insert(QStringLiteral("scanDate"), Value::string(QStringLiteral("2022-04-15")));
    // Expected results: a date given as a string is ignored while the numbers beside it are still
    // taken; a real 12.75 truncates to 12 and boolean true gives 1; strings, data, an array root
    // or a damaged file leave all three archive values.
    const Case cases[] = {
        {"binary companion", Writer::toBinary(full), 1650000000, uint64_t(-2), 99},
        {"XML companion", Writer::toXML(full), 1650000000, uint64_t(-2), 99},
        {"no companion", std::nullopt, 1600000000.5, 0x8000000000000001, 7},
        {"date that is a string", Writer::toXML(dateAsString), 1600000000.5, uint64_t(-2), 99},
        {"numbers of other kinds",
         Writer::toBinary(companion(std::nullopt, Value::real(12.75), Value::boolean(true))), 1600000000.5, 12, 1},
        {"numbers that are strings",
         Writer::toBinary(companion(std::nullopt, Value::string(QStringLiteral("5")), Value::data("5"))),
         1600000000.5, 0x8000000000000001, 7},
        {"companion that is an array", Writer::toBinary(Value::array({full})), 1600000000.5, 0x8000000000000001, 7},
        {"damaged companion", QByteArray("bplist00 damaged"), 1600000000.5, 0x8000000000000001, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempTree tree;
        const QVScanNodePtr source = scannedTree(tree);
        const std::string archive = tree.pathOf("S.archive");
        writeFile(archive, archiveOf(*source));
        if (c.companion)
            writeFile(QVLegacyScanArchive::companionURL(archive), *c.companion);
        QVError error;
        const QVScanNodePtr root = QVLegacyScanArchive::readRootNode(archive, &error);
        ASSERT_TRUE(root) << error.localizedDescription.toStdString();
        EXPECT_EQ(root->scanDate(), c.scanDate);
        EXPECT_EQ(root->sourceFingerprint(), c.fingerprint);
        EXPECT_EQ(root->sourceItemCount(), c.itemCount);
        // Scan issues come from the archive in every case, since no companion carries them.
        EXPECT_EQ(root->scanIssues(), source->scanIssues());
    }
}

// Runs once per archive format and checks that the folder conversion writes S.sqlite from
// S.archive, removes the archive and its companion, and stores the companion's values as the
// database metadata.
TEST(QVLegacyScanArchive, ConvertsAnArchiveIntoADatabaseHoldingTheSameTree)
{
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML archive" : "binary archive");
        qvtest::TempTree tree;
        const QVScanNodePtr source = scannedTree(tree);
        const std::string folder = tree.makeDir("History");
        const std::string archive = folder + "/S.archive";
        writeFile(archive, archiveOf(*source, xml));
        writeFile(archive + ".metadata.plist",
                  Writer::toBinary(companion(1650000000.25, Value::integer(-3), Value::integer(11))));

        // Fills the error before the call so the isNull check proves that a successful conversion
        // clears it.
        QVError error{QStringLiteral("stale"), 1, QStringLiteral("left from before")};
        const std::vector<std::string> databases = QVMigrateLegacyScansInDirectory(folder, &error);
        EXPECT_TRUE(error.isNull()) << error.localizedDescription.toStdString();
        const std::string database = folder + "/S.sqlite";
        EXPECT_EQ(databases, std::vector<std::string>{database});
        EXPECT_FALSE(exists(archive));
        EXPECT_FALSE(exists(archive + ".metadata.plist"));

        const std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(database, &error);
        ASSERT_TRUE(metadata) << error.localizedDescription.toStdString();
        EXPECT_EQ(metadata->schemaVersion, QVScanStoreSchemaVersion);
        EXPECT_EQ(metadata->scanDate, 1650000000.25);
        // The companion's -3 is stored here as a signed number.
        EXPECT_EQ(metadata->sourceFingerprint, -3);
        EXPECT_EQ(metadata->sourceItemCount, 11);

        const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, &error);
        ASSERT_TRUE(store) << error.localizedDescription.toStdString();
        const QVScanNodePtr root = store->rootNode();
        ASSERT_TRUE(root);
        // expectSameTree returns how many nodes matched, so equality with the pre-order count
        // means every node of the source was found.
        EXPECT_EQ(qvtest::expectSameTree(source, root), qvtest::preOrder(source).size());
        EXPECT_EQ(root->scanIssues(), source->scanIssues());
    }
}

// Builds a volume root with one child of each special kind by hand, since a scanned folder yields
// none of these flags.
TEST(QVLegacyScanArchive, ConvertsEveryKindOfNode)
{
    // Volume figures, clones, packages, aggregates and virtual nodes survive
    // the way from archive to database.
    qvtest::TempTree tree;
    QVScanNodePtr root = QVScanNode::create(tree.pathOf("vol"), true);
    root->setVolumeRoot(true);
    root->setSize(10000);
    root->setVolumeCapacity(1 << 30);
    root->setVolumeFreeSpace(1 << 20);
    root->setVolumeAvailableSpace(1 << 21);
    QVScanNodePtr app = QVScanNode::create(tree.pathOf("vol/Tool.app"), true);
    app->setPackage(true);
    app->setSize(4000);
    app->setModificationDate(1500000000.125);
    QVScanNodePtr clone = QVScanNode::create(tree.pathOf("vol/clone.img"), false);
    clone->setAPFSClone(true);
    clone->setCloneAllocationElsewhere(true);
    clone->setCloneSharedSize(8192);
    // The aggregate and the virtual node both take the volume's path and are told apart only by
    // the names set on them.
    QVScanNodePtr group = QVScanNode::create(tree.pathOf("vol"), true);
    group->setName(QVSmallerObjectsName);
    group->setAggregate(true);
    group->setSize(3000);
    QVScanNodePtr hidden = QVScanNode::create(tree.pathOf("vol"), false);
    hidden->setName(QVHiddenSpaceName);
    hidden->setVirtualNode(true);
    hidden->setSize(3000);
    for (const QVScanNodePtr &child : {app, clone, group, hidden})
        root->addChild(child);

    const std::string archive = tree.pathOf("V.archive");
    writeFile(archive, archiveOf(*root));
    QVError error;
    ASSERT_TRUE(QVScanStore::migrateArchiveAtURL(archive, tree.pathOf("V.sqlite"), &error))
        << error.localizedDescription.toStdString();
    EXPECT_TRUE(exists(archive)); // only the folder conversion removes it
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(tree.pathOf("V.sqlite"), &error);
    ASSERT_TRUE(store);
    const QVScanNodePtr read = store->rootNode();
    ASSERT_TRUE(read);
    // Five nodes: the root plus its four children.
    EXPECT_EQ(qvtest::expectSameTree(root, read), 5u);
    EXPECT_EQ(read->volumeCapacity(), uint64_t(1) << 30);
    EXPECT_EQ(read->volumeAvailableSpace(), uint64_t(1) << 21);
}

// A missing archive is reported with the POSIX domain and ENOENT; a damaged one with the archive
// domain.
TEST(QVLegacyScanArchive, ReportsArchivesThatCannotBeReadOrDecoded)
{
    qvtest::TempTree tree;
    QVError error;
    EXPECT_FALSE(QVScanStore::migrateArchiveAtURL(tree.pathOf("missing.archive"), tree.pathOf("M.sqlite"), &error));
    EXPECT_EQ(error.domain, QVPOSIXErrorDomain);
    EXPECT_EQ(error.code, ENOENT);

    const std::string damaged = tree.makeFileWithContent("D.archive", "bplist00 not really");
    error = {};
    EXPECT_FALSE(QVScanStore::migrateArchiveAtURL(damaged, tree.pathOf("D.sqlite"), &error));
    EXPECT_EQ(error.domain, QVArchiveErrorDomain);
    // A failed decode leaves no partial database at the destination.
    EXPECT_FALSE(exists(tree.pathOf("D.sqlite")));
}

// Z.ARCHIVE shows that the extension is matched regardless of case, and that conversion goes on
// after A.archive fails.
TEST(QVLegacyScanArchive, FolderConversionGoesOnAfterAFailureAndReportsTheFirst)
{
    qvtest::TempTree tree;
    const QVScanNodePtr source = scannedTree(tree);
    const std::string folder = tree.makeDir("History");
    writeFile(folder + "/A.archive", "bplist00 damaged");
    writeFile(folder + "/A.archive.metadata.plist", Writer::toBinary(Value::dictionary()));
    writeFile(folder + "/Z.ARCHIVE", archiveOf(*source));

    QVError error;
    const std::vector<std::string> databases = QVMigrateLegacyScansInDirectory(folder, &error);
    EXPECT_EQ(error.domain, QVArchiveErrorDomain);
    EXPECT_EQ(databases, std::vector<std::string>{folder + "/Z.sqlite"});
    // The failed archive and its companion stay, so a later run can try them again.
    EXPECT_TRUE(exists(folder + "/A.archive"));
    EXPECT_TRUE(exists(folder + "/A.archive.metadata.plist"));
    EXPECT_FALSE(exists(folder + "/A.sqlite"));
    EXPECT_FALSE(exists(folder + "/Z.ARCHIVE"));

    // The damaged one is tried again, and fails again.
    error = {};
    QVMigrateLegacyScansInDirectory(folder, &error);
    EXPECT_EQ(error.domain, QVArchiveErrorDomain);
}

// Sets up three existing databases beside archives of the same stem: one of the current schema,
// one marked as schema version 2, and one that is not a database at all.
TEST(QVLegacyScanArchive, FolderConversionKeepsExistingDatabases)
{
    qvtest::TempTree tree;
    const QVScanNodePtr source = scannedTree(tree);
    const std::string folder = tree.makeDir("History");
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(source, folder + "/S.sqlite", &error));
    ASSERT_TRUE(QVScanStore::writeRootNode(source, folder + "/Old.sqlite", &error));
    {
        qvtest::RawDatabase raw(folder + "/Old.sqlite");
        raw.exec("UPDATE scan_metadata SET schema_version=2");
    }
    // The file's bytes are kept so the check below proves S.sqlite was left untouched rather than
    // rewritten.
    const std::string before = qvtest::fileContents(folder + "/S.sqlite");
    // Whatever the archives hold, existing databases are not converted again.
    writeFile(folder + "/S.archive", "not an archive");
    writeFile(folder + "/S.archive.metadata.plist", "not a companion");
    writeFile(folder + "/Old.archive", "not an archive");
    writeFile(folder + "/Bad.archive", "not an archive");
    writeFile(folder + "/Bad.sqlite", "not a database");

    error = {};
    const std::vector<std::string> databases = QVMigrateLegacyScansInDirectory(folder, &error);
    // Every existing database is listed, whatever its version or readability, and the junk
    // archives are never decoded.
    EXPECT_EQ(sorted(databases),
              (std::vector<std::string>{folder + "/Bad.sqlite", folder + "/Old.sqlite", folder + "/S.sqlite"}));
    EXPECT_EQ(qvtest::fileContents(folder + "/S.sqlite"), before);
    // Current version: the pair goes.
    EXPECT_FALSE(exists(folder + "/S.archive"));
    EXPECT_FALSE(exists(folder + "/S.archive.metadata.plist"));
    // Older version: the pair stays, and that is no error.
    EXPECT_TRUE(exists(folder + "/Old.archive"));
    // Unreadable database: the pair stays, and its error is reported.
    EXPECT_TRUE(exists(folder + "/Bad.archive"));
    // The unreadable Bad.sqlite is the only source of an error here, so its SQLite domain is what
    // is reported.
    EXPECT_EQ(error.domain, QVSQLiteErrorDomain);
}

// Databases put in place in `folder` since the watch began (each
// conversion renames its finished database into place once).
int databasesMovedIn(int watch)
{
    int moved = 0;
    // Aligned for inotify_event so the casts below are valid.
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t length;
    while ((length = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (char *at = buffer; at < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            // len is zero when the event carries no name; only names ending in .sqlite count, so
            // other files renamed into the folder are ignored.
            if ((event->mask & IN_MOVED_TO) && event->len && std::string_view(event->name).ends_with(".sqlite"))
                ++moved;
            // Events are variable length: the fixed header followed by len bytes of name, padding
            // included.
            at += sizeof(inotify_event) + event->len;
        }
    }
    return moved;
}

// Loads of Scan History, the reports and the launch may list one folder at
// once: one converts while the others wait, so no archive is converted
// twice and no caller meets a conversion another is in the middle of.
TEST(QVLegacyScanArchive, FolderConversionsStartedTogetherConvertEachArchiveOnce)
{
    qvtest::TempTree tree;
    const QVScanNodePtr source = scannedTree(tree);
    const std::string folder = tree.makeDir("History");
    constexpr int archives = 12;
    const QByteArray archive = archiveOf(*source);
    for (int i = 0; i < archives; ++i)
        writeFile(folder + "/S" + std::to_string(i) + ".archive", archive);
    // Non-blocking so databasesMovedIn returns once the queue is empty instead of waiting for more
    // events.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Skipped rather than failed when the system allows no inotify instance.
    if (watch < 0)
        QV_SKIP_WITHOUT_FACILITY() << "no inotify instance to count the conversions with: " << std::strerror(errno);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO), 0);

    constexpr int callers = 6;
    std::vector<QVError> errors(callers);
    std::vector<std::vector<std::string>> listed(callers);
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller)
        threads.emplace_back([&, caller] { listed[caller] = QVMigrateLegacyScansInDirectory(folder, &errors[caller]); });
    for (std::thread &thread : threads)
        thread.join();
    for (int caller = 0; caller < callers; ++caller) {
        EXPECT_TRUE(errors[caller].isNull()) << caller << ": " << errors[caller].localizedDescription.toStdString();
        // Every caller, including those that waited, sees all twelve databases.
        EXPECT_EQ(listed[caller].size(), size_t(archives)) << caller;
    }
    for (int i = 0; i < archives; ++i) {
        const std::string stem = folder + "/S" + std::to_string(i);
        EXPECT_FALSE(exists(stem + ".archive"));
        EXPECT_TRUE(QVScanStore::metadataAtURL(stem + ".sqlite", nullptr)) << stem;
    }
    // Twelve renames for twelve archives: any archive converted twice would add one.
    EXPECT_EQ(databasesMovedIn(watch), archives);
    ::close(watch);
}

// Both missing parents a and b are created along with History, and an empty list with a cleared
// error is the result.
TEST(QVLegacyScanArchive, FolderConversionCreatesAMissingFolder)
{
    qvtest::TempTree tree;
    const std::string folder = tree.pathOf("a/b/History");
    QVError error{QStringLiteral("stale"), 1, QStringLiteral("left from before")};
    EXPECT_TRUE(QVMigrateLegacyScansInDirectory(folder, &error).empty());
    EXPECT_TRUE(error.isNull());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// Only visible names with a final .sqlite extension in any case are listed; dot names, a bare
// .sqlite, longer suffixes and other extensions are left out.
TEST(QVScanDirectory, ListsVisibleEntriesWithTheSQLiteExtensionInAnyCase)
{
    qvtest::TempTree tree;
    for (const char *name : {"A.sqlite", "B.SQLITE", "C.Sqlite", ".hidden.sqlite", ".sqlite", "D.sqlite-journal",
                             "E.sqlite.tmp", "sqlite", "F.db", "G.archive"})
        tree.makeFileWithContent(std::string("scans/") + name, "x");
    const std::string folder = tree.pathOf("scans");
    EXPECT_EQ(sorted(QVScanDatabaseURLsInDirectory(folder)),
              (std::vector<std::string>{folder + "/A.sqlite", folder + "/B.SQLITE", folder + "/C.Sqlite"}));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(QVScanDatabaseURLsInDirectory(tree.pathOf("missing")).empty());
}
