// The Delete Queue as the browser shows it: collecting and returning
// items, the list's rows, the badge, the status text and the panel, drops
// on the bar, and the flying label.

#include "browser/QVBrowserTestTree.h"
#include "support/QVCollectNow.h"
#include "browser/QVScanBrowserViewController.h"
#include "browser/sunburst/QVSunburstView.h"
#include "cleanup/QVCollectorDeleteButton.h"
#include "cleanup/QVCollectorDropView.h"
#include "cleanup/QVCollectorIconView.h"
#include "cleanup/QVCollectorPanelView.h"
#include "cleanup/QVCollectorRemoveButton.h"
#include "cleanup/QVCollectorTableView.h"
#include "cleanup/QVDeleteQueueController.h"
#include "cleanup/QVFlyingLabel.h"
#include "platform/QVPath.h"
#include "platform/gui/QVReduceMotion.h"
#include "support/QVBrowserFixture.h"
#include "support/QVTestSupport.h"
#include "widgets/QVKeyTableView.h"

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

namespace {

using namespace browser_test;

class DeleteQueueTest : public qvtest::BrowserFixture {
protected:
    std::vector<std::string> listed() const { return nodeNames(browser->listModel()->children()); }
    std::vector<std::string> queued() const { return nodeNames(browser->collectedNodes()); }

    QString labelText() const
    {
        QLabel *label = browser->collectorLabel();
        return label->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                                   : label->text();
    }
};

QVScanNodePtr sampleTree()
{
    Item hidden = file("hidden space\u2026", 40);
    hidden.virtualNode = true;
    return tree("/d/root", {dir("A", {file("a1", 300), file("a2", 200)}), file("big", 1000), file("empty", 0),
                            group({file("small", 5)}), hidden, file("b", 100)});
}

TEST_F(DeleteQueueTest, RefusesWhatCannotBeQueuedAndAcceptsWhatIsCoveredWithoutChange)
{
    const QVScanNodePtr root = sampleTree();
    open(root);
    const std::vector<std::string> before = listed();
    for (const char *path : {"/d/root", "/d/root/", "/d/root/empty", "/d/root/hidden space\u2026", "/d/root/nothing",
                             "/elsewhere/x", ""}) {
        EXPECT_FALSE(qvtest::collectNow(*browser, path)) << path;
    }
    EXPECT_TRUE(browser->collectedNodes().empty());
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(browser->collectorLabel()->text(), QStringLiteral("Drag and drop files here to collect them"));

    ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/A"));
    EXPECT_EQ(queued(), std::vector<std::string>{"A"});
    const QString label = labelText();
    const QString badge = browser->collectorIcon()->accessibleName();
    QSignalSpy resets(browser->listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(browser->listModel(), &QAbstractItemModel::rowsRemoved);
    for (const char *path : {"/d/root/A", "/d/root/A/a1", "/d/root/./A//a2"})
        EXPECT_TRUE(qvtest::collectNow(*browser, path)) << path << " is covered by A";
    EXPECT_EQ(queued(), std::vector<std::string>{"A"});
    EXPECT_EQ(resets.count() + removals.count(), 0) << "nothing changes on screen";
    EXPECT_EQ(labelText(), label);
    EXPECT_EQ(browser->collectorIcon()->accessibleName(), badge);

    // The file inside the group is an item like any other.
    EXPECT_TRUE(qvtest::collectNow(*browser, "/d/root/small"));
    EXPECT_EQ(queued(), (std::vector<std::string>{"A", "small"}));
}

// Rows leave the list and come back to their places as items join and
// leave the queue; the list is not built anew.
TEST_F(DeleteQueueTest, ListRowsGoAndComeBackWithTheQueue)
{
    open(sampleTree());
    EXPECT_EQ(listed(), (std::vector<std::string>{"A", "big", QVSmallerObjectsName, "hidden space\u2026", "b"}));
    QSignalSpy resets(browser->listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(browser->listModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(browser->listModel(), &QAbstractItemModel::rowsInserted);

    ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/A"));
    ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/b"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"big", QVSmallerObjectsName, "hidden space\u2026"}));
    EXPECT_EQ(removals.count(), 2);

    browser->returnCollectedNodesAtIndexes({0}, -1);
    EXPECT_EQ(listed(), (std::vector<std::string>{"A", "big", QVSmallerObjectsName, "hidden space\u2026"}));
    EXPECT_EQ(insertions.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(queued(), std::vector<std::string>{"b"});

    // Positions that name no entry are ignored.
    browser->returnCollectedNodesAtIndexes({5, 100}, 3);
    browser->returnCollectedNodesAtIndexes({}, -1);
    EXPECT_EQ(queued(), std::vector<std::string>{"b"});
    QVCollectorRemoveButton stray;
    for (int tag : {-1, 1, 7}) {
        stray.setTag(tag);
        browser->removeCollectedItemButtonPressed(&stray);
    }
    EXPECT_EQ(queued(), std::vector<std::string>{"b"});
}

TEST_F(DeleteQueueTest, BadgeShowsTheAmountAndTheTextItsUnit)
{
    const struct {
        uint64_t size;
        const char *amount;
        const char *label;
        const char *spoken;
    } cases[] = {
        {1234567890, "1.2", "GB collected", "1.2 GB collected"},
        {512, "512", "B collected", "512 B collected"},
        {999999, "1000.0", "KB collected", "1000.0 KB collected"},
    };
    // What assistive technology reads of a view: a label has no text
    // interface, only its name.
    const auto heard = [](QWidget *widget) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        open(tree("/d/root", {file("f", c.size), file("g", 1)}));
        ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/f"));
        EXPECT_TRUE(browser->collectorIcon()->hasCollectedItems());
        EXPECT_EQ(browser->collectorIcon()->amountText(), QString::fromUtf8(c.amount));
        EXPECT_EQ(labelText(), QString::fromUtf8(c.label));
        // The number stands in the badge, the unit in the label: both are
        // heard with the whole amount.
        const QString spoken = QString::fromUtf8(c.spoken);
        EXPECT_EQ(heard(browser->collectorLabel()), spoken);
        EXPECT_EQ(heard(browser->collectorIcon()), spoken + QStringLiteral(". Expand collector"));
        EXPECT_TRUE(browser->deleteButton()->isVisibleTo(browser->view()));
        EXPECT_FALSE(browser->removeCollectedButton()->isVisibleTo(browser->view()));

        // Opening and closing the panel changes what a press does, not the amount.
        browser->toggleCollector();
        EXPECT_EQ(heard(browser->collectorIcon()), spoken + QStringLiteral(". Collapse collector"));
        browser->toggleCollector();
        EXPECT_EQ(heard(browser->collectorIcon()), spoken + QStringLiteral(". Expand collector"));
        browser->toggleCollector();

        // The last entry going back empties the bar and closes the panel.
        browser->removeAllCollectedItems(nullptr);
        EXPECT_FALSE(browser->collectorIcon()->hasCollectedItems());
        EXPECT_EQ(browser->collectorLabel()->text(), QStringLiteral("Drag and drop files here to collect them"));
        EXPECT_EQ(heard(browser->collectorLabel()), QStringLiteral("Drag and drop files here to collect them"));
        EXPECT_EQ(browser->collectorIcon()->accessibleName(), QStringLiteral("Collector empty"));
        EXPECT_FALSE(browser->deleteButton()->isVisibleTo(browser->view()));
        EXPECT_FALSE(browser->collectorExpanded());
        EXPECT_FALSE(browser->collectorPanelView()->isVisibleTo(browser->view()));
    }
}

TEST_F(DeleteQueueTest, PanelGrowsWithTheQueueBetweenItsBounds)
{
    std::vector<Item> files;
    for (int i = 0; i < 20; ++i)
        files.push_back(file("f" + std::to_string(i), 100 + i));
    files.push_back(file("keep", 1));
    open(tree("/d/root", files));
    browser->toggleCollector();
    EXPECT_FALSE(browser->collectorExpanded()) << "an empty queue never opens";

    const std::map<int, int> heights = {{1, 104}, {3, 104}, {4, 126}, {5, 150}, {6, 174}, {7, 190}, {20, 190}};
    int count = 0;
    for (const auto &[entries, height] : heights) {
        while (count < entries)
            ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/f" + std::to_string(count++)));
        if (!browser->collectorExpanded())
            browser->toggleCollector();
        ASSERT_TRUE(browser->collectorExpanded());
        EXPECT_EQ(browser->collectorPanelView()->height(), height) << entries << " entries";
        EXPECT_TRUE(browser->collectorPanelView()->isVisibleTo(browser->view()));
        EXPECT_EQ(browser->collectorPanelView()->geometry().bottom() + 1,
                  browser->collectorView()->geometry().top() + QVCollectorPanelView::pointerHeight);
    }
    // The panel stays open while entries come and go.
    browser->returnCollectedNodesAtIndexes({0, 1, 2}, 0);
    EXPECT_TRUE(browser->collectorExpanded());
    browser->toggleCollector();
    EXPECT_FALSE(browser->collectorExpanded());
    EXPECT_FALSE(browser->collectorPanelView()->isVisibleTo(browser->view()));
}

TEST_F(DeleteQueueTest, PanelRowsAreRemovedByTheirControlsAndByTheDeleteKey)
{
    open(tree("/d/root", {file("one", 300), file("two", 200), file("three\n", 100), file("keep", 1)}));
    qvtest::collectNow(*browser, {"/d/root/one", "/d/root/two", "/d/root/three\n"});
    browser->toggleCollector();
    QVCollectorTableView *table = browser->collectorTableView();
    ASSERT_EQ(table->visibleRemoveButtons().size(), 3);
    EXPECT_EQ(table->removeButtonForRow(2)->accessibleName(), QStringLiteral("Remove three\u240A from collection"));

    table->removeButtonForRow(1)->click();
    EXPECT_EQ(queued(), (std::vector<std::string>{"one", "three\n"}));

    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(queued(), std::vector<std::string>{"one"});
    EXPECT_EQ(listed(), (std::vector<std::string>{"two", "three\n", "keep"}));
}

// Ten rows queued at once (a drop, or the menu with a range selected) and
// the panel opened: every row in view, at the top and once scrolled to the
// end, has its remove control shown on its row and drawn. (In a real X11
// window, dropping ten rows on the bar made the controls past the fourth
// while the table's viewport had its updates off, and they were never
// drawn; the offscreen platform does not get the viewport into that state,
// so this guards the placing and the drawing state of the whole path.)
TEST_F(DeleteQueueTest, EveryPanelRowHasADrawnRemoveControlWhenManyAreQueuedAtOnce)
{
    std::vector<Item> files;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        files.push_back(file("f" + std::to_string(10 + i), uint64_t(1000 * (i + 1))));
        if (i < 10)
            paths.push_back("/d/root/f" + std::to_string(10 + i));
    }
    open(tree("/d/root", files));
    browser->collectURLs(paths);
    browser->toggleCollector();
    QVCollectorTableView *table = browser->collectorTableView();
    ASSERT_TRUE(qvtest::spinUntil([&] { return table->isVisible(); }));
    for (int scrolledTo : {0, 9}) {
        SCOPED_TRACE(scrolledTo);
        table->scrollTo(table->model()->index(scrolledTo, 0));
        QCoreApplication::processEvents();
        const int first = table->rowAt(0);
        const int last = table->rowAt(table->viewport()->height() - 1) < 0 ? 9 : table->rowAt(table->viewport()->height() - 1);
        ASSERT_GE(first, 0);
        EXPECT_LE(first, scrolledTo);
        EXPECT_GE(last, scrolledTo);
        for (int row = first; row <= last; ++row) {
            QVCollectorRemoveButton *button = table->removeButtonForRow(row);
            ASSERT_NE(button, nullptr) << row;
            EXPECT_TRUE(button->isVisible()) << row;
            const QRect place = table->visualRect(table->model()->index(row, 0));
            EXPECT_FALSE(place.isEmpty()) << row;
            EXPECT_EQ(button->geometry(), place) << row;
            EXPECT_TRUE(button->updatesEnabled()) << "row " << row << " has a control that is never drawn";
        }
    }
}

// A drop on the bar, on its text or on the badge fills the queue; the
// browser's "scan this folder" never sees it.
TEST_F(DeleteQueueTest, DropsOnTheBarCollectAndNeverStartAScan)
{
    qvtest::TempTree files;
    const std::string base = files.makeDir("root");
    files.makeFile("root/folder/inside", 4096);
    files.makeFile("root/file", 8192);
    files.makeFile("root/other", 100);
    open(tree(base, {dir("folder", {file("inside", 4096)}), file("file", 8192), file("other", 100)}));
    std::vector<std::string> scans;
    browser->setScanDroppedURLHandler([&scans](const std::string &url) { scans.push_back(url); });

    auto dropAt = [this](QWidget *target, const std::string &path) {
        QMimeData data;
        data.setUrls({QUrl::fromEncoded("file://" + QVToByteArray(path).toPercentEncoding("/"))});
        const QPoint at = target->mapTo(browser->view(), target->rect().center());
        QWidget *under = browser->view()->childAt(at);
        EXPECT_TRUE(under == target || target->isAncestorOf(under));
        // Qt hands the drag to the widget under the pointer or the nearest
        // parent that takes drops.
        QWidget *receiver = under;
        while (receiver && !receiver->acceptDrops())
            receiver = receiver->parentWidget();
        if (!receiver)
            return false;
        const QPoint local = receiver->mapFrom(browser->view(), at);
        QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &drop);
        return drop.isAccepted();
    };
    EXPECT_TRUE(dropAt(browser->collectorLabel(), base + "/folder"));
    EXPECT_TRUE(dropAt(browser->collectorIcon(), base + "/file"));
    EXPECT_FALSE(dropAt(browser->collectorView(), base + "/folder/inside/../../nowhere"));
    EXPECT_EQ(queued(), (std::vector<std::string>{"folder", "file"}));
    EXPECT_TRUE(scans.empty());

    // Elsewhere a folder still starts a scan.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(base + "/folder"))});
    QDragEnterEvent enter(QPoint(20, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser->view(), &enter);
    auto *root = qobject_cast<QVBrowserRootView *>(browser->view());
    ASSERT_TRUE(qvtest::spinUntil([&] { return root->dragAnswer() != QVDroppedFolderCheck::Answer::Pending; }));
    QDropEvent drop(QPointF(20, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser->view(), &drop);
    EXPECT_EQ(scans, std::vector<std::string>{base + "/folder"});
}

// A drag of the list's rows lights the bar and the badge until it ends.
TEST_F(DeleteQueueTest, AListDragLightsTheBarAndTheBadgeUntilItEnds)
{
    open(sampleTree());
    QVKeyTableView *list = browser->tableView();
    ASSERT_TRUE(list->dragStartedHandler());
    list->dragStartedHandler()();
    EXPECT_TRUE(browser->collectorView()->dragAvailable());
    EXPECT_TRUE(browser->collectorIcon()->dragAvailable());
    EXPECT_TRUE(browser->collectorIcon()->isPulsing());
    browser->collectorView()->setDragActive(true);
    EXPECT_TRUE(browser->collectorIcon()->dropTarget()) << "the bar's drag lights the badge as the target";
    list->dragEndedHandler()();
    EXPECT_FALSE(browser->collectorView()->dragAvailable());
    EXPECT_FALSE(browser->collectorView()->dragActive());
    EXPECT_FALSE(browser->collectorIcon()->dropTarget());
    EXPECT_FALSE(browser->collectorIcon()->isPulsing());
}

TEST_F(DeleteQueueTest, CollectingTheSelectionTakesEveryRowBeforeTheListChanges)
{
    open(tree("/d/root", {file("w", 400), file("x", 300), file("y", 200), file("z", 100)}));
    QItemSelectionModel *selection = browser->tableView()->selectionModel();
    for (int row : {0, 2, 3})
        selection->select(browser->listModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    browser->collectSelectedItem(nullptr);
    EXPECT_EQ(queued(), (std::vector<std::string>{"w", "y", "z"}));
    EXPECT_EQ(listed(), std::vector<std::string>{"x"});
    EXPECT_TRUE(selection->selectedRows().isEmpty());
}

// Select All and queue: the files leave the list, and the group of small
// files, which cannot be queued and would be all that is left selected,
// is no longer selected. The browser stays in the folder; the group still
// opens with a click.
TEST_F(DeleteQueueTest, SelectAllAndQueueStaysInTheFolder)
{
    open(tree("/d/root", {dir("docs", {file("w", 4000), file("x", 3000), group({file("s1", 5), file("s2", 4)})}),
                          file("z", 10)}));
    const QVScanNodePtr docs = browser->nodeForURL("/d/root/docs");
    browser->navigateToNode(docs, true);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->listModel()->displayedNode() == docs; }));
    QVKeyTableView *list = browser->tableView();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 3);

    browser->collectSelectedItem(nullptr);
    EXPECT_EQ(queued(), (std::vector<std::string>{"w", "x"}));
    EXPECT_EQ(browser->currentNode(), docs);
    EXPECT_EQ(listed(), std::vector<std::string>{QVSmallerObjectsName});
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(browser->listModel()->index(0, 0)).center());
    EXPECT_EQ(browser->currentNode()->name(), QVSmallerObjectsName);
}

// With motion allowed, an item that joins the queue from a row in view
// flies to the badge; one that is not in the list flies nowhere.
TEST_F(DeleteQueueTest, ALabelFliesFromTheRowToTheBadgeUnlessMotionIsReduced)
{
    QVSetReduceMotionOverride(false);
    open(tree("/d/root", {dir("sub", {file("deep", 50)}), file("x", 300), file("y", 200)}));
    auto flying = [this] { return browser->view()->findChildren<QVFlyingLabel *>(); };

    const QRect row = browser->rectInBrowserForMainRow(browser->listModel()->rowOfChild(
        browser->listModel()->children()[1].get()));
    ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/x"));
    ASSERT_EQ(flying().size(), 1);
    QVFlyingLabel *label = flying().front();
    EXPECT_EQ(label->geometry(), QVFlyingLabel::startFrame(row));
    EXPECT_TRUE(label->text().contains(QStringLiteral("x    300 B")));
    EXPECT_TRUE(qvtest::spinUntil([&] { return flying().isEmpty(); }, std::chrono::seconds(5))) << "it lands";

    ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/sub/deep"));
    EXPECT_TRUE(flying().isEmpty()) << "not a row of the list";

    QVSetReduceMotionOverride(true);
    ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/y"));
    EXPECT_TRUE(flying().isEmpty());
}

// The chart may lay a wide folder out on a pool and change the screen
// later: items collected meanwhile never disturb the list shown, and once
// the new folder shows, its list, the badge and the Tools buttons agree
// with the queue.
TEST_F(DeleteQueueTest, CollectingWhileTheNextFolderIsLaidOutLeavesTheScreenConsistent)
{
    std::vector<Item> wide;
    for (size_t i = 0; i <= QVSunburstView::quickLayoutReadLimit; ++i)
        wide.push_back(file("f" + std::to_string(i), 4096));
    const QVScanNodePtr root = tree("/d/root", {dir("wide", wide), file("top", 4096 * 5000)});
    open(root);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == root; }));
    const QVScanNodePtr wideFolder = childNamed(root, "wide");
    browser->navigateToNode(wideFolder, true);
    ASSERT_EQ(browser->listModel()->displayedNode(), root) << "the wide folder is still being laid out";
    const std::vector<std::string> shownMeanwhile = listed();

    ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/wide/f0"));
    ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/top"));
    browser->refreshAnimated(false);
    EXPECT_EQ(listed(), shownMeanwhile) << "the old folder's rows stay until the new ones come";

    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->listModel()->displayedNode() == wideFolder; }));
    EXPECT_EQ(browser->listModel()->children().size(), wide.size() - 1);
    EXPECT_EQ(browser->listModel()->rowOfChild(childNamed(wideFolder, "f0").get()), -1);
    EXPECT_EQ(browser->collectorIcon()->amountText(), QStringLiteral("20.5"));
    EXPECT_TRUE(qvtest::spinUntil([&] { return browser->specialFeaturesButton()->isVisibleTo(browser->view()); }));

    browser->navigateBack(nullptr);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->listModel()->displayedNode() == root; }));
    EXPECT_EQ(listed(), std::vector<std::string>{"wide"});
}

} // namespace
