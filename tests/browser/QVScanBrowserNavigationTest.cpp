// Moving through the scan: the breadcrumb bar, Back, Forward and the
// parent folder, and the keys that move through the list and the window.

#include "browser/QVScanBrowserViewController.h"

#include "QVBrowserTestTree.h"
#include "QVScanBrowserFixture.h"
#include "browser/sunburst/QVSunburstView.h"
#include "widgets/QVKeyTableView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace browser_test;

// root › a › b › c › d › e › f, each folder holding the next and a file.
QVScanNodePtr chainTree()
{
    Item deepest = dir("f", {file("leaf", 10)});
    for (const char *name : {"e", "d", "c", "b", "a"})
        deepest = dir(name, {deepest, file(std::string(name) + ".txt", 5)});
    return tree("/data/root", {deepest});
}

QVScanNodePtr descend(QVScanNodePtr node, const std::vector<std::string> &names)
{
    for (const std::string &name : names)
        node = childNamed(node, name);
    return node;
}

TEST_F(ScanBrowserTest, BreadcrumbsNameUpToFiveFoldersElseTheFirstAGapAndTheLastThree)
{
    const struct {
        std::vector<std::string> below;
        QStringList shown;
    } cases[] = {
        {{}, {"Disks and Folders", "›", "root"}},
        {{"a", "b", "c", "d"}, {"Disks and Folders", "›", "root", "›", "a", "›", "b", "›", "c", "›", "d"}},
        {{"a", "b", "c", "d", "e"}, {"Disks and Folders", "›", "root", "›", "…", "›", "c", "›", "d", "›", "e"}},
        {{"a", "b", "c", "d", "e", "f"}, {"Disks and Folders", "›", "root", "›", "…", "›", "d", "›", "e", "›", "f"}},
    };
    const QVScanNodePtr root = chainTree();
    open(root);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.below.size() + 1);
        browser->navigateToNode(descend(root, c.below), true);
        EXPECT_EQ(breadcrumbTexts(), c.shown);
    }

    // A folder's button goes there; the last one is the current folder and
    // changes nothing.
    const QList<QVNodeButton *> buttons = browser->breadcrumbBar()->findChildren<QVNodeButton *>();
    ASSERT_EQ(buttons.size(), 4);
    const size_t backDepth = browser->backHistory().size();
    buttons.last()->click();
    EXPECT_EQ(browser->backHistory().size(), backDepth) << "the current folder's own button is a no-op";
    buttons.front()->click();
    EXPECT_EQ(current(), root);
    EXPECT_EQ(browser->backHistory().size(), backDepth + 1);
}

TEST_F(ScanBrowserTest, BreadcrumbTitlesAreShownNotReadAsMnemonicsOrMarkup)
{
    const QVScanNodePtr root = tree("/data/R&D", {dir("<b>x</b>\nline", {file("f", 10)})});
    open(root);
    browser->navigateToNode(root->children().front(), true);
    EXPECT_EQ(breadcrumbTexts(), (QStringList{"Disks and Folders", "›", "R&D", "›", "<b>x</b>\nline"}));
    const QList<QVNodeButton *> buttons = browser->breadcrumbBar()->findChildren<QVNodeButton *>();
    ASSERT_EQ(buttons.size(), 2);
    for (QVNodeButton *button : buttons) {
        EXPECT_GT(button->width(), QFontMetrics(button->font()).horizontalAdvance(QStringLiteral("R&D")))
            << "the bar gives each button the room its name needs";
        EXPECT_FALSE(button->text().contains(QStringLiteral("\u2026"))) << button->text().toStdString();
    }
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("R&&D"));
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("<b>x</b>\u240Aline"));
    EXPECT_EQ(browser->titleLabel()->textFormat(), Qt::PlainText);
}

TEST_F(ScanBrowserTest, BackForwardAndParentMoveBetweenTheStacks)
{
    const QVScanNodePtr root =
        tree("/data/root", {dir("A", {dir("B", {file("b", 10)}), dir("D", {file("d", 5)})}), file("r", 1)});
    open(root);
    const QVScanNodePtr a = childNamed(root, "A");
    const QVScanNodePtr b = childNamed(a, "B");
    const QVScanNodePtr d = childNamed(a, "D");
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    browser->navigateToNode(a, true);
    browser->navigateToNode(b, true);
    browser->navigateBack(nullptr);
    EXPECT_EQ(current(), a);
    EXPECT_EQ(browser->backHistory(), QVScanNodeList{root});
    EXPECT_EQ(browser->forwardHistory(), QVScanNodeList{b});
    EXPECT_TRUE(browser->backButton()->isEnabled());
    EXPECT_TRUE(browser->forwardButton()->isEnabled());

    browser->navigateToNode(d, true);
    EXPECT_EQ(browser->backHistory(), (QVScanNodeList{root, a}));
    EXPECT_TRUE(browser->forwardHistory().empty()) << "a recorded move empties the forward stack";
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    browser->navigateBack(nullptr);
    browser->navigateForward(nullptr);
    EXPECT_EQ(current(), d);
    EXPECT_EQ(browser->backHistory(), (QVScanNodeList{root, a}));

    browser->navigateToParent(nullptr);
    EXPECT_EQ(current(), a);
    EXPECT_EQ(browser->backHistory(), (QVScanNodeList{root, a, d}));
    browser->navigateToParent(nullptr);
    browser->navigateToParent(nullptr);
    EXPECT_EQ(current(), root) << "the root has no parent to go to";
    EXPECT_EQ(browser->backHistory().size(), 4u);

    // Going to the node already shown changes nothing, not even the list.
    browser->tableView()->selectRow(model().rowOfChild(childNamed(root, "r").get()));
    browser->navigateToNode(root, true);
    EXPECT_EQ(browser->backHistory().size(), 4u);
    EXPECT_EQ(browser->selectedChild(), childNamed(root, "r")) << "no refresh dropped the selection";

    // The menu's Back on an empty stack does nothing.
    while (!browser->backHistory().empty())
        browser->navigateBack(nullptr);
    browser->navigateBack(nullptr);
    EXPECT_EQ(current(), root);
}

// The strongest alpha of `icon` drawn at 16 by 16 in `mode`.
int strongestAlpha(const QIcon &icon, QIcon::Mode mode)
{
    const QImage image = icon.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    return strongest;
}

TEST_F(ScanBrowserTest, DisabledBackAndForwardChevronsLookFaded)
{
    open(tree("/data/root", {dir("A", {file("a", 10)})}));
    for (QToolButton *button : {browser->backButton(), browser->forwardButton()}) {
        ASSERT_FALSE(button->isEnabled());
        const int enabled = strongestAlpha(button->icon(), QIcon::Normal);
        const int disabled = strongestAlpha(button->icon(), QIcon::Disabled);
        EXPECT_GT(enabled, 200) << button->accessibleName().toStdString();
        EXPECT_LT(disabled, enabled / 2)
            << button->accessibleName().toStdString() << ": a disabled chevron must not look clickable";
    }
}

TEST_F(ScanBrowserTest, ParentOfAPromotedVolumeFolderIsThePresentedRoot)
{
    QVScanNodePtr volume = wholeVolume(
        tree("/srv/vol", {dir("data", {file("x", 700)}), group({dir("home", {file("h", 90)}), file("small", 10)})}),
        2000, 1000);
    open(volume);
    ASSERT_NE(browser->scanRoot(), volume) << "a volume is shown through its own root";
    const QVScanNodePtr home = childNamed(browser->scanRoot(), "home");
    ASSERT_TRUE(home) << "home leaves its group";
    browser->navigateToNode(home, true);
    EXPECT_EQ(breadcrumbTexts(), (QStringList{"Disks and Folders", "›", "vol", "›", "home"}));
    browser->navigateToParent(nullptr);
    EXPECT_EQ(current(), browser->scanRoot()) << "not the scanned root the shared node still names";
    EXPECT_EQ(childNamed(browser->scanRoot(), QVHiddenSpaceName)->size(), 200u);
}

// The arrow keys move the list's selection without entering a folder, so
// that every row can be reached; the chart marks the row chosen. Return or
// Enter then enters it, as a click on the row does at once.
TEST_F(ScanBrowserTest, ArrowKeysMoveTheSelectionAndReturnEntersTheFolder)
{
    const QVScanNodePtr root = tree("/data/root", {dir("A", {file("a", 300)}), dir("B", {file("b", 200)}), file("c", 100)});
    open(root);
    QWidget *window = browser->view()->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QVKeyTableView *list = browser->tableView();
    EXPECT_EQ(QApplication::focusWidget(), list) << "the list has the keys once the browser shows";

    const struct {
        Qt::Key key;
        const char *selected;
    } moves[] = {{Qt::Key_Down, "B"}, {Qt::Key_Down, "c"}, {Qt::Key_Down, "c"}, {Qt::Key_Up, "B"}, {Qt::Key_PageUp, "A"}};
    list->clearSelection();
    list->selectionModel()->setCurrentIndex(model().index(0, 0), QItemSelectionModel::NoUpdate);
    for (const auto &move : moves) {
        SCOPED_TRACE(move.selected);
        QTest::keyClick(list, move.key);
        EXPECT_EQ(current(), root) << "no folder is entered";
        ASSERT_TRUE(browser->selectedChild());
        EXPECT_EQ(browser->selectedChild()->name(), move.selected);
        EXPECT_EQ(browser->sunburstView()->selectedNode(), browser->selectedChild());
    }

    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(current(), childNamed(root, "B"));
    EXPECT_EQ(QApplication::focusWidget(), list);
    browser->navigateBack(nullptr);
    QTest::keyClick(list, Qt::Key_PageUp);
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(current(), childNamed(root, "A"));

    // On a file, Return keeps it selected and enters nothing.
    browser->navigateBack(nullptr);
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
        QTest::keyClick(list, key);
    EXPECT_EQ(current(), root);
    EXPECT_EQ(browser->selectedChild(), childNamed(root, "c"));
}

// The desktop's keys for Back, Forward and Enclosing Folder (Alt+Left,
// Alt+Right, Alt+Up) work from the list wherever the browser is, whether
// the list shows rows (it moves no selection for them) or none at all, as
// in a folder whose files are all empty: they get no row.
TEST_F(ScanBrowserTest, AltArrowsGoBackForwardAndUpWhateverTheListShows)
{
    Item empty = dir("empty", {file("zero", 0), file("none", 0)});
    empty.size = 4096;
    const QVScanNodePtr root = tree("/data/root", {dir("A", {file("a", 300), file("b", 200)}), empty});
    open(root);
    QWidget *window = browser->view()->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QVKeyTableView *list = browser->tableView();
    const QVScanNodePtr a = childNamed(root, "A");
    const QVScanNodePtr shownEmpty = childNamed(root, "empty");

    for (const QVScanNodePtr &folder : {shownEmpty, a}) {
        SCOPED_TRACE(folder->name());
        browser->navigateToNode(folder, true);
        ASSERT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(model().children().empty(), folder == shownEmpty);
        QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
        EXPECT_EQ(current(), root);
        QTest::keyClick(list, Qt::Key_Right, Qt::AltModifier);
        EXPECT_EQ(current(), folder);
        QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
        EXPECT_EQ(current(), root);
        EXPECT_EQ(browser->backHistory().back(), folder);
    }
}

// Tab walks every control of the window in reading order and comes round;
// Shift+Tab walks back. A breadcrumb pressed from the keyboard hands the
// focus to the breadcrumb that stands for the same folder afterwards.
TEST_F(ScanBrowserTest, TabReachesEveryControlInReadingOrder)
{
    const QVScanNodePtr root = chainTree();
    open(root);
    browser->navigateToNode(descend(root, {"a", "b"}), true);
    QWidget *window = browser->view()->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    browser->backButton()->setFocus(Qt::TabFocusReason);

    const QStringList forward = {"Back", "Disks and Folders", "root", "a", "b", "Items", "Expand collector",
                                 "Tools", "Tools menu", "Back"};
    QStringList reached{QApplication::focusWidget()->accessibleName()};
    for (int i = 1; i < forward.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget()->accessibleName());
    }
    EXPECT_EQ(reached, forward);
    QStringList backward;
    for (int i = 1; i < forward.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(QApplication::focusWidget()->accessibleName());
    }
    backward.append(QStringLiteral("Back"));
    EXPECT_EQ(backward, forward);

    // "a", pressed with the space bar: the focus stays on "a", now the last.
    while (QApplication::focusWidget()->accessibleName() != QStringLiteral("a"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(current(), descend(root, {"a"}));
    EXPECT_EQ(breadcrumbTexts().last(), QStringLiteral("a"));
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(browser->breadcrumbBar()->isAncestorOf(focused));
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("a"));
}

} // namespace
