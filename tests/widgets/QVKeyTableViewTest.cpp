/*
 * Tests for QVKeyTableView: a fixture builds a shown, active table of fixed-height rows over a
 * QStandardItemModel and sends it synthetic key, mouse, leave and context-menu events. Each test
 * installs one of the view's handlers (space, return, context menu provider, row hover, row click
 * or drag ended) and checks what that handler hears and what happens to the selection. Mouse
 * events go straight to the viewport with timestamps the tests choose, so double-click detection
 * depends on those times, not the clock. The last test uses a plain window with a button to check
 * how Tab moves the focus.
 */
#include "widgets/QVKeyTableView.h"

#include "support/QVTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Must equal the section size that build sets, since pointInRow maps row numbers to y positions
// with it.
constexpr int rowHeight = 23;

// Makes the protected startDrag public so that a test can start a drag directly.
struct TestTable : QVKeyTableView {
    using QVKeyTableView::startDrag;
};

// A shown, active table of `rows` rows of 23 pixels in 3 columns; rows in
// `unselectable` cannot be selected.
class KeyTableFixture : public ::testing::Test {
protected:
    // Headers are hidden and the frame removed so that viewport y = 0 is the top of row 0 and the
    // row arithmetic below holds.
    void build(int rows, std::set<int> unselectable = {})
    {
        model.setColumnCount(3);
        for (int row = 0; row < rows; ++row) {
            QList<QStandardItem *> items;
            for (int column = 0; column < 3; ++column) {
                auto *item = new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column));
                item->setEditable(false);
                // A row listed in `unselectable` has all three of its items non-selectable.
                item->setSelectable(!unselectable.count(row));
                items.append(item);
            }
            model.appendRow(items);
        }
        table.setModel(&model);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.setSelectionMode(QAbstractItemView::ExtendedSelection);
        table.horizontalHeader()->hide();
        table.verticalHeader()->hide();
        table.verticalHeader()->setDefaultSectionSize(rowHeight);
        table.setFrameShape(QFrame::NoFrame);
        table.resize(360, 300);
        table.show();
        table.activateWindow();
        // The table must be the active window: the hover test shows that rows are not followed
        // while another window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    }

    // x = 40 lies in the first column; y is the row's middle, so row 2 gives 2 × 23 + 11 = 57.
    QPoint pointInRow(int row) const { return QPoint(40, row * rowHeight + rowHeight / 2); }
    // 40 pixels past the last row; with 4 rows that is y = 132, still inside the 300-pixel-high
    // viewport.
    QPoint pointBelowRows() const { return QPoint(40, model.rowCount() * rowHeight + 40); }

    std::set<int> selectedRows() const
    {
        std::set<int> rows;
        for (const QModelIndex &index : table.selectionModel()->selectedRows())
            rows.insert(index.row());
        return rows;
    }

    // Selects whole rows without moving the current index.
    void selectRows(const std::set<int> &rows)
    {
        table.clearSelection();
        for (int row : rows)
            table.selectionModel()->select(model.index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // A mouse event as the window system delivers it, at `timestamp` ms.
    void sendMouse(QEvent::Type type, Qt::MouseButton button, const QPoint &position, quint64 timestamp)
    {
        // The buttons field is the state after the event: press and double-click carry the button,
        // while release and move carry none.
        const Qt::MouseButtons held =
            (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove) ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, position, table.viewport()->mapToGlobal(position), button, held, Qt::NoModifier);
        // The explicit timestamp is what double-click detection compares, so each case controls
        // the gap between its presses.
        event.setTimestamp(timestamp);
        QApplication::sendEvent(table.viewport(), &event);
    }

    void moveTo(const QPoint &position)
    {
        QMouseEvent event(QEvent::MouseMove, position, table.viewport()->mapToGlobal(position), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &event);
    }

    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(table.viewport(), &event);
    }

    // A right click as X11 and Wayland deliver it: the press, then the
    // context menu request, then the release.
    void rightClick(const QPoint &position, quint64 timestamp)
    {
        sendMouse(QEvent::MouseButtonPress, Qt::RightButton, position, timestamp);
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, table.viewport()->mapToGlobal(position));
        QApplication::sendEvent(table.viewport(), &event);
        // The release follows 5 ms after the press, after the menu request.
        sendMouse(QEvent::MouseButtonRelease, Qt::RightButton, position, timestamp + 5);
    }

    QStandardItemModel model;
    TestTable table;
};

TEST_F(KeyTableFixture, SpaceRunsItsHandlerInsteadOfTheTablesOwnHandling)
{
    build(4);
    for (const bool withHandler : {false, true}) {
        SCOPED_TRACE(withHandler ? "with a handler" : "without a handler");
        table.clearSelection();
        // The current row is set with NoUpdate, so nothing is selected before Space is pressed.
        table.selectionModel()->setCurrentIndex(model.index(2, 0), QItemSelectionModel::NoUpdate);
        int calls = 0;
        // A null handler returns Space to the table's default behaviour.
        table.setSpaceHandler(withHandler ? std::function<void()>([&calls] { ++calls; }) : nullptr);
        QTest::keyClick(&table, Qt::Key_Space);
        EXPECT_EQ(calls, withHandler ? 1 : 0);
        // A plain table selects the current row on space.
        EXPECT_EQ(selectedRows(), withHandler ? std::set<int>{} : std::set<int>{2});
    }
    // Other keys keep their table meaning with a handler set.
    int calls = 0;
    table.setSpaceHandler([&calls] { ++calls; });
    table.selectionModel()->setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(table.currentIndex().row(), 2);
}

// Return and Enter go to their handler; the keys the table handles itself
// (the arrows) move the selection while the table says a key is being
// handled, so that its owner can tell them from the pointer.
TEST_F(KeyTableFixture, ReturnRunsItsHandlerAndKeyMovesAreToldApart)
{
    build(4);
    int returns = 0;
    std::vector<bool> changesDuringKeys;
    // Each selection change records whether the table was handling a key press at that moment.
    QObject::connect(table.selectionModel(), &QItemSelectionModel::selectionChanged,
                     [&] { changesDuringKeys.push_back(table.isHandlingKeyPress()); });
    table.selectionModel()->setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The setup selection above is not a key move, so its record is dropped.
    changesDuringKeys.clear();
    table.setReturnHandler([&returns] { ++returns; });

    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(selectedRows(), std::set<int>{1});
    QTest::keyClick(&table, Qt::Key_PageDown);
    EXPECT_EQ(selectedRows(), std::set<int>{3});
    // Exactly two changes happened, one for each key, and both were flagged as key handling.
    EXPECT_EQ(changesDuringKeys, (std::vector<bool>{true, true}));
    // The flag is cleared once the key press has been handled.
    EXPECT_FALSE(table.isHandlingKeyPress());

    // Return, keypad Enter and Shift+Return go to the handler; Return with Control or Alt does
    // not.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int returns;
    } keys[] = {
        {Qt::Key_Return, Qt::NoModifier, 1},
        {Qt::Key_Enter, Qt::KeypadModifier, 1},
        {Qt::Key_Return, Qt::ShiftModifier, 1},
        {Qt::Key_Return, Qt::ControlModifier, 0},
        {Qt::Key_Return, Qt::AltModifier, 0},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(QKeySequence(int(k.key) | int(k.modifiers)).toString().toStdString());
        returns = 0;
        QTest::keyClick(&table, k.key, k.modifiers);
        EXPECT_EQ(returns, k.returns);
    }

    // A click changes the selection with no key being handled.
    changesDuringKeys.clear();
    // A left click on row 2: the selection changes with the key flag off.
    sendMouse(QEvent::MouseButtonPress, Qt::LeftButton, pointInRow(2), 1000);
    sendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, pointInRow(2), 1010);
    EXPECT_EQ(selectedRows(), std::set<int>{2});
    EXPECT_EQ(changesDuringKeys, std::vector<bool>{false});
}

TEST_F(KeyTableFixture, RightClickSelectsOnlyASelectableUnselectedRowAndOnlyForAMenu)
{
    build(4, /*unselectable=*/{3});
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    const struct {
        const char *name;
        bool provider;
        bool belowRows;
        int row;
        std::set<int> selectedAfter;
    } cases[] = {
        {"an unselected row", true, false, 2, {2}},
        {"a selected row keeps the multiple selection", true, false, 1, {0, 1}},
        {"a row that cannot be selected", true, false, 3, {0, 1}},
        {"empty space below the rows", true, true, -1, {0, 1}},
        {"no menu provider", false, false, 2, {0, 1}},
    };
    // Each case's right click is 5000 ms after the previous one, so no two clicks fall close
    // together.
    quint64 time = 1000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with rows 0 and 1 selected.
        selectRows({0, 1});
        int menuRequests = 0;
        table.setContextMenuProvider(c.provider ? std::function<QMenu *()>([&] {
            ++menuRequests;
            return &menu;
        })
                                                : nullptr);
        // The click lands either on the case's row or on the empty space below the rows.
        rightClick(c.belowRows ? pointBelowRows() : pointInRow(c.row), time);
        time += 5000;
        EXPECT_EQ(selectedRows(), c.selectedAfter);
        EXPECT_EQ(menuRequests, c.provider ? 1 : 0);
        // The menu is shown only when a provider gave one; it is hidden again before the next
        // case.
        EXPECT_EQ(menu.isVisible(), c.provider);
        menu.hide();
    }
}

// Two moves inside row 0 are heard once, and two moves below the rows give one -1. Each of the two
// leaves gives -1, even though the row was already -1 before the second leave.
TEST_F(KeyTableFixture, HoverHandlerHearsEachRowChangeOnceAndLeavingAlways)
{
    build(4);
    // Showing the window may already have reported the row under the pointer.
    leave();
    EXPECT_EQ(table.lastHoveredRow(), -1);
    std::vector<int64_t> heard;
    table.setRowHoverHandler([&heard](int64_t row) { heard.push_back(row); });
    moveTo(pointInRow(0));
    moveTo(pointInRow(0) + QPoint(30, 2));
    moveTo(pointInRow(1));
    moveTo(pointBelowRows());
    moveTo(pointBelowRows() + QPoint(0, 10));
    moveTo(pointInRow(2));
    EXPECT_EQ(table.lastHoveredRow(), 2);
    leave();
    EXPECT_EQ(table.lastHoveredRow(), -1);
    leave();
    EXPECT_EQ(heard, (std::vector<int64_t>{0, 1, -1, 2, -1, -1}));
}

// While another window is active, pointer moves over the table reach no handler.
TEST_F(KeyTableFixture, HoverIsNotFollowedWhileAnotherWindowIsActive)
{
    build(4);
    std::vector<int64_t> heard;
    table.setRowHoverHandler([&heard](int64_t row) { heard.push_back(row); });
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    moveTo(pointInRow(1));
    EXPECT_TRUE(heard.empty());
    table.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    moveTo(pointInRow(1));
    EXPECT_EQ(heard, (std::vector<int64_t>{1}));
}

TEST_F(KeyTableFixture, ClickHandlerHearsSingleClicksOnRowsOnly)
{
    build(4);
    // The slow case is timed from the platform's double-click interval, exceeding it by 50 ms.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    struct Press {
        QEvent::Type type;
        // A value of -1 means below the rows, mapped to pointBelowRows.
        int row; // -1: below the rows
        int atMs;
    };
    const struct {
        const char *name;
        std::vector<Press> events;
        std::vector<int64_t> clicks;
    } cases[] = {
        {"a single click", {{QEvent::MouseButtonPress, 1, 0}, {QEvent::MouseButtonRelease, 1, 10}}, {1}},
        {"a double click as the window system sends it",
         {{QEvent::MouseButtonPress, 1, 0},
          {QEvent::MouseButtonRelease, 1, 10},
          {QEvent::MouseButtonPress, 1, 100},
          {QEvent::MouseButtonDblClick, 1, 100},
          {QEvent::MouseButtonRelease, 1, 110}},
         {1}},
        {"two clicks slower than a double click",
         {{QEvent::MouseButtonPress, 1, 0},
          {QEvent::MouseButtonRelease, 1, 10},
          {QEvent::MouseButtonPress, 1, interval + 50},
          {QEvent::MouseButtonRelease, 1, interval + 60}},
         {1, 1}},
        {"clicks on two rows", {{QEvent::MouseButtonPress, 0, 0}, {QEvent::MouseButtonRelease, 0, 10},
                                {QEvent::MouseButtonPress, 2, 100}, {QEvent::MouseButtonRelease, 2, 110}},
         {0, 2}},
        {"a click below the last row", {{QEvent::MouseButtonPress, -1, 0}, {QEvent::MouseButtonRelease, -1, 10}}, {}},
    };
    // Each case starts 100000 ms after the previous one, so no press joins a click from an earlier
    // case.
    quint64 base = 100000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> clicks;
        table.setRowClickHandler([&clicks](int64_t row) { clicks.push_back(row); });
        for (const Press &press : c.events)
            sendMouse(press.type, Qt::LeftButton, press.row < 0 ? pointBelowRows() : pointInRow(press.row),
                      base + press.atMs);
        EXPECT_EQ(clicks, c.clicks);
        base += 100000;
    }
}

// The drag-ended handler fires exactly once for a cancelled drag, and the cancelled move removes
// no rows.
TEST_F(KeyTableFixture, EndOfADragIsReportedOnce)
{
    build(4);
    table.setDragEnabled(true);
    table.setDragDropMode(QAbstractItemView::DragOnly);
    // Move is the default action, so the unchanged row count shows that a cancelled move removes
    // nothing.
    table.setDefaultDropAction(Qt::MoveAction);
    selectRows({1});
    int ended = 0;
    table.setDragEndedHandler([&ended] { ++ended; });
    // Cancel the drag from inside its loop.
    QTimer::singleShot(50, &table, [this] { QTest::keyClick(&table, Qt::Key_Escape); });
    // Queued so that startDrag, which blocks until the drag ends, runs from the event loop that
    // spinUntil drives.
    QMetaObject::invokeMethod(&table, [this] { table.startDrag(Qt::CopyAction | Qt::MoveAction); },
                              Qt::QueuedConnection);
    // Waits up to 10 seconds for the handler, processing events meanwhile.
    ASSERT_TRUE(qvtest::spinUntil([&ended] { return ended > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(model.rowCount(), 4);
}

// Tab takes the focus from the table to the next control at once, wherever
// the current cell is, and leaves the selection as it was; Shift+Tab comes
// back. A table that walked its cells would keep the focus for three
// presses a row.
TEST(KeyTableTabTest, TabLeavesTheTableForTheNextControlAndKeepsTheSelection)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *table = new QVKeyTableView;
    auto *button = new QPushButton(QStringLiteral("Close"));
    // StrongFocus lets Tab land on the button whatever the platform's default focus policy for
    // buttons is.
    button->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(table);
    layout->addWidget(button);
    QStandardItemModel model(4, 3);
    table->setModel(&model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Repeated with the current cell in each column of row 1; Tab must leave the table from any of
    // them.
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        table->setFocus();
        table->setCurrentIndex(model.index(1, column));
        ASSERT_TRUE(table->hasFocus());
        const QModelIndexList selectedBefore = table->selectionModel()->selectedRows();
        QTest::keyClick(table, Qt::Key_Tab);
        EXPECT_TRUE(button->hasFocus());
        EXPECT_EQ(table->selectionModel()->selectedRows(), selectedBefore);
        // The current cell stays where it was, so Tab neither moved nor selected anything in the
        // table.
        EXPECT_EQ(table->currentIndex(), model.index(1, column));
        // Shift+Tab from the button gives the focus back to the table.
        QTest::keyClick(button, Qt::Key_Backtab);
        EXPECT_TRUE(table->hasFocus());
    }
}

} // namespace
