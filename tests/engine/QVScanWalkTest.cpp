#include "QVDirectoryScannerTestSupport.h"

#include "engine/QVScanScope.h"
#include "engine/QVScanSettings.h"
#include "engine/QVScanWalk.h"
#include "platform/QVDirectoryListing.h"
#include "platform/QVFileFacts.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVScanTreeComparison.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace scannertest;

// A folder deep in a chain moves out of the tree while the walk is below
// it (the walk's own progress report, every 512 items, moves it at a fixed
// point). It costs the entries the walk had not reached in it and one
// issue at its path; the folders above it and everything beside the chain
// are counted, so the root's size is what the tree holds afterwards plus
// the folders the walk had already passed into before they moved.
TEST(QVScanWalkUnderChange, AFolderMovedAwayBecomesOneIssueAndTheRestIsCounted)
{
    qvtest::TempTree tree;
    qvtest::TempTree outside;
    const std::string rootPath = tree.path();
    // "chain" and its folders are the first 512 items: the report after
    // the 512th comes while the walk is at the bottom of the chain.
    const size_t chainDepth = QVScanWalk::progressInterval - 1;
    tree.makeDir("chain");
    ::close(qvtest::makeFolderChain(tree.pathOf("chain"), chainDepth, "d"));
    const std::string moved = "chain/d/d/d/d/d";
    tree.makeFile(moved + "/zz", 3000);
    for (int i = 0; i < 1000; ++i)
        tree.makeFile("files/f" + std::to_string(i), 1 + i % 5000);
    tree.makeFile("zbig", 10 << 20);
    const Oracle before = oracleOf(rootPath);

    QVFileFacts rootFacts;
    ASSERT_EQ(QVReadFileFacts(AT_FDCWD, rootPath.c_str(), rootFacts), 0);
    QVScanNodePtr root = QVScanNode::create(rootPath, true);
    const QVScanScope scope(rootPath, rootFacts, QVScanSettings());
    const std::atomic<bool> cancelled{false};
    int reports = 0;
    QVScanWalk walk(root, rootFacts, scope, cancelled, [&](uint64_t, uint64_t) {
        if (++reports == 1) {
            ASSERT_EQ(::rename(tree.pathOf(moved).c_str(), (outside.path() + "/moved").c_str()), 0);
        }
    });
    ASSERT_TRUE(walk.run());

    const Oracle after = oracleOf(rootPath);
    const uint64_t lostFile = qvtest::allocatedBytes(outside.path() + "/moved/zz");
    const uint64_t movedFolders = oracleOf(outside.path() + "/moved").allocated - lostFile;
    EXPECT_EQ(root->size(), after.allocated + movedFolders);
    EXPECT_EQ(root->size(), before.allocated - lostFile);
    EXPECT_EQ(walk.countedItems(), before.items - 1);
    const std::vector<QVScanIssue> issues = walk.issues().takeIssues();
    std::string issuePaths;
    for (const QVScanIssue &issue : issues)
        issuePaths += issue.path + " ";
    ASSERT_EQ(issues.size(), 1u) << issuePaths;
    EXPECT_EQ(issues[0].path, rootPath + "/" + moved);
    ASSERT_NE(find(root, "zbig"), nullptr);
    EXPECT_EQ(find(root, "files")->size(), oracleOf(tree.pathOf("files")).allocated);
}

namespace {

// What one walk of a root gives, its tree sorted as a scan sorts it (or,
// without `sortRoot`, as the walk leaves it).
struct WalkResult {
    QVScanNodePtr root;
    uint64_t countedBytes = 0;
    uint64_t countedItems = 0;
    uint64_t fingerprint = 0;
    uint64_t hashedItems = 0;
    std::vector<QVScanIssue> issues;
};

WalkResult walkWith(const std::string &rootPath, bool volumeRoot, int readAheadWorkers, bool sortRoot = true)
{
    WalkResult result;
    QVFileFacts rootFacts;
    EXPECT_EQ(QVReadFileFacts(AT_FDCWD, rootPath.c_str(), rootFacts), 0);
    result.root = QVScanNode::create(rootPath, true);
    result.root->setVolumeRoot(volumeRoot);
    const QVScanScope scope(rootPath, rootFacts, QVScanSettings());
    const std::atomic<bool> cancelled{false};
    QVScanWalk walk(result.root, rootFacts, scope, cancelled, nullptr);
    walk.setReadAheadWorkers(readAheadWorkers);
    EXPECT_TRUE(walk.run());
    if (sortRoot) {
        EXPECT_TRUE(result.root->sortRecursively());
    }
    result.countedBytes = walk.countedBytes();
    result.countedItems = walk.countedItems();
    result.fingerprint = walk.fingerprint();
    result.hashedItems = walk.hashedItems();
    result.issues = walk.issues().takeIssues();
    return result;
}

// A btrfs with everything whose outcome depends on the order the walk meets
// items in: hard links in several folders (one keeps the node), reflinked
// copies (on the whole volume, the first met counts the shared bytes), a
// subvolume and a mount point among the entries of a folder large enough
// to have its facts read on several threads, and many small folders.
void makeOrderSensitiveTree(const qvtest::ScopedMount &disk, std::string &whyNot)
{
    const std::string &pool = disk.path();
    const auto makeFolder = [&pool](const std::string &relative) {
        const std::string folder = pool + "/" + relative;
        for (size_t slash = folder.find('/', pool.size() + 1); slash != std::string::npos;
             slash = folder.find('/', slash + 1))
            ::mkdir(folder.substr(0, slash).c_str(), 0755);
        ::mkdir(folder.c_str(), 0755);
    };
    const auto write = [&](const std::string &relative, size_t bytes) {
        makeFolder(relative.substr(0, relative.rfind('/')));
        writeNewFile(pool + "/" + relative, bytes);
    };
    const size_t bigEntries = QVDirectoryListing::parallelFactsThreshold + 500;
    write("big/e0", 5000);
    writeNewFile(pool + "/base", 3 << 20);
    disk.commit();
    for (size_t i = 1; i < bigEntries; ++i) {
        const std::string name = pool + "/big/e" + std::to_string(i * 7919 % bigEntries);
        if (i % 97 == 0)
            ASSERT_EQ(::link((pool + "/big/e0").c_str(), name.c_str()), 0);
        else if (i % 89 == 0)
            ASSERT_EQ(::symlink(std::string(i % 2 ? "e0" : std::string(300, 'l')).c_str(), name.c_str()), 0);
        else if (i % 500 == 3)
            write(name.substr(pool.size() + 1) + "/inner", i);
        else
            writeNewFile(name, (i % 9) * 700);
    }
    for (int folder = 0; folder < 300; ++folder) {
        const std::string path = "small/s" + std::to_string(folder % 17) + "/t" + std::to_string(folder);
        makeFolder(path);
        for (int file = 0; file < folder % 6; ++file)
            write(path + "/f" + std::to_string(file), size_t(folder * 37 + file));
        if (folder % 25 == 0) {
            ASSERT_EQ(::link((pool + "/big/e0").c_str(), (pool + "/" + path + "/link-to-e0").c_str()), 0);
            ASSERT_TRUE(qvtest::shareExtents(pool + "/base", pool + "/" + path + "/copy", whyNot)) << whyNot;
        }
    }
    ASSERT_TRUE(makeSubvolume(pool + "/big", "subvolume"));
    write("big/subvolume/inside", 4000);
    disk.commit();
}

} // namespace

// Reading ahead on several threads gives exactly the scan one thread gives:
// the same nodes in the same order, with the same sizes and clone facts
// (which hard link keeps the node, which clone counts), the same counts,
// issues and fingerprint; as a whole volume and as a folder.
TEST(QVScanWalkReadAhead, SeveralThreadsGiveTheScanOneThreadGives)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto pool = qvtest::ScopedMount::mountBtrfs(tree.pathOf("pool"), "Order", whyNot);
    if (!pool)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    makeOrderSensitiveTree(*pool, whyNot);
    if (HasFatalFailure())
        return;
    const auto inner = qvtest::ScopedMount::mountTmpfs(pool->path() + "/big/mnt", "size=1m", whyNot);
    if (inner)
        writeNewFile(inner->path() + "/hidden", 100);

    for (const bool volume : {true, false}) {
        SCOPED_TRACE(volume ? "whole volume" : "folder");
        const std::string root = volume ? pool->path() : pool->path() + "/small";
        const WalkResult serial = walkWith(root, volume, 0);
        if (volume) {
            const QVScanNode *copy = find(serial.root, "small/s8/t25/copy");
            ASSERT_NE(copy, nullptr);
            EXPECT_TRUE(copy->cloneAllocationElsewhere()) << "the base, met first, counts the shared bytes";
        }
        EXPECT_GT(serial.countedItems, volume ? QVDirectoryListing::parallelFactsThreshold : 1000u);
        for (int round = 0; round < 3; ++round) {
            const WalkResult parallel = walkWith(root, volume, 7);
            EXPECT_EQ(qvtest::scanTreeDifference(*serial.root, *parallel.root), "");
            EXPECT_EQ(parallel.countedBytes, serial.countedBytes);
            EXPECT_EQ(parallel.countedItems, serial.countedItems);
            EXPECT_EQ(parallel.fingerprint, serial.fingerprint);
            EXPECT_EQ(parallel.hashedItems, serial.hashedItems);
            EXPECT_EQ(parallel.issues, serial.issues);
        }
    }
    if (!inner)
        QV_SKIP_WITHOUT_FACILITY() << "walked without a mount point among the entries: " << whyNot;
}

namespace {

std::vector<std::string> namesOf(const QVScanNode &folder)
{
    std::vector<std::string> names;
    for (QVScanNode *node : folder.storedChildren())
        names.push_back(node->name());
    return names;
}

} // namespace

// The walk orders every folder below the root once it has completed it,
// as the finished scan orders it: larger first, small files moved into a
// "smaller objects…" group in their own order, every child pointing at the
// node that lists it. The root's own list stays in the order the walk met
// its entries, for the caller to complete (hidden space may still join
// it). With the read-ahead and without.
TEST(QVScanWalkOrder, EveryFolderBelowTheRootIsOrderedAndGroupedWhenTheWalkEnds)
{
    qvtest::TempTree tree;
    tree.makeFile("a-small", 1);
    tree.makeFile("c-large", 2 << 20);
    tree.makeFile("b-folder/big", 1 << 20);
    tree.makeFile("b-folder/mid", 200 << 10);
    for (int i = 11; i >= 0; --i) {
        tree.makeFile("b-folder/s" + std::to_string(i), 100);
        tree.makeFile("b-folder/inner/s" + std::to_string(i), 100);
    }
    tree.makeFile("b-folder/inner/x-wide", 900 << 10);
    // File-browser order of the small names: numbers by value.
    const std::vector<std::string> expectedSmall = {"s0", "s1", "s2", "s3", "s4", "s5",
                                                    "s6", "s7", "s8", "s9", "s10", "s11"};
    for (const int workers : {0, 4}) {
        SCOPED_TRACE(workers ? "read ahead" : "one thread");
        const WalkResult result = walkWith(tree.path(), false, workers, false);
        EXPECT_EQ(namesOf(*result.root), (std::vector<std::string>{"a-small", "b-folder", "c-large"}));
        const QVScanNode *folder = find(result.root, "b-folder");
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(namesOf(*folder), (std::vector<std::string>{"big", "inner", "mid", QVSmallerObjectsName}));
        QVScanNode *group = folder->storedChildren().back();
        EXPECT_TRUE(group->isAggregate());
        EXPECT_EQ(namesOf(*group), expectedSmall);
        for (QVScanNode *node : group->storedChildren())
            EXPECT_EQ(node->parent(), group);
        for (QVScanNode *node : folder->storedChildren())
            EXPECT_EQ(node->parent(), folder);
        const QVScanNode *inner = find(result.root, "b-folder/inner");
        ASSERT_NE(inner, nullptr);
        ASSERT_EQ(namesOf(*inner).size(), 2u);
        EXPECT_EQ(namesOf(*inner).front(), "x-wide");
        EXPECT_EQ(namesOf(*inner->storedChildren().back()).size(), 12u) << "the inner small files are grouped too";
    }
}
