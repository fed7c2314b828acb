// Duplicate detection on saved scans of real folders: the groups are those
// of comparing every candidate's full contents (whatever blocks each copy
// occupies), stored digests are reused only while a file is provably
// unchanged, files that change or vanish drop out, and database failures
// are reported, never shown as "no duplicates".

#include "QVStoreFixture.h"

#include "engine/store/QVDuplicateRun.h"
#include "platform/QVPath.h"
#include "support/QVMissingFacility.h"

#include <gtest/gtest.h>
#include <iostream>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using qvtest::StoreFixture;

namespace {

using PathGroups = std::set<std::set<std::string>>;

std::string withByte(std::string bytes, size_t at, char value)
{
    bytes[at] = value;
    return bytes;
}

std::string sha256Hex(const std::string &bytes)
{
    unsigned char digest[32];
    EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

struct Progress {
    std::vector<bool> finished;
    std::vector<size_t> sizes;
    std::function<void()> onFirst;

    QVDuplicateProgress block()
    {
        return [this](const QVScanNodeList &nodes, const QVDuplicateGroups &, bool done) {
            finished.push_back(done);
            sizes.push_back(nodes.size());
            if (finished.size() == 1 && onFirst)
                onFirst();
        };
    }
};

class QVScanStoreDuplicates : public ::testing::Test {
protected:
    // Every batch stored and reported at once, so that the tests see each.
    void SetUp() override { QVDuplicateRun::reportIntervalMs = 0; }
    void TearDown() override { QVDuplicateRun::reportIntervalMs = savedInterval; }
    const int savedInterval = QVDuplicateRun::reportIntervalMs.load();

    // The groups of the result as sets of paths relative to the folder;
    // checks that the map and the list agree.
    PathGroups groupsOf(const QVScanNodeList &nodes, const QVDuplicateGroups &groups) const
    {
        return groupsOf(nodes, groups, fx);
    }
    static PathGroups groupsOf(const QVScanNodeList &nodes, const QVDuplicateGroups &groups, const StoreFixture &in)
    {
        PathGroups result;
        EXPECT_EQ(groups.size(), nodes.size());
        for (const QVScanNodePtr &node : nodes) {
            const auto found = groups.find(node->url());
            if (found == groups.end()) {
                ADD_FAILURE() << "not in the group map: " << node->url();
                continue;
            }
            EXPECT_GE(found->second->size(), 2u);
            std::set<std::string> members;
            for (const QVScanNodePtr &member : *found->second) {
                members.insert(in.relative(member->url()));
                EXPECT_EQ(qvtest::fileContents(member->url()), qvtest::fileContents(node->url()));
            }
            result.insert(members);
        }
        return result;
    }

    // What comparing every counted file's full contents finds: files with
    // the same bytes (at least one), whatever blocks they occupy.
    PathGroups groupsByContent() const
    {
        std::map<std::string, std::set<std::string>> byContent;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(fx.folder.path())) {
            const std::string path = entry.path().string();
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_blocks == 0 || st.st_size == 0)
                continue;
            byContent[qvtest::fileContents(path)].insert(fx.relative(path));
        }
        PathGroups groups;
        for (const auto &[key, members] : byContent)
            if (members.size() > 1)
                groups.insert(members);
        return groups;
    }

    std::string storedDigest(const std::string &relative) const
    {
        return fx.raw()->text("SELECT CASE WHEN checksum IS NULL THEN '<null>' ELSE hex(checksum) END FROM items WHERE path='"
                              + fx.folder.pathOf(relative) + "'");
    }

    QVScanNodeList run(QVDuplicateGroups *groups, QVError *error, Progress *progress = nullptr)
    {
        return run(fx, groups, error, progress);
    }
    static QVScanNodeList run(const StoreFixture &in, QVDuplicateGroups *groups, QVError *error,
                              Progress *progress = nullptr)
    {
        QVScanNodeList nodes = in.store()->duplicateFilesUnderNode(in.root(), groups,
                                                                   progress ? progress->block() : QVDuplicateProgress(),
                                                                   error);
        std::lock_guard guard(in.store()->lock());
        EXPECT_NE(sqlite3_get_autocommit(in.store()->database()), 0) << "a transaction was left open";
        return nodes;
    }

    StoreFixture fx;
};

} // namespace

// Files that differ only in their last byte, only in a middle byte, only
// in their byte size, or not at all: the groups are exactly those of
// comparing the contents in full, and only files that still have a
// partner after the cheap checks get a digest.
TEST_F(QVScanStoreDuplicates, GroupsEqualThoseOfComparingEveryFileInFull)
{
    const std::string big = qvtest::randomBytes(65536, 1);
    const std::string mid = qvtest::randomBytes(6000, 2);
    const std::string small = qvtest::randomBytes(100, 3);
    struct File {
        const char *name;
        std::string content;
        bool digested; // expected to have a stored digest afterwards
    };
    const std::vector<File> files = {
        {"same/big1", big, true},
        {"same/big2", big, true},
        {"same/big3", big, true},
        {"variants/last-byte", withByte(big, big.size() - 1, char(big.back() ^ 1)), false},
        {"variants/first-byte", withByte(big, 0, char(big.front() ^ 1)), false},
        {"variants/middle-byte", withByte(big, 30000, char(big[30000] ^ 1)), true},
        {"variants/middle-twin1", withByte(big, 40000, char(big[40000] ^ 1)), true},
        {"variants/middle-twin2", withByte(big, 40000, char(big[40000] ^ 1)), true},
        {"mid/m1", mid, true},
        {"mid/m2", mid, true},
        {"mid/middle-byte", withByte(mid, 3000, char(mid[3000] ^ 1)), false},
        {"small/s1", small, true},
        {"small/s2", small, true},
        {"small/last-byte", withByte(small, 99, char(small[99] ^ 1)), false},
        {"logical/shorter", std::string(4000, 'q'), false},
        {"logical/longer", std::string(4090, 'q'), false},
        {"unique/only-one-of-its-size", qvtest::randomBytes(200000, 4), false},
        {"zero/z1", "", false},
        {"zero/z2", "", false},
    };
    for (const File &f : files)
        fx.folder.makeFileWithContent(f.name, f.content);
    ASSERT_EQ(::symlink("../same/big1", fx.folder.pathOf("zero/link1").c_str()), 0);
    ASSERT_EQ(::symlink("../same/big1", fx.folder.pathOf("zero/link2").c_str()), 0);
    ASSERT_TRUE(fx.scan());

    QVDuplicateGroups groups;
    QVError error;
    Progress progress;
    const QVScanNodeList nodes = run(&groups, &error, &progress);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription.toStdString();

    const PathGroups expected = groupsByContent();
    EXPECT_EQ(expected, (PathGroups{{"same/big1", "same/big2", "same/big3"},
                                    {"variants/middle-twin1", "variants/middle-twin2"},
                                    {"mid/m1", "mid/m2"},
                                    {"small/s1", "small/s2"}}));
    EXPECT_EQ(groupsOf(nodes, groups), expected);
    for (const File &f : files)
        EXPECT_EQ(storedDigest(f.name), f.digested ? sha256Hex(f.content) : "<null>") << f.name;
    // Larger first, then by path.
    EXPECT_EQ(fx.relative(nodes).front(), "same/big1");
    EXPECT_EQ(fx.relative(nodes).back(), "small/s2");
    EXPECT_EQ(progress.finished, (std::vector<bool>{true, true}));
    EXPECT_EQ(progress.sizes, (std::vector<size_t>{nodes.size(), nodes.size()}));

    // Below a folder: only its own files, whether the digests are brought
    // up to date there or only read.
    const QVScanNodePtr variants = fx.at("variants");
    EXPECT_EQ(groupsOf(fx.store()->duplicateFilesUnderNode(variants, &groups, &error), groups),
              (PathGroups{{"variants/middle-twin1", "variants/middle-twin2"}}));
    EXPECT_EQ(groupsOf(fx.store()->duplicateSnapshotUnderNode(fx.at("same"), &groups), groups),
              (PathGroups{{"same/big1", "same/big2", "same/big3"}}));
    EXPECT_TRUE(fx.store()->duplicateSnapshotUnderNode(fx.at("logical"), &groups).empty());
}

// Copies are found by their contents, not by the blocks they occupy: a
// copy with blocks allocated past its end and a sparse file beside its
// dense copy pair like plain copies, each shown with its own allocated
// size; equal sizes with a different middle block do not. The groups are
// exactly jdupes' where it is installed.
TEST_F(QVScanStoreDuplicates, CopiesPairWhateverBlocksTheyOccupy)
{
    const qvtest::FileGroups expected = qvtest::makeDuplicatePairs(fx.folder.path());
    ASSERT_TRUE(fx.scan());
    QVDuplicateGroups groups;
    QVError error;
    const QVScanNodeList nodes = run(&groups, &error);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription.toStdString();
    EXPECT_EQ(groupsOf(nodes, groups), expected);
    for (const QVScanNodePtr &node : nodes)
        EXPECT_EQ(node->size(), qvtest::allocatedBytes(node->url())) << node->url();
    if (const std::optional<qvtest::FileGroups> jdupes = qvtest::jdupesGroups(fx.folder.path()))
        EXPECT_EQ(groupsOf(nodes, groups), *jdupes);
    else
        std::cout << "[          ] jdupes is not installed: compared with the known groups only\n";

    // The same below a folder that holds one pair.
    EXPECT_EQ(groupsOf(fx.store()->duplicateFilesUnderNode(fx.at("sparse"), &groups, &error), groups),
              (PathGroups{{"sparse/dense", "sparse/holes"}}));
}

// A file written before digests kept the file's identity: its columns are
// missing, and its digests (one of them stale: stored for the right size
// and time, of other contents) describe no file. The first run takes every
// digest again and adds the columns; the next one reads nothing.
TEST_F(QVScanStoreDuplicates, DigestsOfAnOlderFileAreTakenAgainOnce)
{
    const std::string content = qvtest::randomBytes(70000, 12);
    fx.folder.makeFileWithContent("a", content);
    fx.folder.makeFileWithContent("b", content);
    fx.folder.makeFileWithContent("c", qvtest::randomBytes(70000, 13));
    ASSERT_TRUE(fx.scan());
    ASSERT_EQ(run(nullptr, nullptr).size(), 2u);
    {
        // As an older version leaves the file: no identity columns, no
        // digest index; "c" carries a's digest for its own size and time.
        const std::unique_ptr<qvtest::RawDatabase> db = fx.raw();
        db->exec("DROP INDEX items_checksum_idx; ALTER TABLE items DROP COLUMN checksum_byte_size; "
                 "ALTER TABLE items DROP COLUMN checksum_change_date; ALTER TABLE items DROP COLUMN checksum_inode");
        db->exec("UPDATE items SET checksum=(SELECT checksum FROM items WHERE path='" + fx.folder.pathOf("a")
                 + "'),checksum_size=size,checksum_modification_date=modification_date WHERE path='"
                 + fx.folder.pathOf("c") + "'");
    }
    const std::shared_ptr<QVScanStore> reopened = QVScanStore::storeWithURL(fx.databasePath(), nullptr);
    ASSERT_TRUE(reopened);
    const QVScanNodePtr root = reopened->rootNode();
    QVDuplicateGroups groups;
    QVError error;
    EXPECT_EQ(groupsOf(reopened->duplicateFilesUnderNode(root, &groups, &error), groups), (PathGroups{{"a", "b"}}));
    EXPECT_TRUE(error.isNull()) << error.localizedDescription.toStdString();
    EXPECT_EQ(fx.raw()->integer("SELECT COUNT(*) FROM pragma_table_info('items') WHERE name IN "
                                "('checksum_byte_size','checksum_change_date','checksum_inode')"),
              3);
    EXPECT_EQ(fx.raw()->integer("SELECT COUNT(*) FROM items WHERE checksum IS NOT NULL AND checksum_inode IS NULL"), 0);

    const int changes = sqlite3_total_changes(reopened->database());
    EXPECT_EQ(groupsOf(reopened->duplicateFilesUnderNode(root, &groups, &error), groups), (PathGroups{{"a", "b"}}));
    EXPECT_EQ(sqlite3_total_changes(reopened->database()), changes);
}

// A second run over unchanged files trusts the stored digests: it reads no
// file, writes nothing and reports once. A file rewritten in place under
// the same size with its modification time put back (touch -r) is read
// again: the kernel gave it a new status-change time, which no one can set
// back. It leaves the group of the file it no longer equals.
TEST_F(QVScanStoreDuplicates, ADigestCountsOnlyWhileTheFileIsProvablyUnchanged)
{
    const std::string content = qvtest::randomBytes(150000, 5);
    fx.folder.makeFileWithContent("a", content);
    fx.folder.makeFileWithContent("b", content);
    ASSERT_TRUE(fx.scan());
    QVDuplicateGroups groups;
    ASSERT_EQ(run(&groups, nullptr).size(), 2u);

    const int unchanged = sqlite3_total_changes(fx.store()->database());
    Progress once;
    QVError error;
    EXPECT_EQ(fx.relative(run(&groups, &error, &once)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(sqlite3_total_changes(fx.store()->database()), unchanged);
    EXPECT_EQ(once.finished, std::vector<bool>{true});
    EXPECT_TRUE(error.isNull());

    // Byte 100,001 changed in place, the modification time put back.
    struct stat before {};
    ASSERT_EQ(::lstat(fx.folder.pathOf("b").c_str(), &before), 0);
    qvtest::writeBytesAt(fx.folder.pathOf("b"), 100000, 1, char(content[100000] ^ 0x5a));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, fx.folder.pathOf("b").c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::lstat(fx.folder.pathOf("b").c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_blocks, before.st_blocks);

    const QVScanNodeList nodes = run(&groups, &error);
    EXPECT_TRUE(error.isNull());
    EXPECT_TRUE(nodes.empty()) << "still paired: " << ::testing::PrintToString(fx.relative(nodes));
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(storedDigest("b"), sha256Hex(qvtest::fileContents(fx.folder.pathOf("b"))));
}

// A file whose time or allocated size moved since the scan is not read,
// loses its digest and leaves its group; its twins still pair.
TEST_F(QVScanStoreDuplicates, ChangedFilesLoseTheirDigests)
{
    struct Case {
        const char *name;
        std::function<void(const std::string &path)> change;
    };
    const Case cases[] = {
        {"touched", [](const std::string &path) { qvtest::setModificationDate(path, 1500000000.5); }},
        {"grown", [](const std::string &path) {
             FILE *f = std::fopen(path.c_str(), "ab");
             const std::string more(65536, 'm');
             std::fwrite(more.data(), 1, more.size(), f);
             std::fclose(f);
         }},
        {"removed", [](const std::string &path) { ::unlink(path.c_str()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture local;
        const std::string content = qvtest::randomBytes(30000, 8);
        for (const char *name : {"x1", "x2", "x3"})
            local.folder.makeFileWithContent(name, content);
        ASSERT_TRUE(local.scan());
        QVDuplicateGroups groups;
        ASSERT_EQ(local.store()->duplicateFilesUnderNode(local.root(), &groups, nullptr).size(), 3u);

        c.change(local.folder.pathOf("x3"));
        QVError error;
        const QVScanNodeList nodes = local.store()->duplicateFilesUnderNode(local.root(), &groups, &error);
        EXPECT_TRUE(error.isNull());
        EXPECT_EQ(local.relative(nodes), (std::vector<std::string>{"x1", "x2"}));
        EXPECT_EQ(groups.count(local.folder.pathOf("x3")), 0u);
        EXPECT_EQ(local.raw()->text("SELECT CASE WHEN checksum IS NULL THEN '<null>' ELSE hex(checksum) END FROM items WHERE path='"
                                    + local.folder.pathOf("x3") + "'"),
                  "<null>");
    }
}

// The digests a run stored are handed back by row, with the file state
// they describe: a file touched since no longer matches its digest.
TEST_F(QVScanStoreDuplicates, StoredDigestsDescribeTheFilesTheyWereTakenOf)
{
    const std::string content = qvtest::randomBytes(40000, 11);
    fx.folder.makeFileWithContent("a", content);
    fx.folder.makeFileWithContent("b", content);
    fx.folder.makeFileWithContent("single", "x");
    ASSERT_TRUE(fx.scan());
    QVDuplicateGroups groups;
    ASSERT_EQ(run(&groups, nullptr).size(), 2u);

    const QVScanNodeList nodes{fx.at("a"), fx.at("b"), fx.at("single")};
    QVError error;
    const std::unordered_map<int64_t, QVStoredDigest> digests = fx.store()->storedDigestsOfNodes(nodes, &error);
    EXPECT_TRUE(error.isNull());
    ASSERT_EQ(digests.size(), 2u); // "single" has no twin, so no digest
    for (const char *name : {"a", "b"}) {
        SCOPED_TRACE(name);
        const auto found = digests.find(fx.at(name)->databaseNodeID());
        ASSERT_NE(found, digests.end());
        std::string hex;
        for (const unsigned char byte : found->second.digest)
            hex += QByteArray(1, char(byte)).toHex().toUpper().toStdString();
        EXPECT_EQ(hex, sha256Hex(content));
        EXPECT_TRUE(found->second.describes(*QVFileHasher::stateAtPath(fx.folder.pathOf(name))));
    }
    qvtest::setModificationDate(fx.folder.pathOf("b"), 1500000000.5);
    EXPECT_FALSE(digests.at(fx.at("b")->databaseNodeID()).describes(*QVFileHasher::stateAtPath(fx.folder.pathOf("b"))));
}

// 250 files to digest: batches of 100, 100 and 50, each stored in one
// transaction when a report is due after every batch, with progress after
// each and once more at the end; with reports a second apart (a quick run),
// one transaction and one report for all of them.
TEST_F(QVScanStoreDuplicates, DigestsAreStoredInBatches)
{
    for (int pair = 0; pair < 125; ++pair) {
        const std::string content = qvtest::randomBytes(12000, unsigned(100 + pair));
        fx.folder.makeFileWithContent("p" + std::to_string(pair) + "a", content);
        fx.folder.makeFileWithContent("p" + std::to_string(pair) + "b", content);
    }
    ASSERT_TRUE(fx.scan());

    // The digest updates between each BEGIN and COMMIT of the store.
    struct Transactions {
        std::vector<int> updates;
        static int trace(unsigned, void *context, void *statement, void *)
        {
            auto *self = static_cast<Transactions *>(context);
            const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
            if (!sql)
                return 0;
            if (std::strncmp(sql, "BEGIN", 5) == 0)
                self->updates.push_back(0);
            else if (std::strncmp(sql, "UPDATE items SET checksum=?", 27) == 0 && !self->updates.empty())
                self->updates.back()++;
            return 0;
        }
    } transactions;
    sqlite3_trace_v2(fx.store()->database(), SQLITE_TRACE_STMT, &Transactions::trace, &transactions);

    QVDuplicateGroups groups;
    QVError error;
    Progress progress;
    const QVScanNodeList nodes = run(&groups, &error, &progress);
    sqlite3_trace_v2(fx.store()->database(), 0, nullptr, nullptr);

    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(transactions.updates, (std::vector<int>{100, 100, 50}));
    EXPECT_EQ(progress.finished, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(progress.sizes.back(), 250u);
    EXPECT_TRUE(std::is_sorted(progress.sizes.begin(), progress.sizes.end()));
    EXPECT_EQ(groupsOf(nodes, groups), groupsByContent());
    EXPECT_EQ(groupsOf(nodes, groups).size(), 125u);

    // Reports a minute apart: the run stores and reports once, at its end.
    fx.raw()->exec("UPDATE items SET checksum=NULL,checksum_size=NULL,checksum_modification_date=NULL");
    QVDuplicateRun::reportIntervalMs = 60000;
    transactions.updates.clear();
    sqlite3_trace_v2(fx.store()->database(), SQLITE_TRACE_STMT, &Transactions::trace, &transactions);
    Progress once;
    const QVScanNodeList again = run(&groups, &error, &once);
    sqlite3_trace_v2(fx.store()->database(), 0, nullptr, nullptr);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(transactions.updates, (std::vector<int>{250}));
    EXPECT_EQ(once.finished, (std::vector<bool>{true, true}));
    EXPECT_EQ(groupsOf(again, groups).size(), 125u);
}

// Files still waiting for their batch vanish or are replaced by a copy
// with the same bytes, size and time: neither gets a digest (the copy is
// another file than the one checked), and their twins stand alone.
TEST_F(QVScanStoreDuplicates, FilesThatVanishOrAreReplacedBeforeHashing)
{
    // Pairs of falling size: the last batch holds the smallest pairs.
    for (int pair = 0; pair < 125; ++pair) {
        const std::string content = qvtest::randomBytes(size_t(3 + pair) * 4096 + 1000, unsigned(100 + pair));
        fx.folder.makeFileWithContent("p" + std::to_string(pair) + "a", content);
        fx.folder.makeFileWithContent("p" + std::to_string(pair) + "b", content);
    }
    ASSERT_TRUE(fx.scan());
    const std::string vanished = fx.folder.pathOf("p0a");
    const std::string replaced = fx.folder.pathOf("p1b");

    Progress progress;
    progress.onFirst = [&] {
        ASSERT_EQ(::unlink(vanished.c_str()), 0);
        struct stat st {};
        ASSERT_EQ(::lstat(replaced.c_str(), &st), 0);
        const std::string copy = replaced + ".copy";
        std::filesystem::copy_file(replaced, copy);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
        ASSERT_EQ(::rename(copy.c_str(), replaced.c_str()), 0);
    };
    QVDuplicateGroups groups;
    QVError error;
    const QVScanNodeList nodes = run(&groups, &error, &progress);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(progress.finished, (std::vector<bool>{false, false, true, true}));
    for (const std::string &gone : {vanished, replaced}) {
        EXPECT_EQ(storedDigest(fx.relative(gone)), "<null>") << gone;
        EXPECT_EQ(groups.count(gone), 0u) << gone;
    }
    EXPECT_NE(storedDigest("p1a"), "<null>");
    EXPECT_EQ(nodes.size(), 246u);
    EXPECT_EQ(groupsOf(nodes, groups).size(), 123u);
}

// Digests that no longer describe their files (stored for another time)
// never make a group: not in the reports while the files wait for their
// batch, and not in the result when the files vanish before they are read.
TEST_F(QVScanStoreDuplicates, StaleDigestsMakeNoGroups)
{
    // Pairs of growing size: the last batch holds the smallest, 0 to 9.
    for (int pair = 0; pair < 110; ++pair) {
        const std::string content = qvtest::randomBytes(size_t(3 + pair) * 4096 + 1000, unsigned(700 + pair));
        fx.folder.makeFileWithContent("p" + std::to_string(pair) + "a", content);
        fx.folder.makeFileWithContent("p" + std::to_string(pair) + "b", content);
    }
    ASSERT_TRUE(fx.scan());
    std::vector<std::string> lastBatch;
    {
        const std::unique_ptr<qvtest::RawDatabase> db = fx.raw();
        for (int pair = 0; pair < 10; ++pair) {
            for (const char *side : {"a", "b"}) {
                const std::string name = "p" + std::to_string(pair) + side;
                lastBatch.push_back(name);
                db->exec("UPDATE items SET checksum=zeroblob(32),checksum_size=size,checksum_modification_date=NULL "
                         "WHERE path='" + fx.folder.pathOf(name) + "'");
            }
        }
    }
    Progress progress;
    progress.onFirst = [&] {
        for (const std::string &name : lastBatch)
            ASSERT_EQ(::unlink(fx.folder.pathOf(name).c_str()), 0);
    };
    QVDuplicateGroups groups;
    QVError error;
    const QVScanNodeList nodes = run(&groups, &error, &progress);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(progress.sizes, (std::vector<size_t>{100, 200, 200}));
    EXPECT_EQ(nodes.size(), 200u);
    for (const std::string &name : lastBatch) {
        EXPECT_EQ(groups.count(fx.folder.pathOf(name)), 0u) << name;
        EXPECT_EQ(storedDigest(name), "<null>") << name;
    }
}

// Rows that are not counted files (aggregates, virtual rows, marked rows)
// are never read, whatever their size. (Clones counted on another file:
// ReflinkedCopiesNeverMakeAGroup.)
TEST_F(QVScanStoreDuplicates, OnlyCountedFilesAreCandidates)
{
    const std::string content = qvtest::randomBytes(20000, 9);
    for (const char *name : {"plain1", "plain2", "aggregate", "virtual", "marked", "hidden/twin"})
        fx.folder.makeFileWithContent(name, content);
    ASSERT_TRUE(fx.scan());
    {
        const std::unique_ptr<qvtest::RawDatabase> db = fx.raw();
        db->exec("UPDATE items SET is_aggregate=1 WHERE path='" + fx.folder.pathOf("aggregate") + "'");
        db->exec("UPDATE items SET is_virtual=1 WHERE path='" + fx.folder.pathOf("virtual") + "'");
        db->exec("UPDATE items SET is_deleted=1 WHERE path='" + fx.folder.pathOf("marked") + "'");
        // Only the folder's row: what lies below is hidden with it.
        db->exec("UPDATE items SET is_deleted=1 WHERE path='" + fx.folder.pathOf("hidden") + "'");
    }
    QVDuplicateGroups groups;
    const QVScanNodeList nodes = run(&groups, nullptr);
    EXPECT_EQ(groupsOf(nodes, groups), (PathGroups{{"plain1", "plain2"}}));
    for (const char *name : {"aggregate", "virtual", "marked", "hidden/twin"})
        EXPECT_EQ(storedDigest(name), "<null>") << name;

    // A digest stored below the hidden folder does not join the group.
    fx.raw()->exec("UPDATE items SET checksum=(SELECT checksum FROM items WHERE path='" + fx.folder.pathOf("plain1")
                   + "') WHERE path='" + fx.folder.pathOf("hidden/twin") + "'");
    EXPECT_EQ(groupsOf(fx.store()->duplicateSnapshotUnderNode(fx.root(), &groups), groups),
              (PathGroups{{"plain1", "plain2"}}));
}

// A reflink copy shares its blocks with its original: removing either
// frees nothing while the other stays, so the two are never a group,
// wherever they lie in the scanned folder (whose scan, as du does, counts
// each at its full size). A plain copy beside them pairs with one of the
// two. Real reflinks, on btrfs.
TEST_F(QVScanStoreDuplicates, ReflinkedCopiesNeverMakeAGroup)
{
    qvtest::StoreOnBtrfs btrfs;
    std::string whyNot;
    if (!btrfs.make(whyNot))
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    StoreFixture &onBtrfs = *btrfs.fx;
    const struct {
        const char *original;
        const char *reflinked;
        const char *plainCopy;
    } cases[] = {
        {"one/original", "one/reflinked", nullptr},
        {"two/a/original", "two/b/reflinked", nullptr},
        {"three/original", "three/deeper/down/reflinked", nullptr},
        {"four/original", "four/reflinked", "four/plain copy"},
    };
    unsigned seed = 30;
    for (const auto &c : cases) {
        const std::string content = qvtest::randomBytes(96 * 1024, ++seed);
        onBtrfs.folder.makeFileWithContent(c.original, content);
        onBtrfs.folder.makeDir(QVDeletingLastPathComponent(c.reflinked));
        ASSERT_TRUE(
            qvtest::shareExtents(onBtrfs.folder.pathOf(c.original), onBtrfs.folder.pathOf(c.reflinked), whyNot))
            << whyNot;
        if (c.plainCopy)
            onBtrfs.folder.makeFileWithContent(c.plainCopy, content);
    }
    ASSERT_TRUE(onBtrfs.scan());
    for (const auto &c : cases) {
        EXPECT_TRUE(onBtrfs.markedClone(c.original)) << c.original;
        EXPECT_TRUE(onBtrfs.markedClone(c.reflinked)) << c.reflinked;
    }
    QVDuplicateGroups groups;
    QVError error;
    const QVScanNodeList nodes = run(onBtrfs, &groups, &error);
    EXPECT_TRUE(error.isNull());
    const PathGroups found = groupsOf(nodes, groups, onBtrfs);
    EXPECT_TRUE(found == (PathGroups{{"four/original", "four/plain copy"}})
                || found == (PathGroups{{"four/reflinked", "four/plain copy"}}))
        << ::testing::PrintToString(found);
    // Read back from the stored digests, without a run, the same.
    EXPECT_EQ(groupsOf(onBtrfs.store()->duplicateSnapshotUnderNode(onBtrfs.root(), &groups), groups, onBtrfs), found);
}

TEST_F(QVScanStoreDuplicates, NoRepeatedSizesNoGroups)
{
    fx.folder.makeFile("one", 4096);
    fx.folder.makeFile("two", 8192);
    ASSERT_TRUE(fx.scan());
    QVDuplicateGroups groups;
    groups["stale"] = nullptr;
    Progress progress;
    QVError error;
    EXPECT_TRUE(run(&groups, &error, &progress).empty());
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(progress.finished, std::vector<bool>{true});
}

// The 500-row limit of the groups never leaves a group with one file: a
// group it would cut is dropped, or kept to the limit when it is the only
// one. Either way the snapshot says that the limit left files out.
TEST_F(QVScanStoreDuplicates, TheRowLimitNeverLeavesALoneFile)
{
    for (int i = 0; i < 501; ++i)
        fx.folder.makeFile("large/" + std::to_string(i), 8192);
    for (int i = 0; i < 3; ++i)
        fx.folder.makeFile("small/" + std::to_string(i), 4096);
    ASSERT_TRUE(fx.scan());

    struct Case {
        int largeWithDigest;
        int smallWithDigest;
        size_t largeShown;
        size_t smallShown;
        bool cut;
    };
    const Case cases[] = {
        {499, 2, 499, 0, true}, // the small pair would be cut to one file
        {499, 3, 499, 0, true},
        {498, 2, 498, 2, false}, // exactly 500 rows
        {501, 3, 500, 0, true},  // one group beyond the limit keeps 500 files
        {0, 3, 0, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.largeWithDigest) + "+" + std::to_string(c.smallWithDigest));
        {
            const std::unique_ptr<qvtest::RawDatabase> db = fx.raw();
            db->exec("UPDATE items SET checksum=NULL");
            db->exec("UPDATE items SET checksum=X'AA' WHERE id IN (SELECT id FROM items WHERE path LIKE '"
                     + fx.folder.pathOf("large/") + "%' ORDER BY path LIMIT " + std::to_string(c.largeWithDigest) + ")");
            db->exec("UPDATE items SET checksum=X'BB' WHERE id IN (SELECT id FROM items WHERE path LIKE '"
                     + fx.folder.pathOf("small/") + "%' ORDER BY path LIMIT " + std::to_string(c.smallWithDigest) + ")");
        }
        QVDuplicateGroups groups;
        bool cut = !c.cut;
        const QVScanNodeList nodes = fx.store()->duplicateSnapshotUnderNode(fx.root(), &groups, &cut);
        EXPECT_EQ(fx.store()->lastReadError(), std::nullopt);
        EXPECT_EQ(cut, c.cut);
        size_t large = 0;
        size_t small = 0;
        for (const QVScanNodePtr &node : nodes)
            ++(fx.relative(node->url()).rfind("large/", 0) == 0 ? large : small);
        EXPECT_EQ(large, c.largeShown);
        EXPECT_EQ(small, c.smallShown);
        for (const auto &[path, group] : groups)
            EXPECT_GE(group->size(), 2u) << path;
    }
}

// A digest batch that cannot be written ends the run with an empty result
// and the error, rolls the batch back whole and keeps earlier batches; the
// same for a candidate query that fails. No transaction stays open.
TEST_F(QVScanStoreDuplicates, DatabaseFailuresAreReported)
{
    for (int pair = 0; pair < 100; ++pair) {
        const std::string content = qvtest::randomBytes(9000, unsigned(500 + pair));
        fx.folder.makeFileWithContent("p" + std::to_string(pair) + "a", content);
        fx.folder.makeFileWithContent("p" + std::to_string(pair) + "b", content);
    }
    ASSERT_TRUE(fx.scan());
    sqlite3 *database = fx.store()->database();

    struct Case {
        const char *name;
        const char *setUp;    // on a second connection, kept open during the run
        const char *tearDown;
        int code;
        const char *text;
        int64_t digestsKept;
    };
    const Case cases[] = {
        {"a failing update in the second batch",
         "CREATE TRIGGER full BEFORE UPDATE OF checksum ON items WHEN NEW.checksum IS NOT NULL AND "
         "(SELECT COUNT(*) FROM items WHERE checksum IS NOT NULL)>=150 BEGIN SELECT RAISE(ABORT,'disk full'); END",
         "DROP TRIGGER full", SQLITE_CONSTRAINT, "Store file digests: disk full", 100},
        {"a write lock held elsewhere", "BEGIN IMMEDIATE", "ROLLBACK", SQLITE_BUSY, "locked", 0},
        {"a reader that keeps the commit from finishing", "BEGIN; SELECT COUNT(*) FROM items;", "COMMIT",
         SQLITE_BUSY, "locked", 0},
        {"a missing table", "ALTER TABLE items RENAME TO gone", "ALTER TABLE gone RENAME TO items", SQLITE_ERROR,
         "duplicate candidates: no such table", 0},
    };
    sqlite3_busy_timeout(database, 50);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx.raw()->exec("UPDATE items SET checksum=NULL,checksum_size=NULL,checksum_modification_date=NULL");
        {
            const std::unique_ptr<qvtest::RawDatabase> other = fx.raw();
            other->exec(c.setUp);
            QVDuplicateGroups groups;
            QVError error;
            Progress progress;
            EXPECT_TRUE(run(&groups, &error, &progress).empty());
            EXPECT_TRUE(groups.empty());
            EXPECT_EQ(error.domain, QString::fromUtf8(QVSQLiteErrorDomain));
            EXPECT_EQ(error.code & 0xff, c.code);
            EXPECT_TRUE(error.localizedDescription.contains(QString::fromUtf8(c.text)))
                << error.localizedDescription.toStdString();
            EXPECT_TRUE(std::find(progress.finished.begin(), progress.finished.end(), true) == progress.finished.end());
            other->exec(c.tearDown);
        }
        EXPECT_EQ(fx.raw()->integer("SELECT COUNT(*) FROM items WHERE checksum IS NOT NULL"), c.digestsKept);
    }
    sqlite3_busy_timeout(database, 3000);
    QVDuplicateGroups groups;
    QVError error;
    EXPECT_EQ(run(&groups, &error).size(), 200u);
    EXPECT_TRUE(error.isNull());
}
