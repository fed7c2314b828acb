// The chart beside the list: previews of other folders, clicks on its
// segments, layouts made on a pool and the first reveal.

#include "browser/QVScanBrowserViewController.h"

#include "QVBrowserTestTree.h"
#include "QVScanBrowserFixture.h"
#include "browser/sunburst/QVSunburstManualClock.h"
#include "browser/sunburst/QVSunburstView.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVReduceMotion.h"
#include "support/QVTestSupport.h"

#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

namespace {

using namespace browser_test;

// A folder whose children wait in its scan database, read by a loader
// that holds until `release` is set (10 s at most) and notes the thread it
// ran on.
struct HeldFolder {
    QVScanNodePtr node;
    std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
    std::shared_ptr<std::atomic<bool>> readOnMainThread = std::make_shared<std::atomic<bool>>(false);

    HeldFolder(const std::string &path, uint64_t size)
    {
        node = QVScanNode::create(path, true);
        node->setSize(size);
        QVScanNodeList children;
        for (const char *name : {"one", "two"}) {
            QVScanNodePtr child = QVScanNode::create(path + "/" + name, false);
            child->setSize(size / 2);
            children.push_back(child);
        }
        const std::thread::id mainThread = std::this_thread::get_id();
        node->setLazyChildrenLoader([children, mainThread, released = release->get_future().share(),
                                     onMain = readOnMainThread] {
            *onMain = std::this_thread::get_id() == mainThread;
            released.wait_for(std::chrono::seconds(10));
            return children;
        });
    }
};

// Previewing a folder the chart did not read lists "Loading…" at once and
// its children when a pool has read them; a preview that ended meanwhile
// keeps the current folder listed.
TEST_F(ScanBrowserTest, APreviewReadsAFoldersChildrenOffTheMainThread)
{
    // The held folders are far too narrow for the chart, which never reads them.
    const QVScanNodePtr root = tree("/data/root", {file("big", 1ull << 40)});
    HeldFolder first("/data/root/first", 1000);
    HeldFolder second("/data/root/second", 1000);
    QVScanNodeList children = root->children();
    children.push_back(first.node);
    children.push_back(second.node);
    root->setChildren(children);
    for (const QVScanNodePtr &child : children)
        child->setParent(root.get());
    open(root);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == root; }));

    browser->sunburstDidPreviewNode(first.node);
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("first"));
    EXPECT_TRUE(model().isLoading());
    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_EQ(model().data(model().index(0, QVBrowserListModel::NameColumn)).toString(), QStringLiteral("Loading\u2026"));
    EXPECT_FALSE(model().flags(model().index(0, 0)) & Qt::ItemIsSelectable);
    first.release->set_value();
    ASSERT_TRUE(qvtest::spinUntil([&] { return model().children().size() == 2; }));
    EXPECT_FALSE(model().isLoading());
    EXPECT_EQ(model().displayedNode(), first.node);
    EXPECT_FALSE(*first.readOnMainThread);

    browser->sunburstDidPreviewNode(second.node);
    EXPECT_TRUE(model().isLoading());
    browser->sunburstDidPreviewNode(nullptr);
    EXPECT_EQ(model().displayedNode(), root);
    second.release->set_value();
    // Once the read has ended and what it posted has run, the list still
    // shows the current folder.
    ASSERT_TRUE(qvtest::spinUntil([&] { return second.node->childrenLoaded(); }));
    ASSERT_TRUE(qvtest::waitUntilSettled(QVUserInitiatedPool()));
    EXPECT_EQ(model().displayedNode(), root);
    EXPECT_EQ(names(model().children()), (std::vector<std::string>{"big", "first", "second"}));
    EXPECT_FALSE(*second.readOnMainThread);
}

TEST_F(ScanBrowserTest, APreviewRefusesSelectionAndDragAndShowsThePreviewedFolder)
{
    const QVScanNodePtr root = tree("/data/root", {dir("A", {file("a1", 30), file("a2", 20)}), file("r", 10)});
    open(root);
    const QVScanNodePtr a = childNamed(root, "A");
    browser->tableView()->selectRow(model().rowOfChild(childNamed(root, "r").get()));
    ASSERT_TRUE(browser->selectedChild());

    browser->sunburstDidPreviewNode(a);
    EXPECT_EQ(browser->summaryNode(), a);
    EXPECT_EQ(browser->displayedSummaryNode(), a);
    EXPECT_EQ(names(model().children()), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("A"));
    EXPECT_TRUE(browser->tableView()->selectionModel()->selectedRows().isEmpty()) << "a preview drops the selection";

    clickRow(0);
    EXPECT_TRUE(browser->tableView()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(current(), root);
    EXPECT_FALSE(model().flags(model().index(0, 0)) & Qt::ItemIsDragEnabled);
    std::unique_ptr<QMimeData> drag(model().mimeData({model().index(0, 0)}));
    EXPECT_EQ(drag, nullptr) << "nothing is dragged during a preview";
    EXPECT_FALSE(browser->shouldSelectRow(0));

    browser->sunburstDidPreviewNode(nullptr);
    EXPECT_EQ(names(model().children()), (std::vector<std::string>{"A", "r"}));
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("root"));
    EXPECT_TRUE(model().flags(model().index(1, 0)) & Qt::ItemIsDragEnabled);
}

// The chart's preview shows another folder's rows; a click on a segment
// then ends it and selects the segment's row among the current folder's.
TEST_F(ScanBrowserTest, ClickOnASegmentDuringAPreviewEndsItAndSelectsTheRightRow)
{
    const QVScanNodePtr root =
        tree("/data/root", {dir("A", {file("a1", 300), file("a2", 200)}), file("big", 400), file("small", 100)});
    open(root, QSize(1000, 700));
    QVSunburstView *chart = browser->sunburstView();
    auto clock = std::make_unique<QVSunburstManualClock>();
    QVSunburstManualClock *time = clock.get();
    chart->setClock(std::move(clock));
    chart->rebuildSegments();

    const QVScanNodePtr small = childNamed(root, "small");
    const QVSunburstSegment *previewed = nullptr;
    const QVSunburstSegment *target = nullptr;
    for (const QVSunburstSegment &segment : chart->segments()) {
        if (segment.node == childNamed(root, "A"))
            previewed = &segment;
        if (segment.node == small)
            target = &segment;
    }
    ASSERT_TRUE(previewed && target);
    chart->setHoveredSegmentAndStartFlicker(previewed);
    time->advance(1.05);
    ASSERT_EQ(browser->summaryNode(), childNamed(root, "A"));
    ASSERT_EQ(model().rowOfChild(small.get()), -1) << "the list shows the previewed folder";

    const double angle = (target->startAngle + target->endAngle) / 2;
    const double radius = (target->innerRadius + target->outerRadius) / 2 * chart->drawingScale();
    const QPointF point = chart->chartCentre() + QPointF(std::cos(angle), std::sin(angle)) * radius;
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, point.toPoint());

    EXPECT_EQ(browser->summaryNode(), nullptr);
    EXPECT_EQ(browser->selectedChild(), small);
    EXPECT_EQ(chart->selectedNode(), small);
    EXPECT_EQ(current(), root);
}

// A chart whose layout would read more children than the main thread may
// is laid out on a pool, and the screen changes once it is ready; a small
// folder still changes at once.
TEST_F(ScanBrowserTest, AWideTreeInMemoryIsLaidOutOffTheMainThread)
{
    std::vector<Item> files;
    for (size_t i = 0; i <= QVSunburstView::quickLayoutReadLimit; ++i)
        files.push_back(file("f" + std::to_string(i), 4096));
    const QVScanNodePtr root = tree("/data/root", {dir("wide", files), dir("small", {file("a.txt", 4096 * 4000)})});

    open(root);
    EXPECT_NE(browser->sunburstView()->rootNode(), root);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == root; }));
    EXPECT_EQ(names(model().children()), (std::vector<std::string>{"wide", "small"}));

    const QVScanNodePtr small = childNamed(root, "small");
    browser->navigateToNode(small, true);
    EXPECT_EQ(browser->sunburstView()->rootNode(), small);
    EXPECT_EQ(names(model().children()), std::vector<std::string>{"a.txt"});

    const QVScanNodePtr wide = childNamed(root, "wide");
    browser->navigateToNode(wide, true);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == wide; }));
    EXPECT_EQ(model().children().size(), files.size());
}

// The chart grows out of its centre the first time the browser is shown,
// also when its first layout is made on a pool (a saved scan, a wide tree)
// and arrives after the browser appeared.
TEST_F(ScanBrowserTest, TheFirstRevealPlaysWhenTheFirstLayoutArrives)
{
    QVSetReduceMotionOverride(false);
    std::vector<Item> files;
    for (size_t i = 0; i <= QVSunburstView::quickLayoutReadLimit; ++i)
        files.push_back(file("f" + std::to_string(i), 4096));
    const QVScanNodePtr wide = tree("/data/wide", {dir("wide", files), file("a.txt", 4096 * 4000)});
    const QVScanNodePtr small = tree("/data/small", {dir("a", {file("x", 30)}), file("b", 10)});
    qvtest::TempTree folder;
    const std::string database = folder.pathOf("scan.sqlite");
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(small, database, &error)) << error.localizedDescription.toStdString();
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, &error);
    ASSERT_TRUE(store);

    const struct {
        const char *name;
        QVScanNodePtr root;
        bool fromPool;
    } cases[] = {
        {"a small tree in memory", small, false},
        {"a saved scan", store->rootNode(), true},
        {"a wide tree in memory", wide, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.root);
        open(c.root);
        QVSunburstView *chart = browser->sunburstView();
        EXPECT_EQ(chart->rootNode() != c.root, c.fromPool);
        ASSERT_TRUE(qvtest::spinUntil([&] { return chart->rootNode() == c.root; }));
        EXPECT_LT(chart->radialRevealProgress(), 1.0) << "the reveal is under way";
        EXPECT_TRUE(chart->isAnimating());
        EXPECT_TRUE(qvtest::spinUntil([&] { return chart->radialRevealProgress() == 1.0; }));

        // Later refreshes play no reveal.
        browser->refreshAnimated(false);
        EXPECT_EQ(chart->radialRevealProgress(), 1.0);
    }
}

} // namespace
