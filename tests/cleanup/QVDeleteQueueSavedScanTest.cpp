// The Delete Queue of a browser on a saved scan: the folders on the way to
// the items it is given (from a finder, a drop) are read on a pool, never on
// the main thread; the answers, the list and the finders' lists follow when
// they are read.

#include "browser/QVBrowserTestTree.h"
#include "browser/QVScanBrowserViewController.h"
#include "browser/sunburst/QVSunburstView.h"
#include "cleanup/QVCollectorDropView.h"
#include "engine/QVScanData.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "support/QVBrowserFixture.h"
#include "support/QVCollectNow.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace browser_test;

class SavedScanQueueTest : public qvtest::BrowserFixture {
protected:
    // A saved scan of folders a/0 … a/7, each with files f0 … f39, and
    // the browser on the tree read back from it.
    QVScanNodePtr openSaved()
    {
        std::vector<Item> folders;
        for (int d = 0; d < 8; ++d) {
            std::vector<Item> files;
            for (int f = 0; f < 40; ++f)
                files.push_back(file("f" + std::to_string(f), 1000 + 10 * f + d));
            folders.push_back(dir(std::to_string(d), files));
        }
        const QVScanNodePtr scanned = tree("/srv/vol", {dir("a", folders), file("huge", 4000000000)});
        const std::string database = folder.pathOf("scan.sqlite");
        QVError error;
        EXPECT_TRUE(QVScanStore::writeRootNode(scanned, database, &error)) << error.localizedDescription.toStdString();
        store = QVScanStore::storeWithURL(database, &error);
        const QVScanNodePtr root = store ? store->rootNode() : nullptr;
        if (!root)
            return root;
        open(root);
        EXPECT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == root; }));
        EXPECT_TRUE(qvtest::waitUntilSettled(QVUserInitiatedPool()));
        return root;
    }

    static std::string pathOf(int folderIndex, int fileIndex)
    {
        return "/srv/vol/a/" + std::to_string(folderIndex) + "/f" + std::to_string(fileIndex);
    }

    qvtest::TempTree folder;
    std::shared_ptr<QVScanStore> store;
};

// Files of every folder, as Find Big Files hands them on: the queue takes
// them with no read on the main thread, in the order given, and answers the
// finder which it took.
TEST_F(SavedScanQueueTest, ItemsFromAFinderAreLookedUpOnAPool)
{
    ASSERT_TRUE(openSaved());
    QVScanNodeList handed;
    std::vector<std::string> paths;
    for (int d = 7; d >= 0; --d) {
        for (int f = 0; f < 40; f += 3) {
            QVScanNodePtr found = QVScanData::nodeAtPath(browser->scanRoot(), pathOf(d, f));
            ASSERT_TRUE(found) << pathOf(d, f);
            handed.push_back(found);
            paths.push_back(pathOf(d, f));
        }
    }
    const QVScanNodePtr elsewhere = QVScanNode::create("/srv/other/x", false);
    elsewhere->setSize(5);
    handed.push_back(elsewhere);

    const uint64_t readsBefore = QVScanStore::mainThreadReads();
    QVScanNodeList expected(handed.begin(), handed.end() - 1);
    EXPECT_EQ(qvtest::moveNow(browser->moveHandler(), handed), expected);
    EXPECT_EQ(QVScanStore::mainThreadReads(), readsBefore);
    EXPECT_EQ(browser->collectedPaths(), paths);
}

// Batches are taken in the order given, also when the first waits for its
// folders and the next needs none read; a drop is answered at once.
TEST_F(SavedScanQueueTest, BatchesKeepTheirOrderWhileFoldersAreRead)
{
    ASSERT_TRUE(openSaved());
    std::vector<int> order;
    const uint64_t readsBefore = QVScanStore::mainThreadReads();
    browser->collectURL(pathOf(3, 1), [&order](bool added) { order.push_back(added ? 1 : -1); });
    browser->collectURL("/srv/vol/huge", [&order](bool added) { order.push_back(added ? 2 : -2); });
    browser->collectURL("/srv/vol/a/9/f0", [&order](bool added) { order.push_back(added ? 3 : -3); });
    EXPECT_TRUE(order.empty()) << "the first waits for its folders; the others wait for it";
    ASSERT_TRUE(qvtest::spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, -3}));
    EXPECT_EQ(browser->collectedPaths(), (std::vector<std::string>{pathOf(3, 1), "/srv/vol/huge"}));

    ASSERT_TRUE(browser->collectorView()->dropHandler());
    EXPECT_TRUE(browser->collectorView()->dropHandler()({pathOf(5, 2)}));
    EXPECT_FALSE(browser->collectorView()->dropHandler()({"/srv/other/x"})) << "outside the scan";
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->collectedPaths().size() == 3; }));
    EXPECT_EQ(browser->collectedPaths().back(), pathOf(5, 2));
    EXPECT_TRUE(qvtest::waitUntilSettled(QVUserInitiatedPool()));
    EXPECT_EQ(QVScanStore::mainThreadReads(), readsBefore);
}

} // namespace
