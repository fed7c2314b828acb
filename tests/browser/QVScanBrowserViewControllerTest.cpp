/*
 * Tests the scan browser view controller end to end: navigation and breadcrumbs, previews from the
 * chart, row choice, the Delete Queue and Tools buttons, pool reads of saved scans and wide trees,
 * layout geometry and dropped folders. ScanBrowserTest adds helpers to the shared browser fixture
 * for reading the breadcrumb bar in layout order, clicking rows at their centres and listing node
 * names. Each test builds a tree, opens the browser on it and drives it through direct controller
 * calls, chart callbacks or synthetic key and mouse events. Work done on a pool is awaited with
 * spinUntil, and waitUntilSettled is used where a posted result must also have run.
 */
#include "browser/QVScanBrowserViewController.h"

#include "QVBrowserTestTree.h"
#include "browser/QVArrowBreadcrumbButton.h"
#include "browser/QVFadedBreadcrumbGap.h"
#include "browser/QVNodeButton.h"
#include "browser/sunburst/QVSunburstManualClock.h"
#include "browser/sunburst/QVSunburstView.h"
#include "cleanup/QVCollectorDeleteButton.h"
#include "cleanup/QVCollectorDropView.h"
#include "cleanup/QVCollectorIconView.h"
#include "cleanup/QVCollectorPanelView.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVPlainText.h"
#include "platform/gui/QVReduceMotion.h"
#include "support/QVBrowserFixture.h"
#include "support/QVTestSupport.h"
#include "widgets/QVBrowserLayout.h"
#include "widgets/QVKeyTableView.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <thread>

namespace {

using namespace browser_test;

// Fixture whose helpers read state from the browser the base fixture opens; every helper assumes
// open() has already been called.
class ScanBrowserTest : public qvtest::BrowserFixture {
protected:
    QVScanNodePtr current() const { return browser->currentNode(); }
    QVBrowserListModel &model() const { return *browser->listModel(); }

    // What the breadcrumb bar shows, left to right: titles, "›", and "…" for
    // the gap.
    QStringList breadcrumbTexts() const
    {
        QStringList texts;
        // Walks the layout rather than the child list, so the texts come out in on-screen order
        // with separators and the gap in place.
        QLayout *layout = browser->breadcrumbBar()->layout();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget *widget = layout->itemAt(i)->widget();
            // Arrow buttons are tested first, so a widget that is one is read by text(). Node
            // buttons are read by title(), which keeps a name's '&' single where the button's own
            // text doubles it.
            if (auto *arrow = qobject_cast<QVArrowBreadcrumbButton *>(widget))
                texts.append(arrow->text());
            else if (auto *node = qobject_cast<QVNodeButton *>(widget))
                texts.append(node->title());
            else if (qobject_cast<QVFadedBreadcrumbGap *>(widget))
                texts.append(QStringLiteral("…"));
            else if (auto *label = qobject_cast<QLabel *>(widget))
                texts.append(label->text());
        }
        return texts;
    }

    QPoint rowCentre(int row) const
    {
        // The centre of the name cell lies inside the row, so a click there hits that row whatever
        // the other columns hold.
        const QRect rect = browser->tableView()->visualRect(model().index(row, QVBrowserListModel::NameColumn));
        return rect.center();
    }

    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        // The click goes to the viewport, not the table, because the viewport is the widget that
        // receives mouse events for the rows.
        QTest::mouseClick(browser->tableView()->viewport(), button, Qt::NoModifier, rowCentre(row));
    }

    std::vector<std::string> names(const QVScanNodeList &nodes) const
    {
        std::vector<std::string> result;
        for (const QVScanNodePtr &node : nodes)
            result.push_back(node->name());
        return result;
    }
};

// root › a › b › c › d › e › f, each folder holding the next and a file.
QVScanNodePtr chainTree()
{
    // Built from the bottom up: f holds leaf, then each pass wraps the folder built so far in the
    // next name with a name.txt beside it, so a ends up holding b and a.txt, and so on down to e
    // holding f and e.txt.
    Item deepest = dir("f", {file("leaf", 10)});
    for (const char *name : {"e", "d", "c", "b", "a"})
        deepest = dir(name, {deepest, file(std::string(name) + ".txt", 5)});
    // The root holds only a, so each folder on the chain has exactly one subfolder for descend to
    // follow.
    return tree("/data/root", {deepest});
}

// Follows names one level at a time; an empty list returns node itself, which is how the first
// breadcrumb case stays on the root.
QVScanNodePtr descend(QVScanNodePtr node, const std::vector<std::string> &names)
{
    for (const std::string &name : names)
        node = childNamed(node, name);
    return node;
}

TEST_F(ScanBrowserTest, BreadcrumbsNameUpToFiveFoldersElseTheFirstAGapAndTheLastThree)
{
    // Up to five folders (root to d) are all named. At six (root to e) the bar keeps root, a gap
    // and c, d, e. At seven, root, the gap and d, e, f.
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
        // The trace gives the number of folders on the path, root included.
        SCOPED_TRACE(c.below.size() + 1);
        browser->navigateToNode(descend(root, c.below), true);
        EXPECT_EQ(breadcrumbTexts(), c.shown);
    }

    // A folder's button goes there; the last one is the current folder and
    // changes nothing.
    const QList<QVNodeButton *> buttons = browser->breadcrumbBar()->findChildren<QVNodeButton *>();
    // The last case leaves four node buttons; the front one leads to the root, as the click below
    // proves.
    ASSERT_EQ(buttons.size(), 4);
    // Taken after the case loop, whose moves were all recorded, so only the clicks' effect is
    // measured.
    const size_t backDepth = browser->backHistory().size();
    buttons.last()->click();
    EXPECT_EQ(browser->backHistory().size(), backDepth) << "the current folder's own button is a no-op";
    // Going to the root from f is a recorded move, so exactly one entry is added.
    buttons.front()->click();
    EXPECT_EQ(current(), root);
    EXPECT_EQ(browser->backHistory().size(), backDepth + 1);
}

TEST_F(ScanBrowserTest, BreadcrumbTitlesAreShownNotReadAsMnemonicsOrMarkup)
{
    // The root's name holds an '&' that a button would take as a mnemonic, and the child's name
    // holds tags and a newline.
    const QVScanNodePtr root = tree("/data/R&D", {dir("<b>x</b>\nline", {file("f", 10)})});
    open(root);
    browser->navigateToNode(root->children().front(), true);
    EXPECT_EQ(breadcrumbTexts(), (QStringList{"Disks and Folders", "›", "R&D", "›", "<b>x</b>\nline"}));
    const QList<QVNodeButton *> buttons = browser->breadcrumbBar()->findChildren<QVNodeButton *>();
    ASSERT_EQ(buttons.size(), 2);
    for (QVNodeButton *button : buttons) {
        // Comparing with the advance of "R&D" checks that the root's name gets its full width; the
        // ellipsis check below confirms that neither name is cut.
        EXPECT_GT(button->width(), QFontMetrics(button->font()).horizontalAdvance(QStringLiteral("R&D")))
            << "the bar gives each button the room its name needs";
        EXPECT_FALSE(button->text().contains(QStringLiteral("\u2026"))) << button->text().toStdString();
    }
    // The doubled ampersand makes the button draw one literal '&' instead of underlining D.
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("R&&D"));
    // The newline is shown as U+240A, the visible line-feed sign, so the title stays on one line;
    // plain-text format keeps the tags as literal characters.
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

    // After A and B the back stack is root and A; Back makes A current, leaving root, and puts B
    // on the forward stack.
    browser->navigateToNode(a, true);
    browser->navigateToNode(b, true);
    browser->navigateBack(nullptr);
    EXPECT_EQ(current(), a);
    EXPECT_EQ(browser->backHistory(), QVScanNodeList{root});
    EXPECT_EQ(browser->forwardHistory(), QVScanNodeList{b});
    EXPECT_TRUE(browser->backButton()->isEnabled());
    EXPECT_TRUE(browser->forwardButton()->isEnabled());

    // From A, going to D pushes A and clears the forward stack that held B.
    browser->navigateToNode(d, true);
    EXPECT_EQ(browser->backHistory(), (QVScanNodeList{root, a}));
    EXPECT_TRUE(browser->forwardHistory().empty()) << "a recorded move empties the forward stack";
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    // Back then Forward lands on D again, with the back stack restored to root and A.
    browser->navigateBack(nullptr);
    browser->navigateForward(nullptr);
    EXPECT_EQ(current(), d);
    EXPECT_EQ(browser->backHistory(), (QVScanNodeList{root, a}));

    // Going to the parent is recorded: D is pushed, giving root, A, D.
    browser->navigateToParent(nullptr);
    EXPECT_EQ(current(), a);
    EXPECT_EQ(browser->backHistory(), (QVScanNodeList{root, a, d}));
    // The first call pushes A and reaches the root; the second, at the root, records nothing, so
    // the stack stays at four: root, A, D, A.
    browser->navigateToParent(nullptr);
    browser->navigateToParent(nullptr);
    EXPECT_EQ(current(), root) << "the root has no parent to go to";
    EXPECT_EQ(browser->backHistory().size(), 4u);

    // Going to the node already shown changes nothing, not even the list.
    browser->tableView()->selectRow(model().rowOfChild(childNamed(root, "r").get()));
    // The row for r is selected first so that any reload of the list would show up as a lost
    // selection.
    browser->navigateToNode(root, true);
    EXPECT_EQ(browser->backHistory().size(), 4u);
    EXPECT_EQ(browser->selectedChild(), childNamed(root, "r")) << "no refresh dropped the selection";

    // The menu's Back on an empty stack does nothing.
    while (!browser->backHistory().empty())
        browser->navigateBack(nullptr);
    // The loop stops once the stack is empty, so this extra call is the one that meets an empty
    // stack.
    browser->navigateBack(nullptr);
    EXPECT_EQ(current(), root);
}

// The strongest alpha of `icon` drawn at 16 by 16 in `mode`.
int strongestAlpha(const QIcon &icon, QIcon::Mode mode)
{
    // Converting to ARGB32 lets qAlpha read each pixel whatever format the icon produced; the
    // loops use the image's real size, which on a scaled screen is larger than 16 by 16.
    const QImage image = icon.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starting at zero, a fully transparent pixmap gives 0.
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    return strongest;
}

TEST_F(ScanBrowserTest, DisabledBackAndForwardChevronsLookFaded)
{
    // A freshly opened browser has both stacks empty, so Back and Forward start disabled.
    open(tree("/data/root", {dir("A", {file("a", 10)})}));
    for (QToolButton *button : {browser->backButton(), browser->forwardButton()}) {
        ASSERT_FALSE(button->isEnabled());
        const int enabled = strongestAlpha(button->icon(), QIcon::Normal);
        const int disabled = strongestAlpha(button->icon(), QIcon::Disabled);
        // The same icon is drawn in both modes: the normal chevron must reach more than 200 of
        // 255, and the disabled one must stay below half of that peak, for example under 127 when
        // the normal peak is 255.
        EXPECT_GT(enabled, 200) << button->accessibleName().toStdString();
        EXPECT_LT(disabled, enabled / 2)
            << button->accessibleName().toStdString() << ": a disabled chevron must not look clickable";
    }
}

TEST_F(ScanBrowserTest, ParentOfAPromotedVolumeFolderIsThePresentedRoot)
{
    // home sits inside a group in the scanned tree.
    QVScanNodePtr volume = wholeVolume(
        tree("/srv/vol", {dir("data", {file("x", 700)}), group({dir("home", {file("h", 90)}), file("small", 10)})}),
        2000, 1000);
    open(volume);
    // The browser presents the volume through its own root node, and home must appear directly
    // under it rather than inside its group.
    ASSERT_NE(browser->scanRoot(), volume) << "a volume is shown through its own root";
    const QVScanNodePtr home = childNamed(browser->scanRoot(), "home");
    ASSERT_TRUE(home) << "home leaves its group";
    browser->navigateToNode(home, true);
    // The breadcrumb leads from vol straight to home, with no step for the group.
    EXPECT_EQ(breadcrumbTexts(), (QStringList{"Disks and Folders", "›", "vol", "›", "home"}));
    // The parent followed is the presented root, not the scanned node that home's tree links still
    // lead to.
    browser->navigateToParent(nullptr);
    EXPECT_EQ(current(), browser->scanRoot()) << "not the scanned root the shared node still names";
    // The presented root also gains a hidden-space child, whose size is checked against 200.
    EXPECT_EQ(childNamed(browser->scanRoot(), QVHiddenSpaceName)->size(), 200u);
}

// A folder whose children wait in its scan database, read by a loader
// that holds until `release` is set (10 s at most) and notes the thread it
// ran on.
struct HeldFolder {
    // A directory node with two file children, each half the folder's size, which the loader hands
    // back on request.
    QVScanNodePtr node;
    // Shared so that the loader's copy and the test refer to one promise; the test calls set_value
    // to let a pending read finish.
    std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
    // Written by the loader, so the test can check which thread the read ran on after it has
    // ended.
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
        // Captured here, on the thread that builds the folder, which is the test's main thread.
        const std::thread::id mainThread = std::this_thread::get_id();
        // The loader captures the children, the main thread's id, a shared future of the release
        // and the flag. It copies all four, so it does not depend on the HeldFolder still being
        // there when it runs.
        node->setLazyChildrenLoader([children, mainThread, released = release->get_future().share(),
                                     onMain = readOnMainThread] {
            *onMain = std::this_thread::get_id() == mainThread;
            // The wait is capped at ten seconds, so a read whose folder is never released still
            // returns its children.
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
    // A 2^40-byte sibling makes each 1000-byte folder far too small a slice for the chart to read.
    HeldFolder first("/data/root/first", 1000);
    HeldFolder second("/data/root/second", 1000);
    QVScanNodeList children = root->children();
    children.push_back(first.node);
    children.push_back(second.node);
    // Each child's parent is set by hand after setChildren, so parent() of the held folders points
    // at the root.
    root->setChildren(children);
    for (const QVScanNodePtr &child : children)
        child->setParent(root.get());
    open(root);
    // Waits for the first layout, which may arrive from a pool, before any preview is made.
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == root; }));

    // The loader is still held, so the preview can only list a placeholder row.
    browser->sunburstDidPreviewNode(first.node);
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("first"));
    EXPECT_TRUE(model().isLoading());
    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_EQ(model().data(model().index(0, QVBrowserListModel::NameColumn)).toString(), QStringLiteral("Loading\u2026"));
    // The placeholder row cannot be selected, so it can never become a chosen child.
    EXPECT_FALSE(model().flags(model().index(0, 0)) & Qt::ItemIsSelectable);
    // Releasing the loader lets the pool read finish; its children then replace the placeholder.
    first.release->set_value();
    ASSERT_TRUE(qvtest::spinUntil([&] { return model().children().size() == 2; }));
    EXPECT_FALSE(model().isLoading());
    EXPECT_EQ(model().displayedNode(), first.node);
    EXPECT_FALSE(*first.readOnMainThread);

    // second's read is started and then outlived: the preview ends before the loader is released.
    browser->sunburstDidPreviewNode(second.node);
    EXPECT_TRUE(model().isLoading());
    // Ending the preview shows the current folder at once, without waiting for the read in
    // progress.
    browser->sunburstDidPreviewNode(nullptr);
    EXPECT_EQ(model().displayedNode(), root);
    second.release->set_value();
    // Once the read has ended and what it posted has run, the list still
    // shows the current folder.
    ASSERT_TRUE(qvtest::spinUntil([&] { return second.node->childrenLoaded(); }));
    // Settling the pool makes sure whatever the finished read posted back has run before the list
    // is checked.
    ASSERT_TRUE(qvtest::waitUntilSettled(QVUserInitiatedPool()));
    EXPECT_EQ(model().displayedNode(), root);
    // big comes first as the largest; first and second, equal at 1000, keep their order.
    EXPECT_EQ(names(model().children()), (std::vector<std::string>{"big", "first", "second"}));
    EXPECT_FALSE(*second.readOnMainThread);
}

// The arrow keys move the list's selection without entering a folder, so
// that every row can be reached; the chart marks the row chosen. Return or
// Enter then enters it, as a click on the row does at once.
TEST_F(ScanBrowserTest, ArrowKeysMoveTheSelectionAndReturnEntersTheFolder)
{
    // The rows come in size order, A (300), B (200), c (100), which the moves below depend on.
    const QVScanNodePtr root = tree("/data/root", {dir("A", {file("a", 300)}), dir("B", {file("b", 200)}), file("c", 100)});
    open(root);
    QWidget *window = browser->view()->window();
    // Key events reach the focused list only once its window is active.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QVKeyTableView *list = browser->tableView();
    EXPECT_EQ(QApplication::focusWidget(), list) << "the list has the keys once the browser shows";

    const struct {
        Qt::Key key;
        const char *selected;
    } moves[] = {{Qt::Key_Down, "B"}, {Qt::Key_Down, "c"}, {Qt::Key_Down, "c"}, {Qt::Key_Up, "B"}, {Qt::Key_PageUp, "A"}};
    list->clearSelection();
    // The current index is set on A without selecting it, so the first Down moves to B instead of
    // selecting A.
    list->selectionModel()->setCurrentIndex(model().index(0, 0), QItemSelectionModel::NoUpdate);
    for (const auto &move : moves) {
        SCOPED_TRACE(move.selected);
        QTest::keyClick(list, move.key);
        EXPECT_EQ(current(), root) << "no folder is entered";
        ASSERT_TRUE(browser->selectedChild());
        EXPECT_EQ(browser->selectedChild()->name(), move.selected);
        EXPECT_EQ(browser->sunburstView()->selectedNode(), browser->selectedChild());
    }

    // From A, which PageUp selected last, Down selects B and Return enters it.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(current(), childNamed(root, "B"));
    EXPECT_EQ(QApplication::focusWidget(), list);
    browser->navigateBack(nullptr);
    QTest::keyClick(list, Qt::Key_PageUp);
    // The keypad Enter key arrives as Key_Enter with KeypadModifier, not as Key_Return.
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(current(), childNamed(root, "A"));

    // On a file, Return keeps it selected and enters nothing.
    browser->navigateBack(nullptr);
    // PageUp goes to A and two Downs to the file c before Return is pressed.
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
    // Both files are zero-sized and so get no row; the folder's own size is set to 4096 by hand.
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

    // The empty folder comes first, then A, so the keys are tried with no rows and with rows.
    for (const QVScanNodePtr &folder : {shownEmpty, a}) {
        SCOPED_TRACE(folder->name());
        browser->navigateToNode(folder, true);
        ASSERT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(model().children().empty(), folder == shownEmpty);
        // Back returns to the root; Forward returns to the folder; Up then leaves it again,
        // pushing the folder, which is why it ends the back stack.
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
    // At b the breadcrumb shows root, a and b, which are the names in the Tab order.
    browser->navigateToNode(descend(root, {"a", "b"}), true);
    QWidget *window = browser->view()->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Starts on Back, the first stop in the order.
    browser->backButton()->setFocus(Qt::TabFocusReason);

    // Ten names take nine Tab presses; the second Back shows the order wraps round.
    const QStringList forward = {"Back", "Disks and Folders", "root", "a", "b", "Items", "Expand collector",
                                 "Tools", "Tools menu", "Back"};
    QStringList reached{QApplication::focusWidget()->accessibleName()};
    for (int i = 1; i < forward.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget()->accessibleName());
    }
    EXPECT_EQ(reached, forward);
    // Nine Shift+Tab presses from Back reach Tools menu, Tools and so on back to Back. Prepending
    // each name rebuilds the forward list without its last entry, which the append restores.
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
    // Space presses a's button: the browser goes to a, whose button becomes the last in the bar,
    // and the focus is moved to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(current(), descend(root, {"a"}));
    EXPECT_EQ(breadcrumbTexts().last(), QStringLiteral("a"));
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(browser->breadcrumbBar()->isAncestorOf(focused));
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("a"));
}

TEST_F(ScanBrowserTest, APreviewRefusesSelectionAndDragAndShowsThePreviewedFolder)
{
    // A holds two files, and the root lists A and the file r.
    const QVScanNodePtr root = tree("/data/root", {dir("A", {file("a1", 30), file("a2", 20)}), file("r", 10)});
    open(root);
    const QVScanNodePtr a = childNamed(root, "A");
    // A selection is made first so the test can see the preview drop it.
    browser->tableView()->selectRow(model().rowOfChild(childNamed(root, "r").get()));
    ASSERT_TRUE(browser->selectedChild());

    browser->sunburstDidPreviewNode(a);
    // Both the summary node and the summary shown switch to the previewed folder.
    EXPECT_EQ(browser->summaryNode(), a);
    EXPECT_EQ(browser->displayedSummaryNode(), a);
    EXPECT_EQ(names(model().children()), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("A"));
    EXPECT_TRUE(browser->tableView()->selectionModel()->selectedRows().isEmpty()) << "a preview drops the selection";

    // Row 0 is a1 of the previewed folder; clicking it neither selects nor enters anything.
    clickRow(0);
    EXPECT_TRUE(browser->tableView()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(current(), root);
    // Rows of a previewed folder carry no drag flag, and mimeData refuses them too.
    EXPECT_FALSE(model().flags(model().index(0, 0)) & Qt::ItemIsDragEnabled);
    std::unique_ptr<QMimeData> drag(model().mimeData({model().index(0, 0)}));
    EXPECT_EQ(drag, nullptr) << "nothing is dragged during a preview";
    EXPECT_FALSE(browser->shouldSelectRow(0));

    // Ending the preview lists the root again; row 1 is r, which can be dragged once more.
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
    // The view is opened at 1000 by 700.
    open(root, QSize(1000, 700));
    QVSunburstView *chart = browser->sunburstView();
    // A manual clock lets the test move the hover timing forward by hand instead of waiting in
    // real time.
    auto clock = std::make_unique<QVSunburstManualClock>();
    QVSunburstManualClock *time = clock.get();
    chart->setClock(std::move(clock));
    // Segments are rebuilt after the clock is set; the pointers taken from segments() below stay
    // valid only as long as nothing rebuilds them again.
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
    // Hovering A starts the flicker; moving the clock on by 1.05 turns it into a preview of A,
    // which the next assertion checks.
    chart->setHoveredSegmentAndStartFlicker(previewed);
    time->advance(1.05);
    ASSERT_EQ(browser->summaryNode(), childNamed(root, "A"));
    // small is a child of the root, not of A, so while A is previewed it has no row.
    ASSERT_EQ(model().rowOfChild(small.get()), -1) << "the list shows the previewed folder";

    // The middle angle and the middle of the ring, scaled by drawingScale, give a point inside
    // small's segment. cos and sin place it from the chart centre in widget coordinates, where y
    // grows downward.
    const double angle = (target->startAngle + target->endAngle) / 2;
    const double radius = (target->innerRadius + target->outerRadius) / 2 * chart->drawingScale();
    const QPointF point = chart->chartCentre() + QPointF(std::cos(angle), std::sin(angle)) * radius;
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, point.toPoint());

    // The click ends the preview, then selects small among the root's rows and in the chart,
    // without entering anything.
    EXPECT_EQ(browser->summaryNode(), nullptr);
    EXPECT_EQ(browser->selectedChild(), small);
    EXPECT_EQ(chart->selectedNode(), small);
    EXPECT_EQ(current(), root);
}

TEST_F(ScanBrowserTest, ChoosingOpensFoldersAndGroupsWithItemsAndOnlyMarksTheRest)
{
    QVScanNodePtr volume = wholeVolume(tree("/srv/vol", {dir("data", {file("x", 500)}), file("file", 300),
                                                         group({file("s1", 20), file("s2", 10)}), group({}, 40)}),
                                       4000, 1000);
    open(volume);
    // The presented root lists five items: data, file, the two groups and the hidden space, which
    // comes last.
    const QVScanNodeList shown = browser->visibleChildrenForNode(browser->scanRoot());
    ASSERT_EQ(shown.size(), 5u);
    const QVScanNodePtr hidden = shown.back();
    ASSERT_TRUE(hidden->isVirtualNode());

    // Whether a group or an empty group comes first is not fixed, so the entries pick between
    // shown[2] and shown[3] by child count.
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
            // The browser is put back on the presented root before each choice, so a folder opened
            // by the last choice does not carry over.
            browser->navigateToNode(browser->scanRoot(), true);
            if (fromChart)
                browser->sunburstDidChooseNode(c.node);
            else
                clickRow(model().rowOfChild(c.node.get()));
            // Only a folder and a group that has items open; anything else only becomes the
            // selection in both the chart and the list.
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
    // Marking the tree as a volume root makes the browser present it through its own root.
    volume->setVolumeRoot(true);
    open(volume);
    const int groupRow = model().rowOfChild(childNamed(browser->scanRoot(), QVSmallerObjectsName).get());
    ASSERT_GE(groupRow, 0);
    clickRow(groupRow);
    ASSERT_EQ(browser->selectedChild()->name(), QVSmallerObjectsName);

    // Queuing the selected group must add nothing.
    browser->collectSelectedItem(nullptr);
    EXPECT_TRUE(browser->collectedNodes().empty());
    // The group's path with a trailing slash added is the one checked here.
    EXPECT_FALSE(browser->collectURL(childNamed(browser->scanRoot(), QVSmallerObjectsName)->url() + "/"))
        << "the group's path names the root itself";
    // Quick Look on the group previews nothing, and a drag of its row makes no data.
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

TEST_F(ScanBrowserTest, RightClickAndDoubleClickNeverNavigateOrOpen)
{
    const QVScanNodePtr root = tree("/data/root", {dir("A", {file("a", 30)}), file("r", 10)});
    open(root);
    const int folderRow = model().rowOfChild(childNamed(root, "A").get());
    // A right click on a folder row neither enters it nor selects it.
    clickRow(folderRow, Qt::RightButton);
    EXPECT_EQ(current(), root) << "a right click never navigates";
    EXPECT_TRUE(browser->tableView()->selectionModel()->selectedRows().isEmpty());

    const int fileRow = model().rowOfChild(childNamed(root, "r").get());
    // A double click on a file row selects the file, like a single click, and starts no other
    // action.
    QTest::mouseDClick(browser->tableView()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(fileRow));
    EXPECT_EQ(current(), root);
    EXPECT_EQ(browser->selectedChild(), childNamed(root, "r")) << "the file stays selected";
    EXPECT_EQ(browser->previewNode(), nullptr) << "no double-click action";

    // A single left click is enough to enter a folder.
    clickRow(folderRow);
    EXPECT_EQ(current(), childNamed(root, "A")) << "a folder opens on the first click";
}

TEST_F(ScanBrowserTest, RowsOutsideTheChildrenAreNeitherSelectedNorHovered)
{
    // A whole volume adds rows after its children, which shouldSelectRow and listRowHovered must
    // refuse.
    QVScanNodePtr volume = wholeVolume(tree("/srv/vol", {dir("data", {file("x", 500)}), file("f", 300)}), 2000, 1000);
    open(volume);
    const int childCount = int(model().children().size());
    ASSERT_GT(model().rowCount(), childCount) << "free space rows follow";
    // Covers -1, the first and second rows past the children, rowCount itself and 2^30.
    for (int row : {-1, childCount, childCount + 1, model().rowCount(), 1 << 30}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(browser->shouldSelectRow(row));
        browser->listRowHovered(row);
        EXPECT_EQ(browser->sunburstView()->listHoveredNode(), nullptr);
    }
    // 2^40 is past the range of int, so a wide row value must be refused as well.
    browser->listRowHovered(int64_t(1) << 40);
    EXPECT_EQ(browser->sunburstView()->listHoveredNode(), nullptr);
    clickRow(childCount);
    EXPECT_TRUE(browser->tableView()->selectionModel()->selectedRows().isEmpty());
    // Row 0 is the first child, which the chart marks as hovered from the list.
    browser->listRowHovered(0);
    EXPECT_EQ(browser->sunburstView()->listHoveredNode(), model().children().front());

    // A chart node that is not one of the current folder's children
    // changes nothing.
    browser->sunburstDidChooseNode(childNamed(childNamed(browser->scanRoot(), "data"), "x"));
    EXPECT_TRUE(browser->tableView()->selectionModel()->selectedRows().isEmpty());
}

TEST_F(ScanBrowserTest, ToolsButtonsHideWhenEveryFileIsQueuedAndShowAgain)
{
    qvtest::TempTree files;
    // A real directory on disk, so collectURL has paths that exist to queue.
    const std::string base = files.makeDir("root");
    const QVScanNodePtr root =
        tree(base, {dir("A", {file("a1", 30), dir("deep", {file("a2", 20)})}), file("r", 10), group({}, 5)});
    open(root);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));
    EXPECT_TRUE(browser->specialFeaturesMenuButton()->isVisibleTo(browser->view()));

    ASSERT_TRUE(browser->collectURL(base + "/A/deep"));
    ASSERT_TRUE(browser->collectURL(base + "/A/a1"));
    // deep and a1 are queued but r is not, so a collectable file is still listed.
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view())) << "r is still there";
    ASSERT_TRUE(browser->collectURL(base + "/r"));
    EXPECT_FALSE(browser->specialFeaturesButton()->isVisibleTo(browser->view()))
        << "only queued files and a group are left";
    EXPECT_FALSE(browser->specialFeaturesMenuButton()->isVisibleTo(browser->view()));
    // A's two items are both queued, so its visible children are empty.
    EXPECT_TRUE(browser->visibleChildrenForNode(childNamed(root, "A")).empty()) << "queued items are not listed";

    // Queuing the folder replaces the items queued below it.
    ASSERT_TRUE(browser->collectURL(base + "/A"));
    EXPECT_EQ(browser->collectedNodes().size(), 2u);
    // A path under a queued folder counts as queued and is not queued a second time.
    EXPECT_TRUE(browser->collectURL(base + "/A/a1")) << "already below a queued folder";
    EXPECT_EQ(browser->collectedNodes().size(), 2u) << "and not queued again";

    // Emptying the queue shows both Tools buttons again.
    browser->removeAllCollectedItems(nullptr);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));
    EXPECT_TRUE(browser->specialFeaturesMenuButton()->isVisibleTo(browser->view()));
}

TEST_F(ScanBrowserTest, CollectableSearchStopsAtQueuedFoldersAndRemembersItsAnswer)
{
    qvtest::TempTree files;
    const std::string base = files.makeDir("root");
    std::vector<Item> many;
    for (int i = 0; i < 50; ++i)
        many.push_back(dir("d" + std::to_string(i), {group({}, 10)}));
    const QVScanNodePtr root =
        tree(base, {dir("big", many), dir("queued", {dir("q", {dir("r", {dir("s", {file("x", 5)})})})})});
    open(root);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));

    // With queued taken, only empty groups are left, so no collectable file remains.
    ASSERT_TRUE(browser->collectURL(base + "/queued"));
    EXPECT_FALSE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));
    // The root, "big", its 50 folders and their 50 groups; never the queued
    // folder or anything below it.
    EXPECT_EQ(browser->collectableSearchFoldersOpened(), 102u);

    // The answer for big was found while the root was searched, so going there opens no folder.
    browser->navigateToNode(childNamed(root, "big"), true);
    EXPECT_EQ(browser->collectableSearchFoldersOpened(), 0u) << "answered while the root was searched";
    browser->navigateBack(nullptr);
    EXPECT_EQ(browser->collectableSearchFoldersOpened(), 0u) << "remembered, not walked again";
    EXPECT_FALSE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));

    // A change of the queue forgets the answers.
    browser->removeAllCollectedItems(nullptr);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));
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
    // One folder more than quickSearchFolderLimit, so the search cannot finish within the limit on
    // the main thread.
    for (size_t i = 0; i <= QVScanBrowserViewController::quickSearchFolderLimit; ++i)
        many.push_back(dir("d" + std::to_string(i), {group({}, 10)}));
    const QVScanNodePtr root = tree(base, {dir("big", many), dir("queued", {file("x", 5)})});
    open(root);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));

    ASSERT_TRUE(browser->collectURL(base + "/queued"));
    // The main thread opens at most the limit before handing the search to a pool.
    EXPECT_LE(browser->collectableSearchFoldersOpened(), QVScanBrowserViewController::quickSearchFolderLimit);
    EXPECT_TRUE(browser->specialFeaturesButton()->isVisibleTo(browser->view())) << "no answer yet";
    // The button hides once the pool's answer comes back.
    EXPECT_TRUE(qvtest::spinUntil([&] { return !browser->specialFeaturesButton()->isVisibleTo(browser->view()); }));

    // The answer found on the pool is remembered.
    browser->navigateToNode(childNamed(root, "queued"), true);
    browser->navigateBack(nullptr);
    EXPECT_EQ(browser->collectableSearchFoldersOpened(), 0u);
    EXPECT_FALSE(browser->specialFeaturesButton()->isVisibleTo(browser->view()));
}

TEST_F(ScanBrowserTest, SavedScanIsShownAndSearchedOffTheMainThread)
{
    qvtest::TempTree files;
    const std::string base = files.makeDir("root");
    std::vector<Item> folders;
    for (int i = 0; i < 30; ++i)
        folders.push_back(dir("d" + std::to_string(i), {dir("inner", {group({}, 100 + i)})}));
    folders.push_back(dir("last", {file("only.txt", 7)}));
    const QVScanNodePtr scanned = tree(base, folders);
    const std::string database = files.pathOf("scan.sqlite");
    QVError error;
    // The tree is written to a database and reopened, so the browser works on nodes the store
    // reads as needed.
    ASSERT_TRUE(QVScanStore::writeRootNode(scanned, database, &error)) << error.localizedDescription.toStdString();
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, &error);
    ASSERT_TRUE(store);

    open(store->rootNode());
    // The first layout comes from a pool; it is awaited before the list is checked.
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == current(); }));
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->specialFeaturesButton()->isVisibleTo(browser->view()); }))
        << "only.txt, deep in the last folder, is found";
    // The root lists its 31 folders: d0 to d29 and last.
    EXPECT_EQ(names(model().children()).size(), 31u);

    const QVScanNodePtr last = childNamed(current(), "last");
    ASSERT_TRUE(last);
    browser->navigateToNode(last, true);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == last; }));
    EXPECT_EQ(names(model().children()), std::vector<std::string>{"only.txt"});
    // The bar's two node buttons are the root and last.
    EXPECT_EQ(browser->breadcrumbBar()->findChildren<QVNodeButton *>().size(), 2);

    // Queuing the only file leaves nothing to collect, here and, after Back, at the root.
    ASSERT_TRUE(browser->collectURL(base + "/last/only.txt"));
    EXPECT_TRUE(qvtest::spinUntil([&] { return !browser->specialFeaturesButton()->isVisibleTo(browser->view()); }));
    browser->navigateBack(nullptr);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == browser->scanRoot(); }));
    EXPECT_TRUE(qvtest::spinUntil([&] { return !browser->specialFeaturesButton()->isVisibleTo(browser->view()); }))
        << "the only file is queued";
    // Emptying the queue makes only.txt collectable again, and the button comes back once the
    // search has run.
    browser->removeAllCollectedItems(nullptr);
    EXPECT_TRUE(qvtest::spinUntil([&] { return browser->specialFeaturesButton()->isVisibleTo(browser->view()); }));
}

// A chart whose layout would read more children than the main thread may
// is laid out on a pool, and the screen changes once it is ready; a small
// folder still changes at once.
TEST_F(ScanBrowserTest, AWideTreeInMemoryIsLaidOutOffTheMainThread)
{
    std::vector<Item> files;
    // One file past quickLayoutReadLimit makes the layout of wide read more children than the main
    // thread may.
    for (size_t i = 0; i <= QVSunburstView::quickLayoutReadLimit; ++i)
        files.push_back(file("f" + std::to_string(i), 4096));
    const QVScanNodePtr root = tree("/data/root", {dir("wide", files), dir("small", {file("a.txt", 4096 * 4000)})});

    open(root);
    // Right after open, the chart still shows no root: the layout is on a pool.
    EXPECT_NE(browser->sunburstView()->rootNode(), root);
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == root; }));
    EXPECT_EQ(names(model().children()), (std::vector<std::string>{"wide", "small"}));

    const QVScanNodePtr small = childNamed(root, "small");
    // small has a single child, so its layout is made at once on the main thread.
    browser->navigateToNode(small, true);
    EXPECT_EQ(browser->sunburstView()->rootNode(), small);
    EXPECT_EQ(names(model().children()), std::vector<std::string>{"a.txt"});

    const QVScanNodePtr wide = childNamed(root, "wide");
    browser->navigateToNode(wide, true);
    // Entering wide again waits for a pool layout before the chart changes.
    ASSERT_TRUE(qvtest::spinUntil([&] { return browser->sunburstView()->rootNode() == wide; }));
    EXPECT_EQ(model().children().size(), files.size());
}

// The chart grows out of its centre the first time the browser is shown,
// also when its first layout is made on a pool (a saved scan, a wide tree)
// and arrives after the browser appeared.
TEST_F(ScanBrowserTest, TheFirstRevealPlaysWhenTheFirstLayoutArrives)
{
    // The reduce-motion setting is forced off so the reveal animation plays.
    QVSetReduceMotionOverride(false);
    std::vector<Item> files;
    for (size_t i = 0; i <= QVSunburstView::quickLayoutReadLimit; ++i)
        files.push_back(file("f" + std::to_string(i), 4096));
    const QVScanNodePtr wide = tree("/data/wide", {dir("wide", files), file("a.txt", 4096 * 4000)});
    const QVScanNodePtr small = tree("/data/small", {dir("a", {file("x", 30)}), file("b", 10)});
    qvtest::TempTree folder;
    const std::string database = folder.pathOf("scan.sqlite");
    QVError error;
    // The small tree is saved to a database, so the saved case's layout comes from a pool.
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
        // Right after open the chart's root differs only in the pool cases.
        EXPECT_EQ(chart->rootNode() != c.root, c.fromPool);
        ASSERT_TRUE(qvtest::spinUntil([&] { return chart->rootNode() == c.root; }));
        // The reveal is checked only once the first layout has arrived, so a layout from a pool
        // must still start it.
        EXPECT_LT(chart->radialRevealProgress(), 1.0) << "the reveal is under way";
        EXPECT_TRUE(chart->isAnimating());
        EXPECT_TRUE(qvtest::spinUntil([&] { return chart->radialRevealProgress() == 1.0; }));

        // Later refreshes play no reveal.
        browser->refreshAnimated(false);
        EXPECT_EQ(chart->radialRevealProgress(), 1.0);
    }
}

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
        // The panel ends 10 pixels from the right edge.
        EXPECT_EQ(l.rightPanel.right() + 1, c.width - 10);

        open(root, QSize(c.width, 700));
        EXPECT_EQ(browser->rightPanel()->geometry(), l.rightPanel);
        // The chart starts at x 0 and lies between a 43-pixel band at the top and the 64-pixel
        // collector at the bottom.
        EXPECT_EQ(browser->sunburstView()->geometry(), QRect(0, 43, c.chart, 700 - 43 - 64));
        EXPECT_EQ(browser->collectorView()->geometry(), QRect(0, 700 - 64, c.width, 64));
        EXPECT_EQ(browser->tableView()->verticalHeader()->defaultSectionSize(), 23);
        const QRect title = browser->titleLabel()->geometry();
        const QRect size = browser->sizeLabel()->geometry();
        // At least 8 pixels must separate the title from the size label.
        EXPECT_LE(title.right() + 1 + 8, size.left()) << "the title never covers the size";
        EXPECT_EQ(size.right() + 1, c.panel - 78);
    }
}

TEST_F(ScanBrowserTest, ATitleTooLongForItsRoomEndsInAnEllipsisAndOneThatFitsIsWhole)
{
    // The name carries non-ASCII letters, so the eliding must measure and cut the text by
    // characters.
    const QString name = QStringLiteral("Quarterly planning of the \u00fcn\u00efcode team");
    const QVScanNodePtr root = tree("/data/root", {dir(name.toStdString(), {file("f", 10)})});
    const struct {
        int width;
        bool fits;
    } cases[] = {{760, false}, {2000, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        open(root, QSize(c.width, 700));
        browser->navigateToNode(root->children().front(), true);
        QVElidedLabel *title = browser->titleLabel();
        const QString shown = title->text();
        // Whatever is shown, elided or whole, fits the label's width.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->width()) << shown.toStdString();
        EXPECT_EQ(title->fullText(), name);
        EXPECT_EQ(title->accessibleName(), name);
        if (c.fits) {
            EXPECT_EQ(shown, name);
        } else {
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << "cut without an ellipsis: " << shown.toStdString();
            // Removing the ellipsis must leave the start of the full name.
            EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
            // The tooltip then gives the whole name in plain-text form.
            EXPECT_EQ(title->toolTip(), QVPlainToolTip(name));
        }
    }
}

TEST_F(ScanBrowserTest, DeleteQueueBarIsLaidOutWithItsHiddenPieces)
{
    open(tree("/data/root", {file("f", 10)}));
    auto inBrowser = [this](QWidget *widget) {
        // Maps a widget's rectangle into the browser view's coordinates.
        return QRect(widget->mapTo(browser->view(), QPoint(0, 0)), widget->size());
    };
    // The icon is 52 by 52, 14 from the left and 7 above the bottom of the 780-pixel-high view.
    EXPECT_EQ(inBrowser(browser->collectorIcon()), QRect(14, 780 - 7 - 52, 52, 52));
    EXPECT_EQ(browser->collectorIcon()->accessibleName(), QStringLiteral("Expand collector"));
    EXPECT_EQ(browser->collectorLabel()->text(), QStringLiteral("Drag and drop files here to collect them"));
    EXPECT_FALSE(browser->removeCollectedButton()->isVisibleTo(browser->view()));
    EXPECT_FALSE(browser->deleteButton()->isVisibleTo(browser->view()));
    EXPECT_FALSE(browser->collectorPanelView()->isVisibleTo(browser->view()));
    EXPECT_EQ(browser->specialFeaturesButton()->text(), QStringLiteral("Tools"));
    EXPECT_EQ(browser->specialFeaturesMenuButton()->accessibleName(), QStringLiteral("Tools menu"));
    // The menu button ends 14 pixels from the right edge of the 1200-pixel-wide view.
    EXPECT_EQ(inBrowser(browser->specialFeaturesMenuButton()).right() + 1, 1200 - 14);
    EXPECT_EQ(browser->backButton()->accessibleName(), QStringLiteral("Back"));
    EXPECT_EQ(browser->forwardButton()->accessibleName(), QStringLiteral("Forward"));

    // Toggling the collector with an empty queue leaves the panel closed.
    browser->toggleCollector();
    EXPECT_FALSE(browser->collectorPanelView()->isVisibleTo(browser->view())) << "an empty queue does not open";
}

TEST_F(ScanBrowserTest, DroppedFolderGoesToTheHandlerAndNothingHappensWithoutOne)
{
    qvtest::TempTree files;
    // The folder's name ends in a byte that is not valid UTF-8, which the percent-encoding below
    // carries through.
    const std::string folder = files.makeDir("drop\xff");
    const std::string plain = files.makeFile("plain", 10);
    open(tree("/data/root", {file("f", 10)}));
    auto dropOn = [this](const std::string &path) {
        QMimeData data;
        // Every byte except '/' is percent-encoded, so the URL holds the raw path bytes.
        data.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"))});
        QDragEnterEvent enter(QPoint(20, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(browser->view(), &enter);
        auto *target = qobject_cast<QVBrowserRootView *>(browser->view());
        ASSERT_NE(target, nullptr);
        // The check of the dragged folder runs asynchronously; the drop is sent only once its
        // answer is no longer Pending.
        ASSERT_TRUE(qvtest::spinUntil([&] { return target->dragAnswer() != QVDroppedFolderCheck::Answer::Pending; }));
        QDropEvent drop(QPointF(20, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(browser->view(), &drop);
    };
    // With no handler set, the drop does nothing and raises nothing.
    dropOn(folder); // no handler: nothing
    std::vector<std::string> dropped;
    browser->setScanDroppedURLHandler([&](const std::string &url) { dropped.push_back(url); });
    dropOn(folder);
    dropOn(plain);
    // Only the folder reaches the handler; the plain file is turned away.
    EXPECT_EQ(dropped, std::vector<std::string>{folder}) << "a file is no folder to scan";
}

} // namespace
