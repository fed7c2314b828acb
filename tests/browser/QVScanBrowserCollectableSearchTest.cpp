// The Tools buttons, shown while a file is left to collect: the search
// for one, what it remembers, and the searches that run on a pool.

#include "browser/QVScanBrowserViewController.h"
#include "support/QVCollectNow.h"

#include "QVBrowserTestTree.h"
#include "QVScanBrowserFixture.h"
#include "browser/QVNodeButton.h"
#include "browser/sunburst/QVSunburstView.h"
#include "engine/store/QVScanStore.h"
#include "support/QVTestSupport.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace browser_test;

// The Tools buttons stay visible while at least one listed file is not queued, and the empty group
// of size 5 never counts as one. Traced: once deep, a1 and r are queued, only the group is left,
// so both buttons hide.
TEST_F(ScanBrowserTest, ToolsButtonsHideWhenEveryFileIsQueuedAndShowAgain)
{
    // The tree is built on a real temporary folder, so the paths handed to collectNow name places
    // under base.
    qvtest::TempTree files;
    const std::string base = files.makeDir("root");
    const QVScanNodePtr root =
        tree(base, {dir("A", {file("a1", 30), dir("deep", {file("a2", 20)})}), file("r", 10), group({}, 5)});
    open(root);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));
    EXPECT_TRUE(browser->specialFeaturesMenuButton()->isVisibleTo(browser->view()));

    ASSERT_TRUE(qvtest::collectNow(*browser, base + "/A/deep"));
    ASSERT_TRUE(qvtest::collectNow(*browser, base + "/A/a1"));
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view())) << "r is still there";
    ASSERT_TRUE(qvtest::collectNow(*browser, base + "/r"));
    EXPECT_FALSE(browser->specialFeaturesButton()->isVisibleTo(browser->view()))
        << "only queued files and a group are left";
    EXPECT_FALSE(browser->specialFeaturesMenuButton()->isVisibleTo(browser->view()));
    EXPECT_TRUE(browser->visibleChildrenForNode(childNamed(root, "A")).empty()) << "queued items are not listed";

    // Queuing the folder replaces the items queued below it.
    ASSERT_TRUE(qvtest::collectNow(*browser, base + "/A"));
    // There are two entries: r, and A in place of A/deep and A/a1, which the folder absorbed.
    EXPECT_EQ(browser->collectedNodes().size(), 2u);
    EXPECT_TRUE(qvtest::collectNow(*browser, base + "/A/a1")) << "already below a queued folder";
    EXPECT_EQ(browser->collectedNodes().size(), 2u) << "and not queued again";

    // Emptying the queue leaves r and the files under A unqueued again, so both buttons return.
    browser->removeAllCollectedItems(nullptr);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));
    EXPECT_TRUE(browser->specialFeaturesMenuButton()->isVisibleTo(browser->view()));
}

// The search for a collectable file never descends into a queued folder, and the answer it gives
// for a folder is kept until the queue changes.
TEST_F(ScanBrowserTest, CollectableSearchStopsAtQueuedFoldersAndRemembersItsAnswer)
{
    qvtest::TempTree files;
    const std::string base = files.makeDir("root");
    std::vector<Item> many;
    // Each of the 50 folders holds only an empty group, so x under queued is the tree's one file.
    for (int i = 0; i < 50; ++i)
        many.push_back(dir("d" + std::to_string(i), {group({}, 10)}));
    const QVScanNodePtr root =
        tree(base, {dir("big", many), dir("queued", {dir("q", {dir("r", {dir("s", {file("x", 5)})})})})});
    open(root);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));

    ASSERT_TRUE(qvtest::collectNow(*browser, base + "/queued"));
    EXPECT_FALSE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));
    // The root, "big", its 50 folders and their 50 groups; never the queued
    // folder or anything below it.
    EXPECT_EQ(browser->collectableSearchFoldersOpened(), 102u);

    // Opening big and going back both ask for an answer, and the counts read after each show how
    // many folders that request opened.
    browser->navigateToNode(childNamed(root, "big"), true);
    EXPECT_EQ(browser->collectableSearchFoldersOpened(), 0u) << "answered while the root was searched";
    browser->navigateBack(nullptr);
    EXPECT_EQ(browser->collectableSearchFoldersOpened(), 0u) << "remembered, not walked again";
    EXPECT_FALSE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));

    // A change of the queue forgets the answers.
    browser->removeAllCollectedItems(nullptr);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));
    // With the queue empty the kept answers are gone, so the search walks folders again and finds
    // x.
    EXPECT_GT(browser->collectableSearchFoldersOpened(), 0u);
}

// A saved scan reads its folders as they are needed: the chart's layout and
// the search for a collectable file run on a pool, and the screen follows
// when they are done.
// A search that would open more folders than the main thread may runs on a
// pool: the buttons keep their state until its answer comes.
TEST_F(ScanBrowserTest, ALongCollectableSearchInMemoryRunsOffTheMainThread)
{
    qvtest::TempTree files;
    const std::string base = files.makeDir("root");
    std::vector<Item> many;
    // The loop runs up to the limit inclusive, one folder over quickSearchFolderLimit, so the
    // search cannot finish on the main thread.
    for (size_t i = 0; i <= QVScanBrowserViewController::quickSearchFolderLimit; ++i)
        many.push_back(dir("d" + std::to_string(i), {group({}, 10)}));
    const QVScanNodePtr root = tree(base, {dir("big", many), dir("queued", {file("x", 5)})});
    open(root);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));

    ASSERT_TRUE(qvtest::collectNow(*browser, base + "/queued"));
    // The main thread opens no more than the limit before the rest of the walk moves to a pool.
    EXPECT_LE(browser->collectableSearchFoldersOpened(), QVScanBrowserViewController::quickSearchFolderLimit);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view())) << "no answer yet";
    // The test polls until the pool's answer has hidden the button.
    EXPECT_TRUE(qvtest::spinUntil([&] { return !browser->specialFeaturesButton()->isVisibleTo(browser->view()); }));

    // The answer found on the pool is remembered.
    browser->navigateToNode(childNamed(root, "queued"), true);
    browser->navigateBack(nullptr);
    // The return to the root opened no folder, so its answer is the one kept from the pool.
    EXPECT_EQ(browser->collectableSearchFoldersOpened(), 0u);
    EXPECT_FALSE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));
}

TEST_F(ScanBrowserTest, SavedScanIsShownAndSearchedOffTheMainThread)
{
    qvtest::TempTree files;
    const std::string base = files.makeDir("root");
    std::vector<Item> folders;
    // Thirty folders each hide an empty group two levels down, with sizes 100 to 129, and only
    // last holds a file.
    for (int i = 0; i < 30; ++i)
        folders.push_back(dir("d" + std::to_string(i), {dir("inner", {group({}, 100 + i)})}));
    folders.push_back(dir("last", {file("only.txt", 7)}));
    const QVScanNodePtr scanned = tree(base, folders);
    const std::string database = files.pathOf("scan.sqlite");
    QVError error;
    // The tree is written to a database and reopened through a store, so the browser gets nodes
    // whose folders are read from that database.
    ASSERT_TRUE(QVScanStore::writeRootNode(scanned, database, &error)) << error.localizedDescription.toStdString();
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, &error);
    ASSERT_TRUE(store);

    open(store->rootNode());
    // The chart's layout and the search both finish on a pool, so each is awaited.
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == current(); }));
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->specialFeaturesButton()->isVisibleTo(browser->view()); }))
        << "only.txt, deep in the last folder, is found";
    // There are 31 rows: d0 to d29 and last.
    EXPECT_EQ(names(model().children()).size(), 31u);

    const QVScanNodePtr last = childNamed(current(), "last");
    ASSERT_TRUE(last);
    browser->navigateToNode(last, true);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == last; }));
    EXPECT_EQ(names(model().children()), std::vector<std::string>{"only.txt"});
    // The breadcrumb bar holds two node buttons: the scan's root and last.
    EXPECT_EQ(browser->breadcrumbBar()->findChildren<QVNodeButton *>().size(), 2);

    ASSERT_TRUE(qvtest::collectNow(*browser, base + "/last/only.txt"));
    EXPECT_TRUE(qvtest::spinUntil([&] { return !browser->specialFeaturesButton()->isVisibleTo(browser->view()); }));
    browser->navigateBack(nullptr);
    // The chart may reach the root only after a pool's layout, so that is awaited before the
    // buttons are checked.
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == browser->scanRoot(); }));
    EXPECT_TRUE(qvtest::spinUntil([&] { return !browser->specialFeaturesButton()->isVisibleTo(browser->view()); }))
        << "the only file is queued";
    // Removing only.txt from the queue makes it collectable again, and the search finds it.
    browser->removeAllCollectedItems(nullptr);
    EXPECT_TRUE(qvtest::spinUntil([&] { return browser->specialFeaturesButton()->isVisibleTo(browser->view()); }));
}

} // namespace
