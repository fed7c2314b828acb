// The browser's window: where its panel, chart, title and Delete Queue
// bar go, and what a folder dropped on it does.

#include "browser/QVScanBrowserViewController.h"

#include "QVBrowserTestTree.h"
#include "QVScanBrowserFixture.h"
#include "browser/sunburst/QVSunburstView.h"
#include "cleanup/QVCollectorDeleteButton.h"
#include "cleanup/QVCollectorDropView.h"
#include "cleanup/QVCollectorIconView.h"
#include "cleanup/QVCollectorPanelView.h"
#include "platform/gui/QVPlainText.h"
#include "support/QVTestSupport.h"
#include "widgets/QVBrowserLayout.h"
#include "widgets/QVKeyTableView.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using namespace browser_test;

// The panel takes 41% of the width but never less than 330, and the chart fills what is left
// beside it. At 760, 41% is 311.6, so the floor gives 330 and the chart gets 760-330-10=420. At
// 1200 the share gives 492 and the chart 698.
TEST_F(ScanBrowserTest, RightPanelTakesItsShareAboveItsFloorAndTheChartTheRest)
{
    const struct {
        int width;
        int panel;
        int chart;
    } cases[] = {{760, 330, 420}, {805, 330, 465}, {1200, 492, 698}, {2000, 820, 1170}};
    const QVScanNodePtr root = tree("/data/root", {file("f", 10)});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        const QVBrowserLayout l = QVBrowserLayout::compute(QSize(c.width, 700));
        EXPECT_EQ(l.rightPanel.width(), c.panel);
        EXPECT_EQ(l.sunburst.width(), c.chart);
        // The panel's right edge stops 10 short of the window, so panel plus chart plus that
        // margin is the whole width.
        EXPECT_EQ(l.rightPanel.right() + 1, c.width - 10);

        // The layout is computed on its own first, then checked against a browser actually opened
        // at the same size.
        open(root, QSize(c.width, 700));
        EXPECT_EQ(browser->rightPanel()->geometry(), l.rightPanel);
        // The chart starts 43 down and ends where the 64-high Delete Queue bar begins. At height
        // 700 that is a height of 593.
        EXPECT_EQ(browser->sunburstView()->geometry(), QRect(0, 43, c.chart, 700 - 43 - 64));
        EXPECT_EQ(browser->collectorView()->geometry(), QRect(0, 700 - 64, c.width, 64));
        EXPECT_EQ(browser->tableView()->verticalHeader()->defaultSectionSize(), 23);
        const QRect title = browser->titleLabel()->geometry();
        const QRect size = browser->sizeLabel()->geometry();
        EXPECT_LE(title.right() + 1 + 8, size.left()) << "the title never covers the size";
        // The size label ends 78 before the panel's width, and the title ends at least 8 before
        // the size label.
        EXPECT_EQ(size.right() + 1, c.panel - 78);
    }
}

TEST_F(ScanBrowserTest, ATitleTooLongForItsRoomEndsInAnEllipsisAndOneThatFitsIsWhole)
{
    // The non-ASCII letters check that the cut and the comparisons work on characters, not bytes.
    const QString name = QStringLiteral("Quarterly planning of the \u00fcn\u00efcode team");
    const QVScanNodePtr root = tree("/data/root", {dir(name.toStdString(), {file("f", 10)})});
    const struct {
        int width;
        bool fits;
    } cases[] = {{760, false}, {2000, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // At 760 the name is too long for the title's room, and at 2000 it fits whole.
        open(root, QSize(c.width, 700));
        browser->navigateToNode(root->children().front(), true);
        QVElidedLabel *title = browser->titleLabel();
        const QString shown = title->text();
        // Whether cut or whole, the shown text never draws wider than the label.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->width()) << shown.toStdString();
        EXPECT_EQ(title->fullText(), name);
        EXPECT_EQ(title->accessibleName(), name);
        if (c.fits) {
            EXPECT_EQ(shown, name);
        } else {
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << "cut without an ellipsis: " << shown.toStdString();
            // A cut title is a prefix of the name followed by one U+2026 character.
            EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
            EXPECT_EQ(title->toolTip(), QVPlainToolTip(name));
        }
        // A reader gets the whole title as text, not the tooltip's markup.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(accessible, nullptr);
        // The accessible description carries the full name only when the title was cut. A whole
        // title leaves it empty.
        EXPECT_EQ(accessible->text(QAccessible::Description), c.fits ? QString() : name);
    }
}

TEST_F(ScanBrowserTest, DeleteQueueBarIsLaidOutWithItsHiddenPieces)
{
    open(tree("/data/root", {file("f", 10)}));
    // This maps a widget's origin into the browser view, so nested pieces compare in one
    // coordinate space.
    auto inBrowser = [this](QWidget *widget) {
        return QRect(widget->mapTo(browser->view(), QPoint(0, 0)), widget->size());
    };
    // The window opens 1200 by 780 here. The 52-square icon sits 14 in from the left and 7 up from
    // the bottom, so its top is 780-7-52=721.
    EXPECT_EQ(inBrowser(browser->collectorIcon()), QRect(14, 780 - 7 - 52, 52, 52));
    EXPECT_EQ(browser->collectorIcon()->accessibleName(), QStringLiteral("Expand collector"));
    EXPECT_EQ(browser->collectorLabel()->text(), QStringLiteral("Drag and drop files here to collect them"));
    // These pieces exist in the bar but stay hidden while the queue is empty.
    EXPECT_FALSE(browser->removeCollectedButton()->isVisibleTo(browser->view()));
    EXPECT_FALSE(browser->deleteButton()->isVisibleTo(browser->view()));
    EXPECT_FALSE(browser->collectorPanelView()->isVisibleTo(browser->view()));
    EXPECT_EQ(browser->specialFeaturesButton()->text(), QStringLiteral("Tools"));
    EXPECT_EQ(browser->specialFeaturesMenuButton()->accessibleName(), QStringLiteral("Tools menu"));
    EXPECT_EQ(inBrowser(browser->specialFeaturesMenuButton()).right() + 1, 1200 - 14);
    EXPECT_EQ(browser->backButton()->accessibleName(), QStringLiteral("Back"));
    EXPECT_EQ(browser->forwardButton()->accessibleName(), QStringLiteral("Forward"));

    browser->toggleCollector();
    EXPECT_FALSE(browser->collectorPanelView()->isVisibleTo(browser->view())) << "an empty queue does not open";
}

TEST_F(ScanBrowserTest, DroppedFolderGoesToTheHandlerAndNothingHappensWithoutOne)
{
    qvtest::TempTree files;
    // The folder name holds a raw 0xff byte. It reaches the URL only through byte-wise
    // percent-encoding, which keeps the slashes.
    const std::string folder = files.makeDir("drop\xff");
    const std::string plain = files.makeFile("plain", 10);
    open(tree("/data/root", {file("f", 10)}));
    auto dropOn = [this](const std::string &path) {
        QMimeData data;
        data.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"))});
        QDragEnterEvent enter(QPoint(20, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(browser->view(), &enter);
        auto *target = qobject_cast<QVBrowserRootView *>(browser->view());
        ASSERT_NE(target, nullptr);
        // The folder check answers asynchronously, so the drop waits until the answer is no longer
        // Pending.
        ASSERT_TRUE(qvtest::spinUntil([&] { return target->dragAnswer() != QVDroppedFolderCheck::Answer::Pending; }));
        QDropEvent drop(QPointF(20, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(browser->view(), &drop);
    };
    // This drop comes before any handler is set, so it must leave no trace in dropped.
    dropOn(folder); // no handler: nothing
    std::vector<std::string> dropped;
    browser->setScanDroppedURLHandler([&](const std::string &url) { dropped.push_back(url); });
    dropOn(folder);
    dropOn(plain);
    // Only the second folder drop reaches the handler: once, and with the original path.
    EXPECT_EQ(dropped, std::vector<std::string>{folder}) << "a file is no folder to scan";
}

} // namespace
