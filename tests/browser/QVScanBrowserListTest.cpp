// The list of the current folder: which rows a click or the chart opens,
// selects or hovers, and which it never hands on as something else.

#include "browser/QVScanBrowserViewController.h"
#include "support/QVCollectNow.h"

#include "QVBrowserTestTree.h"
#include "QVScanBrowserFixture.h"
#include "browser/sunburst/QVSunburstView.h"

#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace browser_test;

// Each case is tried by a row click and by the chart's choice, starting from the volume's root
// both times. Folders and groups with items open; anything else stays put and is selected in both
// the chart and the list.
TEST_F(ScanBrowserTest, ChoosingOpensFoldersAndGroupsWithItemsAndOnlyMarksTheRest)
{
    QVScanNodePtr volume = wholeVolume(tree("/srv/vol", {dir("data", {file("x", 500)}), file("file", 300),
                                                         group({file("s1", 20), file("s2", 10)}), group({}, 40)}),
                                       4000, 1000);
    open(volume);
    const QVScanNodeList shown = browser->visibleChildrenForNode(browser->scanRoot());
    ASSERT_EQ(shown.size(), 5u);
    // The hidden-space row comes last among the five and is a virtual node.
    const QVScanNodePtr hidden = shown.back();
    ASSERT_TRUE(hidden->isVirtualNode());

    // The list order does not fix which of the two groups holds s1 and s2, so childCount picks it.
    const struct {
        const char *name;
        QVScanNodePtr node;
        bool opens;
    } cases[] = {
        {"a folder", childNamed(browser->scanRoot(), "data"), true},
        {"a group with items", shown[2]->childCount() ? shown[2] : shown[3], true},
        {"an empty group", shown[2]->childCount() ? shown[3] : shown[2], false},
        {"a file", childNamed(browser->scanRoot(), "file"), false},
        {"hidden space", hidden, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.node);
        for (const bool fromChart : {false, true}) {
            // Going back to the root first undoes an open made by the case before.
            browser->navigateToNode(browser->scanRoot(), true);
            if (fromChart)
                browser->sunburstDidChooseNode(c.node);
            else
                clickRow(model().rowOfChild(c.node.get()));
            EXPECT_EQ(current() == c.node, c.opens);
            if (!c.opens) {
                EXPECT_EQ(browser->sunburstView()->selectedNode(), c.node);
                EXPECT_EQ(browser->selectedChild(), c.node);
            }
        }
    }
}

// A group carries its folder's path: handled as that path it would hand
// the whole folder to the Delete Queue, a drag or the preview.
TEST_F(ScanBrowserTest, AGroupRowIsNeverQueuedDraggedOrPreviewedAsItsFolder)
{
    QVScanNodePtr volume = tree("/srv/vol", {dir("data", {file("x", 500)}), group({}, 40), file("f", 300)});
    // With the root marked as a volume root, the group row shares its path, which the checks below
    // must not act on.
    volume->setVolumeRoot(true);
    open(volume);
    const int groupRow = model().rowOfChild(childNamed(browser->scanRoot(), QVSmallerObjectsName).get());
    ASSERT_GE(groupRow, 0);
    clickRow(groupRow);
    ASSERT_EQ(browser->selectedChild()->name(), QVSmallerObjectsName);

    // With the group selected, collecting adds nothing to the queue.
    browser->collectSelectedItem(nullptr);
    EXPECT_TRUE(browser->collectedNodes().empty());
    EXPECT_FALSE(qvtest::collectNow(*browser, childNamed(browser->scanRoot(), QVSmallerObjectsName)->url() + "/"))
        << "the group's path names the root itself";
    // Quick Look is asked for the group and finds no node to preview.
    browser->showQuickLook();
    EXPECT_EQ(browser->previewNode(), nullptr);
    std::unique_ptr<QMimeData> drag(model().mimeData({model().index(groupRow, 0)}));
    EXPECT_EQ(drag, nullptr);

    // A file row, by contrast, is queued.
    clickRow(model().rowOfChild(childNamed(browser->scanRoot(), "f").get()));
    browser->collectSelectedItem(nullptr);
    ASSERT_EQ(browser->collectedNodes().size(), 1u);
    EXPECT_EQ(browser->collectedNodes().front()->name(), "f");
}

// A right click and a double click leave the current folder and the preview alone; only a left
// click opens a folder.
TEST_F(ScanBrowserTest, RightClickAndDoubleClickNeverNavigateOrOpen)
{
    const QVScanNodePtr root = tree("/data/root", {dir("A", {file("a", 30)}), file("r", 10)});
    open(root);
    const int folderRow = model().rowOfChild(childNamed(root, "A").get());
    clickRow(folderRow, Qt::RightButton);
    EXPECT_EQ(current(), root) << "a right click never navigates";
    EXPECT_TRUE(browser->tableView()->selectionModel()->selectedRows().isEmpty());

    const int fileRow = model().rowOfChild(childNamed(root, "r").get());
    // A double click on a file acts as a plain click: it selects the row and does nothing more.
    QTest::mouseDClick(browser->tableView()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(fileRow));
    EXPECT_EQ(current(), root);
    EXPECT_EQ(browser->selectedChild(), childNamed(root, "r")) << "the file stays selected";
    EXPECT_EQ(browser->previewNode(), nullptr) << "no double-click action";

    clickRow(folderRow);
    EXPECT_EQ(current(), childNamed(root, "A")) << "a folder opens on the first click";
}

// Only rows that map to the current folder's children can be selected or hover a chart node;
// free-space rows and out-of-range numbers do neither.
TEST_F(ScanBrowserTest, RowsOutsideTheChildrenAreNeitherSelectedNorHovered)
{
    QVScanNodePtr volume = wholeVolume(tree("/srv/vol", {dir("data", {file("x", 500)}), file("f", 300)}), 2000, 1000);
    open(volume);
    const int childCount = int(model().children().size());
    ASSERT_GT(model().rowCount(), childCount) << "free space rows follow";
    // The values -1, the rows just after the children, the row count and 2^30 cover indices below,
    // just past and far past the children.
    for (int row : {-1, childCount, childCount + 1, model().rowCount(), 1 << 30}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(browser->shouldSelectRow(row));
        browser->listRowHovered(row);
        EXPECT_EQ(browser->sunburstView()->listHoveredNode(), nullptr);
    }
    // 2^40 lies beyond the int range the other rows used, and it still hovers nothing.
    browser->listRowHovered(int64_t(1) << 40);
    EXPECT_EQ(browser->sunburstView()->listHoveredNode(), nullptr);
    // Clicking the first free-space row leaves the selection empty.
    clickRow(childCount);
    EXPECT_TRUE(browser->tableView()->selectionModel()->selectedRows().isEmpty());
    // Row 0 is the first child, so the chart hovers that node.
    browser->listRowHovered(0);
    EXPECT_EQ(browser->sunburstView()->listHoveredNode(), model().children().front());

    // A chart node that is not one of the current folder's children
    // changes nothing.
    browser->sunburstDidChooseNode(childNamed(childNamed(browser->scanRoot(), "data"), "x"));
    EXPECT_TRUE(browser->tableView()->selectionModel()->selectedRows().isEmpty());
}

} // namespace
