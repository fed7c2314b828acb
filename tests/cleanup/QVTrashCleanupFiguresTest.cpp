// The figures a cleanup leaves behind, on a real disk: a real scan of real
// files, saved as the application saves it, a browser on the saved scan,
// and du as the yardstick of every folder's size.

#include "QVCleanupTestSupport.h"
#include "appearance/QVFormatByteCount.h"
#include "support/QVCollectNow.h"
#include "QVScannedTreeFixture.h"
#include "cleanup/QVTrashCleanup.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVClock.h"
#include "platform/QVDispatch.h"
#include "reports/QVGrowthBaselines.h"
#include "reports/QVGrowthComparison.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Sizes = std::map<std::string, uint64_t>;

// What `du -x --block-size=1` reports for every folder from `root` down:
// one run, so a file with several names counts once, in the folder that
// holds the names. Empty when du fails.
Sizes duFolders(const std::string &root)
{
    const std::string command = "du -x --block-size=1 '" + root + "' 2>/dev/null";
    FILE *output = ::popen(command.c_str(), "r");
    if (!output)
        return {};
    Sizes sizes;
    char line[4096];
    while (std::fgets(line, sizeof line, output)) {
        char *tab = std::strchr(line, '\t');
        if (!tab)
            continue;
        std::string path(tab + 1);
        if (!path.empty() && path.back() == '\n')
            path.pop_back();
        sizes[path] = std::strtoull(line, nullptr, 10);
    }
    if (::pclose(output) != 0)
        return {};
    return sizes;
}

// The sizes the saved scan at `database` holds for its folders still shown.
Sizes storedFolders(const std::string &database)
{
    qvtest::RawDatabase db(database);
    Sizes sizes;
    for (const std::string &path : db.column("SELECT path FROM items WHERE is_directory=1 AND is_deleted=0 "
                                             "AND is_aggregate=0 AND is_virtual=0"))
        sizes[path] = uint64_t(db.integer("SELECT size FROM items WHERE is_deleted=0 AND is_aggregate=0 "
                                          "AND is_virtual=0 AND path='" + path + "'"));
    return sizes;
}

// The sizes of the folders of an in-memory tree, by path.
Sizes treeFolders(const QVScanNodePtr &root)
{
    Sizes sizes;
    for (const QVScanNodePtr &node : qvtest::preOrder(root)) {
        if (node->isDirectory() && !node->isAggregate() && !node->isVirtualNode())
            sizes[node->url()] = node->size();
    }
    return sizes;
}

class CleanupFiguresTest : public cleanup_test::ScannedTreeFixture {
protected:
    void scanSaveAndOpen()
    {
        scanAndOpen();
        browser->setSnapshotDidChangeHandler([this](QVScanNodePtr root) { handedRoots.push_back(root); });
    }

    QWidget *window() const { return browser->view()->window(); }

    void link(const std::string &existing, const std::string &name)
    {
        EXPECT_EQ(::link((scan + "/" + existing).c_str(), (scan + "/" + name).c_str()), 0) << name;
    }

    std::vector<QVScanNodePtr> handedRoots;
};

// A hard-linked file keeps its blocks while another name of it stays:
// trashing the name the scan counts it at frees nothing, and the scan
// keeps counting it (the row itself is marked, as the name is gone). A
// pair whose names both go frees its blocks. Each folder of the cleaned
// scan then equals du, in the tree shown at once and in the saved scan,
// and a rescan finds no growth; Undo gives back exactly what was taken.
TEST_F(CleanupFiguresTest, AHardLinkedFileStillCountsWhileAnotherNameOfItStays)
{
    tree.makeFile("scan/docs/big", 200000);
    tree.makeFile("scan/docs/small", 3000);
    tree.makeFile("scan/pair/x", 60000);
    tree.makeFile("scan/music/song", 50000);
    // Later in name order: the scan counts each file at its first name.
    link("docs/big", "docs/zz big");
    link("pair/x", "pair/x again");
    scanSaveAndOpen();
    const Sizes before = duFolders(scan);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(storedFolders(databasePath()), before);

    ASSERT_TRUE(qvtest::collectNow(*browser, scan + "/docs/big"));
    ASSERT_TRUE(qvtest::collectNow(*browser, scan + "/pair"));
    // The tree shown is read anew only once the test lets the utility pool go.
    const auto gate = std::make_shared<qvtest::Gate>();
    const int workers = QVUtilityPool()->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        QVDispatchUtility([gate] { gate->wait(); });
    ASSERT_TRUE(qvtest::spinUntil([&] { return gate->arrived() == workers; }));
    browser->deleteCollectedItems();
    cleanup_test::answerSheet(window(), cleanup_test::deleteQuestion(2), QStringLiteral("Delete"));
    ASSERT_TRUE(cleanup_test::waitForSheet(window(), QStringLiteral("Cleanup moved items to the Trash")));
    ASSERT_FALSE(qvtest::itemExists(scan + "/docs/big"));

    const Sizes after = duFolders(scan);
    ASSERT_EQ(after.at(scan + "/docs"), before.at(scan + "/docs"));
    EXPECT_EQ(treeFolders(browser->scanRoot()), after) << "the tree shown";
    EXPECT_EQ(storedFolders(databasePath()), after) << "the saved scan";
    EXPECT_EQ(store->nodeAtPath(scan + "/docs/big"), nullptr) << "the trashed name stays marked";

    gate->open();
    ASSERT_TRUE(qvtest::spinUntil([&] { return !handedRoots.empty(); }));
    const QVScanNodePtr cleaned = handedRoots.back();
    EXPECT_EQ(cleaned->size(), after.at(scan));
    const QVScanNodePtr rescanned = qvtest::scannedTree(scan);
    ASSERT_TRUE(rescanned);
    const QVGrowthComparison growth =
        QVCompareGrowth(QVGrowthFolderOf(rescanned, QVSecondsSince1970()), QVGrowthFolderOf(cleaned, cleaned->scanDate()));
    EXPECT_EQ(growth.net, 0);
    EXPECT_EQ(growth.tone, QVGrowthTone::Unchanged);
    EXPECT_TRUE(growth.rows.empty()) << growth.rows.front().location.toStdString() << " "
                                     << growth.rows.front().change.toStdString();

    cleanup_test::answerSheet(window(), QStringLiteral("Cleanup moved items to the Trash"),
                              QStringLiteral("Undo Cleanup"));
    cleanup_test::answerSheet(window(), QStringLiteral("Cleanup undone"), QStringLiteral("OK"));
    EXPECT_EQ(duFolders(scan), before);
    EXPECT_EQ(storedFolders(databasePath()), before);
}

// Where the other names of a hard-linked file lie, for the file trashed at
// the name the scan counts it at, and how the scan was saved and shown.
struct OtherNameCase {
    const char *what;
    bool otherNameInScan;   // else it lies outside the scanned folder
    bool savedWithNames;    // else saved before the walk kept other names
    bool walkedTreeShown;   // else the tree shown is read from the database
};

class CleanupOtherNameTest : public CleanupFiguresTest, public testing::WithParamInterface<OtherNameCase> {
};

// "Backups/old laptop/movie" is counted (met first); its other name is
// "Videos/movie" in the scan, or a name outside it. Trashing the counted
// name frees nothing, as the question says; yet every folder of the cleaned
// scan equals what a new scan gives (du), in the tree shown at once, in the
// saved scan and in the tree read anew: the file counts at "Videos/movie"
// now, or, with every other name outside, in no folder of the scan. A scan
// saved before the other names were kept leaves the figures where they
// were. Undo gives back exactly what was there.
TEST_P(CleanupOtherNameTest, AFileTrashedAtItsCountedNameCountsWhereANewScanCountsIt)
{
    const OtherNameCase &c = GetParam();
    tree.makeFile("scan/Backups/old laptop/movie", 300000);
    tree.makeFile("scan/Backups/notes", 3000);
    tree.makeFile("scan/Videos/clip", 5000);
    const std::string otherName = c.otherNameInScan ? scan + "/Videos/movie" : tree.pathOf("movie elsewhere");
    ASSERT_EQ(::link((scan + "/Backups/old laptop/movie").c_str(), otherName.c_str()), 0);
    scanned = qvtest::scannedTree(scan);
    ASSERT_TRUE(scanned);
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(scanned, databasePath(), &error));
    if (!c.savedWithNames)
        qvtest::RawDatabase(databasePath()).exec("DROP TABLE hard_link_names");
    store = QVScanStore::storeWithURL(databasePath(), &error);
    ASSERT_TRUE(store);
    if (c.walkedTreeShown) {
        scanned->tree().setStore(store);
        open(scanned);
    } else {
        open(store->rootNode());
    }
    browser->setSnapshotDidChangeHandler([this](QVScanNodePtr root) { handedRoots.push_back(root); });
    const Sizes before = duFolders(scan);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(storedFolders(databasePath()), before);
    ASSERT_EQ(treeFolders(browser->scanRoot()), before);
    const uint64_t movieSize = store->nodeAtPath(scan + "/Backups/old laptop/movie")->size();
    ASSERT_GT(movieSize, 0u);
    ASSERT_EQ(store->nodeAtPath(otherName), nullptr) << "the second name has no node";

    ASSERT_TRUE(qvtest::collectNow(*browser, scan + "/Backups/old laptop/movie"));
    const auto gate = std::make_shared<qvtest::Gate>();
    // The pool is let go however the test ends.
    const std::shared_ptr<void> opensTheGate(nullptr, [gate](void *) { gate->open(); });
    const int workers = QVUtilityPool()->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        QVDispatchUtility([gate] { gate->wait(); });
    ASSERT_TRUE(qvtest::spinUntil([&] { return gate->arrived() == workers; }));
    browser->deleteCollectedItems();
    QVAlert *question = cleanup_test::waitForSheet(window(), cleanup_test::deleteQuestion(1));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("1 file will be deleted, saving you %1. It will be moved to the Trash.")
                  .arg(QVFormatByteAmount(0)));
    cleanup_test::answerSheet(window(), cleanup_test::deleteQuestion(1), QStringLiteral("Delete"));
    ASSERT_TRUE(cleanup_test::waitForSheet(window(), QStringLiteral("Cleanup moved items to the Trash")));
    ASSERT_FALSE(qvtest::itemExists(scan + "/Backups/old laptop/movie"));

    const Sizes after = duFolders(scan);
    ASSERT_EQ(after.at(scan + "/Backups"), before.at(scan + "/Backups") - movieSize);
    const Sizes expected = c.savedWithNames ? after : before;
    EXPECT_EQ(treeFolders(browser->scanRoot()), expected) << "the tree shown";
    EXPECT_EQ(storedFolders(databasePath()), expected) << "the saved scan";
    const QVScanNodePtr handedOver = store->nodeAtPath(otherName);
    if (c.otherNameInScan && c.savedWithNames) {
        EXPECT_TRUE(handedOver) << "the other name counts the file now";
        EXPECT_EQ(handedOver ? handedOver->size() : 0, movieSize);
        EXPECT_EQ(qvtest::RawDatabase(databasePath()).text("PRAGMA integrity_check"), "ok");
    } else {
        EXPECT_EQ(handedOver, nullptr);
    }

    gate->open();
    ASSERT_TRUE(qvtest::spinUntil([&] { return !handedRoots.empty(); }));
    EXPECT_EQ(treeFolders(handedRoots.back()), expected) << "the tree read anew";

    const size_t reloads = handedRoots.size();
    cleanup_test::answerSheet(window(), QStringLiteral("Cleanup moved items to the Trash"),
                              QStringLiteral("Undo Cleanup"));
    cleanup_test::answerSheet(window(), QStringLiteral("Cleanup undone"), QStringLiteral("OK"));
    EXPECT_EQ(duFolders(scan), before);
    EXPECT_EQ(storedFolders(databasePath()), before) << "the saved scan after Undo";
    EXPECT_EQ(store->nodeAtPath(otherName), nullptr) << "the second name has no node again";
    EXPECT_EQ(store->nodeAtPath(scan + "/Backups/old laptop/movie")->size(), movieSize);
    ASSERT_TRUE(qvtest::spinUntil([&] { return handedRoots.size() > reloads; }));
    EXPECT_EQ(treeFolders(handedRoots.back()), before) << "the tree read after Undo";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanupOtherNameTest,
    testing::Values(OtherNameCase{"OtherNameInScan", true, true, false},
                    OtherNameCase{"OtherNameInScanWalkedTreeShown", true, true, true},
                    OtherNameCase{"EveryOtherNameOutside", false, true, false},
                    OtherNameCase{"EveryOtherNameOutsideWalkedTreeShown", false, true, true},
                    OtherNameCase{"SavedBeforeOtherNamesWereKept", true, false, false}),
    [](const testing::TestParamInfo<OtherNameCase> &info) { return std::string(info.param.what); });

} // namespace
