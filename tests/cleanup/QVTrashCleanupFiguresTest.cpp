// The figures a cleanup leaves behind, on a real disk: a real scan of real
// files, saved as the application saves it, a browser on the saved scan,
// and du as the yardstick of every folder's size.

#include "QVCleanupTestSupport.h"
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

} // namespace
