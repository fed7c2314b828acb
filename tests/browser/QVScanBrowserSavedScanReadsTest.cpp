// The browser on a saved scan: the folders it has not read yet are read on
// a pool, never on the main thread, whatever the user does; a read that
// fails is said in the list and tried again when the folder is shown again.

#include "browser/QVScanBrowserViewController.h"

#include "QVBrowserTestTree.h"
#include "QVScanBrowserFixture.h"
#include "browser/sunburst/QVSunburstView.h"
#include "engine/QVScanData.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace browser_test;

class SavedScanReadsTest : public ScanBrowserTest {
protected:
    // Writes `scanned` to a scan database and opens the browser on the tree
    // read back from it, once its first layout is shown.
    QVScanNodePtr openSaved(const QVScanNodePtr &scanned)
    {
        database = folder.pathOf("scan.sqlite");
        QVError error;
        EXPECT_TRUE(QVScanStore::writeRootNode(scanned, database, &error)) << error.localizedDescription.toStdString();
        store = QVScanStore::storeWithURL(database, &error);
        EXPECT_TRUE(store);
        const QVScanNodePtr root = store ? store->rootNode() : nullptr;
        EXPECT_TRUE(root);
        if (!root)
            return root;
        open(root);
        EXPECT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == root; }));
        settle();
        return root;
    }

    static void settle() { EXPECT_TRUE(qvtest::waitUntilSettled(QVUserInitiatedPool())); }

    QVScanNodePtr shownChild(const std::string &name) const
    {
        for (const QVScanNodePtr &child : model().children())
            if (child->name() == name)
                return child;
        return nullptr;
    }

    qvtest::TempTree folder;
    std::string database;
    std::shared_ptr<QVScanStore> store;
};

// A click on "smaller objects…" of a saved folder opens it without reading
// it on the main thread: its rows come from a pool.
TEST_F(SavedScanReadsTest, AGroupOpensWithoutReadingOnTheMainThread)
{
    std::vector<Item> small;
    for (int i = 0; i < 400; ++i)
        small.push_back(file("s" + std::to_string(i), 10 + i % 7));
    const QVScanNodePtr root =
        openSaved(tree("/srv/vol", {dir("docs", {file("big", 1000000000), group(small)}), file("top", 500000)}));
    ASSERT_TRUE(root);
    browser->navigateToNode(shownChild("docs"), true);
    ASSERT_TRUE(qvtest::spinUntil([&] { return current() && current()->name() == "docs" && shownChild("big"); }));
    settle();
    const QVScanNodePtr group = shownChild(QVSmallerObjectsName);
    ASSERT_TRUE(group);
    ASSERT_FALSE(QVScanData::childrenAtHand(*group)) << "the chart left the group unread";

    const uint64_t readsBefore = QVScanStore::mainThreadReads();
    EXPECT_TRUE(QVScanBrowserViewController::opensAsFolder(*group));
    clickRow(model().rowOfChild(group.get()));
    ASSERT_TRUE(qvtest::spinUntil([&] { return current() == group && model().children().size() == small.size(); }));
    settle();
    EXPECT_EQ(QVScanStore::mainThreadReads(), readsBefore);
}

// After a cleanup the chart lays its unchanged root out anew: a folder that
// was too narrow to read before is now wide, and is read on a pool; the
// full layout follows.
TEST_F(SavedScanReadsTest, TheChartsRefreshReadsNoFolderOnTheMainThread)
{
    const QVScanNodePtr root = openSaved(
        tree("/srv/vol", {file("huge", 4000000000), dir("narrow", {file("n1", 60000), file("n2", 40000)})}));
    ASSERT_TRUE(root);
    const QVScanNodePtr narrow = shownChild("narrow");
    const QVScanNodePtr huge = shownChild("huge");
    ASSERT_TRUE(narrow && huge);
    ASSERT_FALSE(QVScanData::childrenAtHand(*narrow)) << "too narrow to be read by the first layout";

    // What a cleanup of the huge file leaves: the sizes above it lowered.
    huge->setSize(1000);
    root->setSize(narrow->size() + 1000);
    const uint64_t readsBefore = QVScanStore::mainThreadReads();
    browser->refreshAnimated(false);
    EXPECT_EQ(QVScanStore::mainThreadReads(), readsBefore);
    auto drawsChildOfNarrow = [&] {
        for (const QVSunburstSegment &segment : browser->sunburstView()->segments())
            if (segment.node->parent() == narrow.get())
                return true;
        return false;
    };
    EXPECT_TRUE(qvtest::spinUntil(drawsChildOfNarrow)) << "the full layout arrives from the pool";
    settle();
    EXPECT_EQ(QVScanStore::mainThreadReads(), readsBefore);
}

// A folder whose read fails (the disk gives an error) says so in the list,
// and is read again when it is shown again.
TEST_F(SavedScanReadsTest, AFailedReadIsShownAndTriedAgain)
{
    const QVScanNodePtr root = openSaved(tree(
        "/srv/vol", {file("huge", 4000000000), dir("narrow", {file("n1", 60000), file("n2", 40000)}), file("b", 10)}));
    ASSERT_TRUE(root);
    const QVScanNodePtr narrow = shownChild("narrow");
    ASSERT_TRUE(narrow);
    ASSERT_FALSE(QVScanData::childrenAtHand(*narrow));

    // The file goes bad under the open store, then comes back.
    std::string bytes;
    {
        std::ifstream in(database, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 512u);
    {
        std::ofstream out(database, std::ios::binary | std::ios::in);
        out << std::string(bytes.size(), '\x5a');
    }
    browser->navigateToNode(narrow, true);
    ASSERT_TRUE(qvtest::spinUntil([&] { return current() == narrow && model().readFailure().has_value(); }));
    EXPECT_TRUE(model().children().empty());
    EXPECT_FALSE(QVScanData::childrenAtHand(*narrow)) << "not taken for an empty folder";

    {
        std::ofstream out(database, std::ios::binary | std::ios::in);
        out << bytes;
    }
    browser->navigateBack(nullptr);
    ASSERT_TRUE(qvtest::spinUntil([&] { return current() == root; }));
    browser->navigateToNode(narrow, true);
    ASSERT_TRUE(qvtest::spinUntil([&] { return current() == narrow && model().children().size() == 2; }));
    EXPECT_FALSE(model().readFailure().has_value());
}

} // namespace
