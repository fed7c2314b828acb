// Writing scan trees into scan database files: the format, and failures
// that must leave the target as it was.

#include "QVScanStoreTestSupport.h"
#include "engine/store/QVCleanupKind.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using qvtest::RawDatabase;

namespace {

constexpr auto node = qvtest::sizedNode;

// root(/s) -> a(dir) -> a1, a2 ; b ; c(dir) -> c1
QVScanNodePtr smallTree()
{
    QVScanNodePtr root = node("/s", true, 60);
    QVScanNodePtr a = node("/s/a", true, 30);
    a->addChild(node("/s/a/a1", false, 20));
    a->addChild(node("/s/a/a2", false, 10));
    QVScanNodePtr c = node("/s/c", true, 10);
    c->addChild(node("/s/c/c1", false, 10));
    root->addChild(a);
    root->addChild(node("/s/b", false, 20));
    root->addChild(c);
    return root;
}

double secondsNow()
{
    using namespace std::chrono;
    return double(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count()) / 1e9;
}

// A tree of `count` files with long names, big enough to overflow a small
// file system.
QVScanNodePtr wideTree(int count)
{
    QVScanNodePtr root = node("/wide", true, 0);
    const std::string padding(180, 'p');
    for (int i = 0; i < count; ++i)
        root->addChild(node("/wide/" + padding + std::to_string(i), false, 4096));
    root->setSize(uint64_t(count) * 4096);
    return root;
}

// The schema, byte for byte and in its order: readers of every version and
// the migrations rely on it, however the writer builds the file.
struct SchemaEntry {
    const char *type;
    const char *name;
    const char *table;
    const char *sql;
};
const SchemaEntry firstSchema[] = {
    {"table", "scan_metadata", "scan_metadata",
     "CREATE TABLE scan_metadata (id INTEGER PRIMARY KEY CHECK(id=1), schema_version INTEGER NOT NULL, "
     "scan_date REAL, root_node_id INTEGER, root_path TEXT NOT NULL, root_name TEXT NOT NULL, "
     "logical_size INTEGER NOT NULL, volume_capacity INTEGER NOT NULL, volume_free_space INTEGER NOT NULL, "
     "volume_available_space INTEGER NOT NULL, source_fingerprint INTEGER NOT NULL, "
     "source_item_count INTEGER NOT NULL)"},
    {"table", "items", "items",
     "CREATE TABLE items (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES items(id), name TEXT NOT NULL, "
     "path TEXT NOT NULL, size INTEGER NOT NULL, is_directory INTEGER NOT NULL, is_package INTEGER NOT NULL, "
     "is_aggregate INTEGER NOT NULL, is_volume_root INTEGER NOT NULL, is_virtual INTEGER NOT NULL, "
     "is_apfs_clone INTEGER NOT NULL, clone_allocation_elsewhere INTEGER NOT NULL, "
     "clone_shared_size INTEGER NOT NULL, modification_date REAL, extension TEXT, checksum BLOB, "
     "is_deleted INTEGER NOT NULL DEFAULT 0, checksum_size INTEGER, checksum_modification_date REAL, "
     "cleanup_kind TEXT, device INTEGER, inode INTEGER, birth_time INTEGER)"},
    {"table", "scan_issues", "scan_issues",
     "CREATE TABLE scan_issues (id INTEGER PRIMARY KEY, path TEXT NOT NULL, message TEXT NOT NULL)"},
    {"index", "items_parent_idx", "items", "CREATE INDEX items_parent_idx ON items(parent_id)"},
    {"index", "items_size_idx", "items", "CREATE INDEX items_size_idx ON items(size DESC)"},
    {"index", "items_path_idx", "items", "CREATE INDEX items_path_idx ON items(path)"},
    {"index", "items_extension_idx", "items", "CREATE INDEX items_extension_idx ON items(extension)"},
    {"index", "items_duplicate_idx", "items", "CREATE INDEX items_duplicate_idx ON items(size, checksum)"},
    {"index", "items_cleanup_idx", "items",
     "CREATE INDEX items_cleanup_idx ON items(cleanup_kind,modification_date,size DESC) WHERE is_deleted=0"},
};

} // namespace

TEST(QVScanStoreWriter, TablesIndexesAndVersion)
{
    qvtest::TempTree temp;
    const std::string target = temp.pathOf("scan.sqlite");
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(smallTree(), target, &error)) << error.localizedDescription.toStdString();
    EXPECT_TRUE(error.isNull());

    RawDatabase db(target);
    EXPECT_EQ(db.integer("PRAGMA user_version"), 3);
    std::vector<std::string> schema;
    for (const SchemaEntry &entry : firstSchema)
        schema.push_back(std::string(entry.type) + " " + entry.name + " " + entry.table + ": " + entry.sql);
    EXPECT_EQ(
        db.column("SELECT type || ' ' || name || ' ' || tbl_name || ': ' || sql FROM sqlite_master ORDER BY rowid"),
        schema);
    // Every row reached every index.
    for (const char *index : {"items_parent_idx", "items_size_idx", "items_path_idx", "items_extension_idx",
                              "items_duplicate_idx", "items_cleanup_idx"}) {
        EXPECT_EQ(db.integer(std::string("SELECT COUNT(*) FROM items INDEXED BY ") + index
                             + (std::string(index) == "items_cleanup_idx" ? " WHERE is_deleted=0" : "")),
                  7)
            << index;
    }
    EXPECT_EQ(db.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.column("SELECT name FROM pragma_table_info('items') ORDER BY cid"),
              (std::vector<std::string>{"id", "parent_id", "name", "path", "size", "is_directory", "is_package",
                                        "is_aggregate", "is_volume_root", "is_virtual", "is_apfs_clone",
                                        "clone_allocation_elsewhere", "clone_shared_size", "modification_date",
                                        "extension", "checksum", "is_deleted", "checksum_size",
                                        "checksum_modification_date", "cleanup_kind", "device", "inode",
                                        "birth_time"}));
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM pragma_table_info('scan_metadata')"), 12);
    EXPECT_EQ(db.integer("SELECT schema_version FROM scan_metadata WHERE id=1"), 3);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM items WHERE checksum IS NOT NULL OR is_deleted<>0 "
                         "OR checksum_size IS NOT NULL OR checksum_modification_date IS NOT NULL"),
              0);
}

TEST(QVScanStoreWriter, RowsInPreOrderWithParents)
{
    qvtest::TempTree temp;
    const std::string target = temp.pathOf("scan.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(smallTree(), target, nullptr));
    RawDatabase db(target);
    EXPECT_EQ(db.column("SELECT path FROM items ORDER BY id"),
              (std::vector<std::string>{"/s", "/s/a", "/s/a/a1", "/s/a/a2", "/s/b", "/s/c", "/s/c/c1"}));
    EXPECT_EQ(db.column("SELECT COALESCE(parent_id,'null') FROM items ORDER BY id"),
              (std::vector<std::string>{"null", "1", "2", "2", "1", "1", "6"}));
    EXPECT_EQ(db.integer("SELECT root_node_id FROM scan_metadata"), 1);
    EXPECT_EQ(db.integer("SELECT logical_size FROM scan_metadata"), 60);
    EXPECT_EQ(db.text("SELECT root_path FROM scan_metadata"), "/s");
    EXPECT_EQ(db.text("SELECT root_name FROM scan_metadata"), "s");
}

// Walked nodes carry only their names; each row still gets exactly the path
// the node reports, however walked nodes and nodes with URLs of their own
// are mixed, and the extension and cleanup kind follow that path.
TEST(QVScanStoreWriter, PathsOfWalkedAndStoredNodes)
{
    const auto named = [](QVScanNode &parent, const std::string &name, bool directory, uint64_t size) {
        QVScanNodePtr child = QVScanNode::createNamed(name, directory);
        child->setSize(size);
        parent.addChild(child);
        return child;
    };
    QVScanNodePtr root = node("/home/u", true, 100);
    QVScanNodePtr cache = named(*root, ".cache", true, 60);
    named(*cache, "Pack.ZIP", false, 10);
    QVScanNodePtr group = node("/home/u/.cache", true, 50); // a group carries its folder's URL
    group->setName(QVSmallerObjectsName);
    group->setAggregate(true);
    cache->addChild(group);
    QVScanNodePtr grouped = named(*group, "sub", true, 50);
    named(*grouped, "deep.bin", false, 50);
    cache->addChild(node("/elsewhere/own.tar", false, 1)); // a URL of its own among walked siblings
    named(*cache, "after", false, 1);                       // back on the walked path after it
    QVScanNodePtr top = node("/", true, 20);                // children of "/" get one slash
    top->setVirtualNode(true);
    root->addChild(top);
    named(*top, "etc", true, 20);
    QVScanNodePtr adopter = QVScanNode::create(root->tree(), "/other", true); // of the same scan
    QVScanNodePtr listedElsewhere = named(*adopter, "moved.log", false, 5);
    QVScanNodePtr lister = named(*root, "lister", true, 5);
    lister->setChildren({listedElsewhere}); // its parent stays /other
    named(*root, "Downloads", true, 0);

    qvtest::TempTree temp;
    const std::string target = temp.pathOf("scan.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(root, target, nullptr));
    RawDatabase db(target);
    const std::vector<std::string> expected = {
        "/home/u|=-",
        "/home/u/.cache|=-",
        "/home/u/.cache/Pack.ZIP|zip=cache",
        "/home/u/.cache|=-",
        "/home/u/.cache/sub|=cache",
        "/home/u/.cache/sub/deep.bin|bin=cache",
        "/elsewhere/own.tar|tar=archive",
        "/home/u/.cache/after|=cache",
        "/|=-",
        "/etc|=-",
        "/home/u/lister|=-",
        "/other/moved.log|log=-",
        "/home/u/Downloads|=-",
    };
    EXPECT_EQ(db.column("SELECT path || '|' || extension || '=' || COALESCE(cleanup_kind,'-') FROM items ORDER BY id"),
              expected);
    std::vector<std::string> urls;
    for (const QVScanNodePtr &n : qvtest::preOrder(root))
        urls.push_back(n->url());
    EXPECT_EQ(db.column("SELECT path FROM items ORDER BY id"), urls);
}

// A tree whose folders still wait for their loaders (one read from a scan
// database, say) is written whole: each loader runs when its folder's turn
// comes, and the children it makes get their paths from it.
TEST(QVScanStoreWriter, PendingLoadersRunWhileWriting)
{
    QVScanNodePtr root = node("/L", true, 3);
    root->setLazyChildrenLoader([] {
        QVScanNodePtr a = node("/L/a", true, 2);
        a->setLazyChildrenLoader([] {
            QVScanNodePtr x = QVScanNode::createNamed("x", false);
            x->setSize(2);
            return QVScanNodeList{x};
        });
        return QVScanNodeList{a, node("/L/b", false, 1)};
    });
    qvtest::TempTree temp;
    const std::string target = temp.pathOf("scan.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(root, target, nullptr));
    RawDatabase db(target);
    EXPECT_EQ(db.column("SELECT path || ' ' || COALESCE(parent_id,'-') || ' ' || size FROM items ORDER BY id"),
              (std::vector<std::string>{"/L - 3", "/L/a 1 2", "/L/a/x 2 2", "/L/b 1 1"}));
}

TEST(QVScanStoreWriter, NodeFieldsAndExtensions)
{
    qvtest::TempTree temp;
    const std::string target = temp.pathOf("scan.sqlite");
    QVScanNodePtr root = node("/r", true, 100);
    root->setVolumeRoot(true);
    root->setVolumeCapacity(1000);
    root->setVolumeFreeSpace(300);
    root->setVolumeAvailableSpace(400);
    root->setScanDate(1700000000.25);
    QVScanNodePtr clone = node("/r/Clone.TAR.GZ", false, 0);
    clone->setAPFSClone(true);
    clone->setCloneAllocationElsewhere(true);
    clone->setCloneSharedSize(8192);
    clone->setModificationDate(1690000000.123456789);
    QVScanNodePtr package = node("/r/Tool.app", true, 40);
    package->setPackage(true);
    QVScanNodePtr group = node("/r", true, 20);
    group->setName("smaller objects\u2026");
    group->setAggregate(true);
    QVScanNodePtr hidden = node("/r", false, 10);
    hidden->setName("hidden space\u2026");
    hidden->setVirtualNode(true);
    for (const char *name : {".bashrc", "a.", "README", "x.\xC3\x89T\xC3\x89", "y.\xFF\xC3" "B"})
        root->addChild(node(std::string("/r/") + name, false, 1));
    root->addChild(clone);
    root->addChild(package);
    root->addChild(group);
    root->addChild(hidden);
    ASSERT_TRUE(QVScanStore::writeRootNode(root, target, nullptr));

    RawDatabase db(target);
    const auto row = [&](const std::string &name, const std::string &column) {
        return db.text("SELECT COALESCE(" + column + ",'<null>') FROM items WHERE name='" + name + "'");
    };
    EXPECT_EQ(row(".bashrc", "extension"), "");
    EXPECT_EQ(row("a.", "extension"), "");
    EXPECT_EQ(row("README", "extension"), "");
    EXPECT_EQ(row("x.\xC3\x89T\xC3\x89", "extension"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(row("y.\xFF\xC3" "B", "extension"), "\xFF\xC3" "b");
    EXPECT_EQ(row("Clone.TAR.GZ", "extension"), "gz");
    EXPECT_EQ(row("Tool.app", "extension"), "");
    EXPECT_EQ(row("Clone.TAR.GZ", "is_apfs_clone || clone_allocation_elsewhere || clone_shared_size"), "118192");
    EXPECT_EQ(row("Clone.TAR.GZ", "typeof(modification_date)"), "real");
    EXPECT_EQ(row("Clone.TAR.GZ", "cleanup_kind"), "<null>"); // size 0
    EXPECT_EQ(row("Tool.app", "is_package || is_directory"), "11");
    EXPECT_EQ(row("smaller objects\u2026", "is_aggregate || is_directory || path"), "11/r");
    EXPECT_EQ(row("hidden space\u2026", "is_virtual || path"), "1/r");
    EXPECT_EQ(row("README", "modification_date"), "<null>");
    EXPECT_EQ(row("r", "is_volume_root"), "1");
    EXPECT_EQ(db.text("SELECT volume_capacity || ',' || volume_free_space || ',' || volume_available_space "
                      "FROM scan_metadata"),
              "1000,300,400");
    EXPECT_DOUBLE_EQ(double(db.integer("SELECT CAST(scan_date*4 AS INTEGER) FROM scan_metadata")) / 4,
                     1700000000.25);
}

// Where the writer's classification and the backfill of older files
// differ, a freshly written file has no kind.
TEST(QVScanStoreWriter, CleanupKindsOnlyForRealItemsWithSize)
{
    qvtest::TempTree temp;
    const std::string target = temp.pathOf("scan.sqlite");
    QVScanNodePtr root = node("/home/u", true, 100);
    QVScanNodePtr downloads = node("/home/u/Downloads", true, 50);
    downloads->addChild(node("/home/u/Downloads/folder", true, 10));
    downloads->addChild(node("/home/u/Downloads/file.pdf", false, 10));
    QVScanNodePtr group = node("/home/u/.cache/x", true, 20);
    group->setAggregate(true);
    root->addChild(downloads);
    root->addChild(group);
    root->addChild(node("/home/u/.DS_Store", false, 0));
    root->addChild(node("/home/u/.cache/big.bin", false, 30));
    ASSERT_TRUE(QVScanStore::writeRootNode(root, target, nullptr));
    RawDatabase db(target);
    EXPECT_EQ(db.column("SELECT name || '=' || COALESCE(cleanup_kind,'-') FROM items ORDER BY id"),
              (std::vector<std::string>{"u=-", "Downloads=-", "folder=-", "file.pdf=download", "x=-",
                                        ".DS_Store=-", "big.bin=cache"}));
}

TEST(QVScanStoreWriter, ScanDateAndIssues)
{
    qvtest::TempTree temp;
    const std::string target = temp.pathOf("scan.sqlite");
    QVScanNodePtr root = node("/s", true, 0);
    root->setScanIssues({{"/s/locked", QStringLiteral("Permission denied")},
                         {"", QStringLiteral("No path")},
                         {"/s/x", QString()}});
    const double before = secondsNow();
    ASSERT_TRUE(QVScanStore::writeRootNode(root, target, nullptr));
    const double after = secondsNow();
    RawDatabase db(target);
    EXPECT_EQ(db.column("SELECT id || '|' || path || '|' || message FROM scan_issues ORDER BY id"),
              (std::vector<std::string>{"1|/s/locked|Permission denied", "2|/s|No path",
                                        "3|/s/x|Unable to read this item."}));
    const double written = std::stod(db.text("SELECT printf('%.6f', scan_date) FROM scan_metadata"));
    EXPECT_GE(written, before - 0.001);
    EXPECT_LE(written, after + 0.001);
    // A root alone: one row, id 1, no parent.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM items WHERE id=1 AND parent_id IS NULL"), 1);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM items"), 1);

    const std::string quiet = temp.pathOf("quiet.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(node("/q", true, 0), quiet, nullptr));
    EXPECT_EQ(RawDatabase(quiet).integer("SELECT COUNT(*) FROM scan_issues"), 0);
}

// A folder scan that hashed nothing keeps 0 so that the unchanged empty
// folder matches its saved scan; a volume scan records its row count.
TEST(QVScanStoreWriter, SourceItemCount)
{
    const struct {
        bool volumeRoot;
        uint64_t count;
        int64_t stored;
    } cases[] = {
        {false, 0, 0},
        {false, 7, 7},
        {true, 0, 7},  // the seven rows of smallTree()
        {true, 3, 3},
    };
    qvtest::TempTree temp;
    for (const auto &c : cases) {
        QVScanNodePtr root = smallTree();
        root->setVolumeRoot(c.volumeRoot);
        root->setSourceItemCount(c.count);
        const std::string target = temp.pathOf("count.sqlite");
        ASSERT_TRUE(QVScanStore::writeRootNode(root, target, nullptr));
        EXPECT_EQ(RawDatabase(target).integer("SELECT source_item_count FROM scan_metadata"), c.stored)
            << "volume root " << c.volumeRoot << ", count " << c.count;
    }
}

TEST(QVScanStoreWriter, ReplacesMovesAndCreatesFolders)
{
    qvtest::TempTree temp;
    const std::string target = temp.pathOf("History/deep/scan.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(node("/first", true, 1), target, nullptr));
    EXPECT_EQ(RawDatabase(target).text("SELECT root_path FROM scan_metadata"), "/first");
    ASSERT_TRUE(QVScanStore::writeRootNode(node("/second", true, 2), target, nullptr));
    EXPECT_EQ(RawDatabase(target).text("SELECT root_path FROM scan_metadata"), "/second");
    EXPECT_EQ(qvtest::folderEntries(temp.pathOf("History/deep")), std::vector<std::string>{"scan.sqlite"});

    // A target whose folder and name are not UTF-8.
    const std::string strange = temp.pathOf("Hist\xF6ry/sc\xE4n.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(node("/third", true, 3), strange, nullptr));
    EXPECT_EQ(qvtest::folderEntries(temp.pathOf("Hist\xF6ry")), std::vector<std::string>{"sc\xE4n.sqlite"});
    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(strange, nullptr);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->rootNode()->url(), "/third");
}

// The file is written beside the target under a longer temporary name; a
// target name near the 255-byte limit still saves.
TEST(QVScanStoreWriter, SavesUnderNamesUpToTheLongestAllowed)
{
    std::string accented;
    for (int i = 0; i < 124; ++i)
        accented += "\xC3\xA9";
    const std::string names[] = {
        std::string(200, 'a') + ".sqlite",
        std::string(202, 'b') + ".sqlite",
        std::string(248, 'c') + ".sqlite",
        accented + ".sqlite", // 255 bytes of two-byte characters
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name.size());
        qvtest::TempTree temp;
        const std::string target = temp.pathOf(name);
        QVError error;
        ASSERT_TRUE(QVScanStore::writeRootNode(node("/long", true, 7), target, &error))
            << error.localizedDescription.toStdString();
        EXPECT_EQ(qvtest::folderEntries(temp.path()), std::vector<std::string>{name});
        EXPECT_EQ(RawDatabase(target).text("SELECT root_path FROM scan_metadata"), "/long");
    }
}

TEST(QVScanStoreWriter, RefusesWithoutRootOrAbsolutePath)
{
    qvtest::TempTree temp;
    const QVError untouched{QStringLiteral("marker"), 99, QStringLiteral("left alone")};
    QVError error = untouched;
    EXPECT_FALSE(QVScanStore::writeRootNode(nullptr, temp.pathOf("a.sqlite"), &error));
    EXPECT_FALSE(QVScanStore::writeRootNode(node("/x", true, 1), "", &error));
    EXPECT_FALSE(QVScanStore::writeRootNode(node("/x", true, 1), "relative/a.sqlite", &error));
    EXPECT_EQ(error, untouched);
    EXPECT_TRUE(qvtest::folderEntries(temp.path()).empty());
}

// Deeper than any native stack could recurse.
TEST(QVScanStoreWriter, VeryDeepTree)
{
    constexpr int depth = 100000;
    qvtest::TempTree temp;
    QVScanNodePtr root = node("/deep", true, depth);
    QVScanNode *tip = root.get();
    for (int i = 1; i < depth; ++i) {
        QVScanNodePtr next = node("/deep/d", true, uint64_t(depth - i));
        tip->addChild(next);
        tip = next.get();
    }
    const std::string target = temp.pathOf("deep.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(root, target, nullptr));
    RawDatabase db(target);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM items"), depth);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM items WHERE parent_id=id-1 AND size=" + std::to_string(depth) + "-id+1"),
              depth - 1);
}

TEST(QVScanStoreWriter, TargetThatCannotBeReplaced)
{
    qvtest::TempTree temp;
    temp.makeFile("scan.sqlite/keep", 10);
    QVError error;
    EXPECT_FALSE(QVScanStore::writeRootNode(smallTree(), temp.pathOf("scan.sqlite"), &error));
    EXPECT_NE(error.code, 0);
    EXPECT_FALSE(error.localizedDescription.isEmpty());
    EXPECT_EQ(qvtest::folderEntries(temp.path()), std::vector<std::string>{"scan.sqlite"});
    EXPECT_EQ(qvtest::folderEntries(temp.pathOf("scan.sqlite")), std::vector<std::string>{"keep"});
}

// The file system fills up while the rows are written: the failing insert's
// own code and message are reported, not the state after the rollback.
TEST(QVScanStoreWriter, FullDiskWhileInserting)
{
    qvtest::TempTree temp;
    const std::string folder = temp.makeDir("small");
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(folder, "size=256k", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string target = folder + "/scan.sqlite";
    ASSERT_TRUE(QVScanStore::writeRootNode(smallTree(), target, nullptr));
    const std::string before = qvtest::fileContents(target);

    QVError error;
    EXPECT_FALSE(QVScanStore::writeRootNode(wideTree(20000), target, &error));
    EXPECT_EQ(error.domain, QVSQLiteErrorDomain);
    EXPECT_EQ(error.code, SQLITE_FULL);
    EXPECT_EQ(error.localizedDescription, QStringLiteral("Write scan database: database or disk is full"));
    EXPECT_EQ(qvtest::fileContents(target), before);
    EXPECT_EQ(qvtest::folderEntries(folder), std::vector<std::string>{"scan.sqlite"});
}

// Room for the rows but not for everything the index script writes: a file
// without its indexes is no saved scan.
TEST(QVScanStoreWriter, FullDiskWhileIndexing)
{
    qvtest::TempTree temp;
    const QVScanNodePtr tree = wideTree(300);
    const std::string probe = temp.pathOf("probe.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(tree, probe, nullptr));
    const uint64_t complete = qvtest::allocatedBytes(probe);

    const std::string folder = temp.makeDir("small");
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(folder, "size=2m", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string target = folder + "/scan.sqlite";
    ASSERT_TRUE(QVScanStore::writeRootNode(smallTree(), target, nullptr));
    const std::string before = qvtest::fileContents(target);
    // Leave one page less than the complete file needs.
    ASSERT_LT(complete, mount->availableBytes());
    const uint64_t filler = mount->availableBytes() - (complete - 4096);
    {
        const std::string fill = folder + "/filler";
        FILE *f = std::fopen(fill.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string chunk(4096, 'f');
        for (uint64_t done = 0; done < filler; done += chunk.size())
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fclose(f);
    }

    QVError error;
    EXPECT_FALSE(QVScanStore::writeRootNode(tree, target, &error));
    EXPECT_EQ(error.domain, QVSQLiteErrorDomain);
    EXPECT_EQ(error.code, SQLITE_FULL);
    EXPECT_EQ(qvtest::fileContents(target), before);
    EXPECT_EQ(qvtest::folderEntries(folder), (std::vector<std::string>{"filler", "scan.sqlite"}));
}

// A folder the writing user may not write to: nothing is created, the
// target keeps its content. Written as an unprivileged user.
TEST(QVScanStoreWriter, ReadOnlyFolder)
{
    if (qvtest::isNobodyChild()) {
        const std::string folder = ::getenv("QV_TEST_FOLDER");
        const QVScanNodePtr tree = wideTree(10);
        QVError error;
        EXPECT_FALSE(QVScanStore::writeRootNode(tree, folder + "/scan.sqlite", &error));
        EXPECT_EQ(error.domain, QVSQLiteErrorDomain);
        EXPECT_EQ(error.code, SQLITE_CANTOPEN);
        EXPECT_TRUE(error.localizedDescription.startsWith(QStringLiteral("Create scan database: ")))
            << error.localizedDescription.toStdString();
        EXPECT_FALSE(QVScanStore::writeRootNode(tree, folder + "/sub/scan.sqlite", nullptr));
        return;
    }
    qvtest::TempTree temp;
    qvtest::openToEveryone(temp);
    const std::string folder = temp.makeDir("locked");
    const std::string target = folder + "/scan.sqlite";
    ASSERT_TRUE(QVScanStore::writeRootNode(smallTree(), target, nullptr));
    const std::string before = qvtest::fileContents(target);
    qvtest::expectPassesAsNobody({{"QV_TEST_FOLDER", folder}});
    EXPECT_EQ(qvtest::fileContents(target), before);
    EXPECT_EQ(qvtest::folderEntries(folder), std::vector<std::string>{"scan.sqlite"});
}

namespace {

// The writer as it was first made, kept here as the yardstick of the file's
// content: each row's path from url() and its kind from the whole path,
// SQLite in its serialized mode with its temporary storage in memory, the
// rows in pre-order in one transaction and the indexes built after them.
// `linkedNames`: every name of each file with several links within the
// walked tree, the counted one first (a walked tree keeps them; others
// have no such table).
void writeReferenceDatabase(const QVScanNodePtr &root, const std::string &path,
                            const std::vector<std::vector<std::string>> &linkedNames = {})
{
    RawDatabase db(path, true);
    db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY; PRAGMA user_version=3;");
    // The tables (the indexes come after the rows).
    for (const SchemaEntry &entry : firstSchema) {
        if (std::string_view(entry.type) == "table")
            db.exec(entry.sql);
    }
    db.exec("BEGIN IMMEDIATE;");
    sqlite3_stmt *insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(),
                                 "INSERT INTO items(parent_id,name,path,size,is_directory,is_package,is_aggregate,"
                                 "is_volume_root,is_virtual,is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,"
                                 "modification_date,extension,cleanup_kind,device,inode,birth_time) "
                                 "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    const auto text = [insert](int index, const std::string &value) {
        sqlite3_bind_text(insert, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
    };
    std::vector<std::pair<const QVScanNode *, int64_t>> stack{{root.get(), 0}};
    while (!stack.empty()) {
        const auto [node, parentID] = stack.back();
        stack.pop_back();
        const std::string url = node->url();
        const std::string extension = node->isDirectory() ? std::string() : QVLowercaseBytes(QVPathExtension(url));
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        if (parentID != 0)
            sqlite3_bind_int64(insert, 1, parentID);
        text(2, node->name());
        text(3, url);
        const int64_t numbers[] = {int64_t(node->size()), node->isDirectory(), node->isPackage(), node->isAggregate(),
                                   node->isVolumeRoot(), node->isVirtualNode(), node->isAPFSClone(),
                                   node->cloneAllocationElsewhere(), int64_t(node->cloneSharedSize())};
        for (int i = 0; i < 9; ++i)
            sqlite3_bind_int64(insert, 4 + i, numbers[i]);
        if (node->modificationDate())
            sqlite3_bind_double(insert, 13, *node->modificationDate());
        text(14, extension);
        if (const char *kind = QVCleanupKindForNode(node))
            text(15, kind);
        if (const std::optional<QVFileIdentity> identity = node->identity()) {
            sqlite3_bind_int64(insert, 16, int64_t(identity->device));
            sqlite3_bind_int64(insert, 17, int64_t(identity->inode));
            if (identity->birth != 0)
                sqlite3_bind_int64(insert, 18, identity->birth);
        }
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db.get());
        const int64_t id = sqlite3_last_insert_rowid(db.get());
        const QVScanNodeSpan children = node->loadedChildren();
        for (auto child = children.end(); child != children.begin();)
            stack.emplace_back(*--child, id);
    }
    sqlite3_finalize(insert);
    const uint64_t count = root->sourceItemCount();
    db.exec("INSERT INTO scan_metadata VALUES(1,3," + std::to_string(*root->scanDate()) + ",1,'" + root->url() + "','"
            + root->name() + "'," + std::to_string(root->size()) + ",0,0,0,"
            + std::to_string(int64_t(root->sourceFingerprint())) + "," + std::to_string(count) + ");");
    if (root->tree().hardLinkNames()) {
        db.exec("CREATE TABLE hard_link_names (file INTEGER NOT NULL, path TEXT NOT NULL);"
                "CREATE INDEX hard_link_names_path_idx ON hard_link_names(path);");
        for (size_t file = 0; file < linkedNames.size(); ++file) {
            for (const std::string &name : linkedNames[file])
                db.exec("INSERT INTO hard_link_names VALUES(" + std::to_string(file + 1) + ",'" + name + "')");
        }
    }
    for (const SchemaEntry &entry : firstSchema) {
        if (std::string_view(entry.type) == "index")
            db.exec(entry.sql);
    }
    db.exec("COMMIT; PRAGMA optimize;");
}

// Everything a reader can see of a scan database, as lines of text: the
// schema, every column of every row of its tables (quoted, so that
// types count), and the entries of each index in its own order.
std::vector<std::string> databaseContent(const std::string &path)
{
    RawDatabase db(path);
    std::vector<std::string> lines = db.column("SELECT type || ' ' || name || ': ' || quote(sql) FROM sqlite_master "
                                               "ORDER BY rowid");
    lines.push_back("user_version " + db.text("PRAGMA user_version"));
    for (const char *table : {"scan_metadata", "items", "scan_issues", "hard_link_names"}) {
        if (db.integer(std::string("SELECT COUNT(*) FROM sqlite_master WHERE name='") + table + "'") == 0)
            continue;
        std::string columns;
        for (const std::string &column : db.column(std::string("SELECT name FROM pragma_table_info('") + table + "')"))
            columns += (columns.empty() ? "quote(" : " || ',' || quote(") + column + ")";
        for (std::string &row : db.column("SELECT " + columns + " FROM " + table + " ORDER BY rowid"))
            lines.push_back(std::string(table) + " " + row);
    }
    const struct {
        const char *index;
        const char *entry;
    } indexes[] = {
        {"items_parent_idx", "quote(parent_id) || ',' || id"},
        {"items_size_idx", "size || ',' || id"},
        {"items_path_idx", "quote(path) || ',' || id"},
        {"items_extension_idx", "quote(extension) || ',' || id"},
        {"items_duplicate_idx", "size || ',' || quote(checksum) || ',' || id"},
        {"items_cleanup_idx", "quote(cleanup_kind) || ',' || quote(modification_date) || ',' || size || ',' || id"},
    };
    for (const auto &index : indexes) {
        for (std::string &entry : db.column(std::string("SELECT ") + index.entry + " FROM items INDEXED BY "
                                            + index.index + " WHERE is_deleted=0"))
            lines.push_back(std::string(index.index) + " " + entry);
    }
    return lines;
}

} // namespace

// The file is the same however the writer goes about it: a real scan of a
// folder with every kind of row (cleanup kinds of every rule, names that
// are not ASCII or not UTF-8, groups of small files, a package, links),
// with nodes that carry paths of their own, and with the folders the walk
// met, written by the writer and by the yardstick above, reads the same in
// every table, column and index.
TEST(QVScanStoreWriter, WritesWhatTheFirstWriterWrote)
{
    qvtest::TempTree files;
    const char *paths[] = {
        "home/Library/Caches/com.app/blob.bin",
        "home/Library/Caches/archive.zip",
        "home/Library/Logs/app.log",
        "home/Library/Application Support/MobileSync/Bac\xE2\x84\xAAup/phone/manifest.db",
        "home/.cache/thumbnails/large/a.png",
        "home/Downloads/installer.DMG",
        "home/Downloads/paper.pdf",
        "home/Downloads/sub/notes.txt",
        "home/Docs/R\xC3\xA9sum\xC3\xA9.PDF",
        "home/Docs/.DS_Store",
        "home/Docs/name\xFF.TXT",
        "home/\xEF\xBB\xBF" "Downloads/a.txt",
        "home/T\xC3\xA9l\xC3\xA9" "chargements/x.tar.gz",
        "home/Tool.app/Contents/Info.plist",
        "private/tmp/session/x",
        "var/cache/apt/p.deb",
    };
    for (const char *path : paths)
        files.makeFile(path, 256 << 10);
    files.makeFile("home/big/huge.bin", 2 << 20);
    for (int i = 0; i < 60; ++i)
        files.makeFile("home/big/small" + std::to_string(i) + ".txt", 10);
    files.makeFile("home/Docs/empty.zip", 0);
    ASSERT_EQ(::symlink("Docs", files.pathOf("home/link").c_str()), 0);
    ASSERT_EQ(::link(files.pathOf("home/Docs/.DS_Store").c_str(), files.pathOf("home/Docs/hard").c_str()), 0);
    QVScanNodePtr root = qvtest::scannedTree(files.path());
    ASSERT_TRUE(root);
    root->setScanDate(1700000000.5);
    // Stored as if scanned elsewhere: below the temporary folder every item
    // would be "temporary".
    root->setURL("/srv/scan");
    // A node with a path of its own among walked ones, and one listed
    // below another folder than its parent.
    root->addChild(node("/srv/elsewhere/Library/Caches/own.zip", false, 4096));
    QVScanNodePtr adopter = QVScanNode::create(root->tree(), "/srv/other", true); // of the same scan
    QVScanNodePtr adopted = QVScanNode::createNamed("Downloads", true);
    adopter->addChild(adopted);
    QVScanNodePtr inside = QVScanNode::createNamed("moved.iso", false);
    inside->setSize(4096);
    adopted->addChild(inside);
    root->addChild(node("/srv/scan/lister", true, 4096));
    root->loadedChildren().back()->setChildren({adopted});

    const std::string written = files.pathOf("written.sqlite");
    const std::string reference = files.pathOf("reference.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(root, written, nullptr));
    writeReferenceDatabase(root, reference, {{"/srv/scan/home/Docs/.DS_Store", "/srv/scan/home/Docs/hard"}});
    const std::vector<std::string> expected = databaseContent(reference);
    EXPECT_GT(expected.size(), 7 * 90u);
    EXPECT_EQ(databaseContent(written), expected);
    for (const char *kind : {"cache", "log", "mobile_backup", "download", "archive", "ds_store", "temporary"})
        EXPECT_GT(RawDatabase(written).integer(std::string("SELECT COUNT(*) FROM items WHERE cleanup_kind='") + kind + "'"), 0)
            << kind;
}

namespace {

// A tree of a few thousand rows in folders nested deep under long names:
// paths that spill out of an index page (over a thousand bytes) and out of
// a table page (over four thousand), cleanup kinds, dates and extensions,
// enough rows for every index to take several levels of pages.
QVScanNodePtr deepLongTree()
{
    QVScanNodePtr root = node("/srv/long", true, 0);
    root->setScanDate(1700000000.25);
    uint64_t total = 0;
    const char *extensions[] = {".log", ".zip", ".txt", "", ".JPG"};
    for (int branch = 0; branch < 12; ++branch) {
        std::string path = root->url() + (branch % 3 == 0 ? "/Library/Caches" : "/data");
        QVScanNodePtr parent = node(path, true, 0);
        root->addChild(parent);
        std::vector<QVScanNodePtr> chain{parent};
        // Two folders deep for some branches, eighteen for others.
        const int depth = branch % 2 == 0 ? 2 : 18;
        for (int level = 0; level < depth; ++level) {
            path += "/" + std::string(240, char('a' + (branch + level) % 26)) + std::to_string(level);
            QVScanNodePtr folder = node(path, true, 0);
            chain.back()->addChild(folder);
            chain.push_back(folder);
        }
        for (int file = 0; file < 300; ++file) {
            const uint64_t size = uint64_t((file * 7919 + branch * 104729) % 50000) + 1;
            QVScanNodePtr leaf = node(path + "/file" + std::to_string(file) + extensions[file % 5], false, size);
            leaf->setModificationDate(1600000000.0 + file * 3600 + branch);
            chain[size_t(file) % chain.size()]->addChild(leaf);
            total += size;
        }
    }
    root->setSize(total);
    return root;
}

} // namespace

TEST(QVScanStoreWriter, LongPathsAndManyRowsReadAsTheFirstWriterWrote)
{
    qvtest::TempTree temp;
    const QVScanNodePtr root = deepLongTree();
    const std::string written = temp.pathOf("written.sqlite");
    const std::string reference = temp.pathOf("reference.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(root, written, nullptr));
    writeReferenceDatabase(root, reference);
    const std::vector<std::string> expected = databaseContent(reference);
    EXPECT_GT(expected.size(), 7 * 3600u);
    EXPECT_EQ(databaseContent(written), expected);
    RawDatabase db(written);
    EXPECT_EQ(db.text("PRAGMA integrity_check"), "ok");
    EXPECT_GT(db.integer("SELECT MAX(length(path)) FROM items"), 4096);
    EXPECT_EQ(qvtest::folderEntries(temp.path()), (std::vector<std::string>{"reference.sqlite", "written.sqlite"}));
}

// Room for the finished file but not for building its indexes beside it:
// the save still ends with every index, built where the file is.
TEST(QVScanStoreWriter, ANearlyFullDiskStillGetsEveryIndex)
{
    qvtest::TempTree temp;
    const QVScanNodePtr root = deepLongTree();
    const std::string reference = temp.pathOf("reference.sqlite");
    writeReferenceDatabase(root, reference);
    const std::string probe = temp.pathOf("probe.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(root, probe, nullptr));
    const uint64_t complete = qvtest::allocatedBytes(probe);

    const std::string folder = temp.makeDir("small");
    std::string whyNot;
    const auto mount =
        qvtest::ScopedMount::mountTmpfs(folder, "size=" + std::to_string(complete + 64 * 1024), whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    ASSERT_GE(mount->availableBytes(), complete);
    const std::string target = folder + "/scan.sqlite";
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(root, target, &error)) << error.localizedDescription.toStdString();
    EXPECT_EQ(databaseContent(target), databaseContent(reference));
    EXPECT_EQ(RawDatabase(target).text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(qvtest::folderEntries(folder), std::vector<std::string>{"scan.sqlite"});
}

// A walk keeps where it met the other names of each file with several
// links; the saved scan keeps them beside its rows, and answers them for any
// of the file's names, the counted one first. A file whose other names all
// lie outside the scan has none there; a scan saved before the names were
// kept (no such table) cannot tell, and says so.
TEST(QVScanStoreWriter, KeepsWhereTheWalkMetEachNameOfAHardLinkedFile)
{
    qvtest::TempTree temp;
    const std::string scan = temp.makeDir("scan");
    temp.makeFile("scan/a/data", 20000);
    temp.makeFile("scan/lone", 7000);
    temp.makeFile("scan/plain", 3000);
    for (const char *name : {"scan/b/data two", "scan/c/d/data three"}) {
        temp.makeDir(QVDeletingLastPathComponent(name));
        ASSERT_EQ(::link(temp.pathOf("scan/a/data").c_str(), temp.pathOf(name).c_str()), 0) << name;
    }
    ASSERT_EQ(::link(temp.pathOf("scan/a/data").c_str(), temp.pathOf("data outside").c_str()), 0);
    ASSERT_EQ(::link(temp.pathOf("scan/lone").c_str(), temp.pathOf("lone outside").c_str()), 0);
    const QVScanNodePtr root = qvtest::scannedTree(scan);
    ASSERT_TRUE(root);
    const std::string target = temp.pathOf("scan.sqlite");
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(root, target, &error)) << error.localizedDescription.toStdString();
    EXPECT_EQ(RawDatabase(target).text("PRAGMA integrity_check"), "ok");

    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(target, &error);
    ASSERT_TRUE(store);
    const std::vector<std::string> names{scan + "/a/data", scan + "/b/data two", scan + "/c/d/data three"};
    ASSERT_TRUE(store->nodeAtPath(names[0])) << "counted where the walk met it first";
    for (const std::string &name : names)
        EXPECT_EQ(store->hardLinkNamesOf(name), names) << name;
    for (const char *name : {"/lone", "/plain", "/a"})
        EXPECT_EQ(store->hardLinkNamesOf(scan + name), std::vector<std::string>()) << name;
    store.reset();

    RawDatabase(target).exec("DROP TABLE hard_link_names");
    store = QVScanStore::storeWithURL(target, &error);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->rootNode());
    EXPECT_EQ(store->hardLinkNamesOf(names[0]), std::nullopt);
}
