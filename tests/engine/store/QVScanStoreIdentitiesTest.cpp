// What a scan database keeps of the items the walk met: their device,
// inode and birth, so that a later move can tell a folder on its way, and
// the item itself, are still the ones scanned; and files written before
// they were kept.

#include "QVScanStoreTestSupport.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVFileFacts.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

using qvtest::RawDatabase;

namespace {

QVFileIdentity identityOf(const std::string &path)
{
    QVFileFacts facts;
    EXPECT_EQ(QVReadFileFacts(AT_FDCWD, path.c_str(), facts), 0) << path;
    return facts.identity();
}

bool same(const QVFileIdentity &a, const QVFileIdentity &b)
{
    return a.device == b.device && a.inode == b.inode && a.birth == b.birth;
}

// The folder "scan" of `temp`, holding "a/b/f.txt" and "g.txt", as the
// scanner walks it.
QVScanNodePtr scannedFolder(qvtest::TempTree &temp)
{
    temp.makeFileWithContent("scan/a/b/f.txt", "f");
    temp.makeFileWithContent("scan/g.txt", "g");
    return qvtest::scannedTree(temp.pathOf("scan"));
}

TEST(QVScanStoreIdentities, ItemsKeepWhatTheWalkMet)
{
    qvtest::TempTree temp;
    const std::string scan = temp.pathOf("scan");
    const QVScanNodePtr root = scannedFolder(temp);
    ASSERT_TRUE(root);
    const std::string database = temp.pathOf("scan.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(root, database, nullptr));

    {
        RawDatabase db(database);
        for (const std::string &item : {scan, scan + "/a", scan + "/a/b", scan + "/a/b/f.txt", scan + "/g.txt"}) {
            const QVFileIdentity identity = identityOf(item);
            const std::string row = " FROM items WHERE path='" + item + "'";
            EXPECT_EQ(uint64_t(db.integer("SELECT device" + row)), identity.device) << item;
            EXPECT_EQ(uint64_t(db.integer("SELECT inode" + row)), identity.inode) << item;
            EXPECT_EQ(db.integer("SELECT COALESCE(birth_time, 0)" + row), identity.birth) << item;
        }
    }

    QVError error;
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, &error);
    ASSERT_TRUE(store);
    const std::map<std::string, QVFileIdentity> along = store->scannedIdentitiesAlongPaths({scan + "/a/b/f.txt"});
    ASSERT_EQ(along.size(), 4u) << "the root, the two folders and the file";
    for (const std::string &item : {scan, scan + "/a", scan + "/a/b", scan + "/a/b/f.txt"}) {
        ASSERT_TRUE(along.count(item)) << item;
        EXPECT_TRUE(same(along.at(item), identityOf(item))) << item;
    }
    EXPECT_EQ(store->scannedIdentitiesAlongPaths({scan + "/a/"}).size(), 2u) << "a folder answers for itself";
    EXPECT_EQ(store->scannedIdentitiesAlongPaths({scan + "/g.txt", scan + "/a/b"}).size(), 4u);
    EXPECT_TRUE(store->scannedIdentitiesAlongPaths({scan + "/missing", ""}).empty());
}

// A file written before folders kept their identity (no such columns), and
// one whose parent links form a loop: nothing to answer, and no hang.
TEST(QVScanStoreIdentities, OlderAndDamagedFilesAnswerNothingOrWhatTheyHold)
{
    qvtest::TempTree temp;
    const std::string scan = temp.pathOf("scan");
    const QVScanNodePtr root = scannedFolder(temp);
    ASSERT_TRUE(root);

    const std::string older = temp.pathOf("older.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(root, older, nullptr));
    {
        RawDatabase db(older);
        db.exec("ALTER TABLE items DROP COLUMN birth_time; ALTER TABLE items DROP COLUMN inode; "
                "ALTER TABLE items DROP COLUMN device;");
    }
    const std::shared_ptr<QVScanStore> olderStore = QVScanStore::storeWithURL(older, nullptr);
    ASSERT_TRUE(olderStore);
    EXPECT_TRUE(olderStore->scannedIdentitiesAlongPaths({scan + "/a/b/f.txt"}).empty());
    EXPECT_TRUE(olderStore->nodeAtPath(scan + "/a/b/f.txt")) << "the file reads as before";

    const std::string looped = temp.pathOf("looped.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(root, looped, nullptr));
    {
        RawDatabase db(looped);
        db.exec("UPDATE items SET parent_id=(SELECT id FROM items WHERE path='" + scan
                + "/a/b') WHERE path='" + scan + "/a'");
    }
    const std::shared_ptr<QVScanStore> loopedStore = QVScanStore::storeWithURL(looped, nullptr);
    ASSERT_TRUE(loopedStore);
    const std::map<std::string, QVFileIdentity> along = loopedStore->scannedIdentitiesAlongPaths({scan + "/a/b/f.txt"});
    EXPECT_EQ(along.size(), 3u) << "the file and the two folders of the loop, each once";
    EXPECT_FALSE(along.count(scan));
}

} // namespace
