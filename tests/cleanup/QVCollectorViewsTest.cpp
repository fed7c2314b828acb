// The Delete Queue's views on their own: what a drag carries, the drop
// targets' answers and drag states, and what the badge, the panel and the
// table draw and report.

#include "cleanup/QVCollectorDropView.h"
#include "cleanup/QVCollectorIconView.h"
#include "cleanup/QVCollectorPanelView.h"
#include "cleanup/QVCollectorRemoveButton.h"
#include "cleanup/QVCollectorTableView.h"
#include "cleanup/QVCollectorTextFieldCell.h"
#include "cleanup/QVCollectorURLsFromPasteboard.h"
#include "platform/QVPath.h"
#include "support/QVTestSupport.h"
#include "widgets/QVBrowserListModel.h"

#include <QApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QUrl fileURL(const std::string &path)
{
    return QUrl::fromEncoded("file://" + QVToByteArray(path).toPercentEncoding("/"));
}

// Writes a QByteArray list with QDataStream, the form the cases below put under the scan-node MIME
// type; each entry is a path's bytes.
QByteArray scanNodePayload(const QList<QByteArray> &paths)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << paths;
    return bytes;
}

// Writes one QByteArray, not a list, for the case where a lone path must be read as a list of one.
QByteArray singlePathPayload(const QByteArray &path)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << path;
    return bytes;
}

TEST(QVCollectorURLsFromPasteboard, MergesBothFormatsScanNodeItemsFirst)
{
    const std::string odd = "/d/caf\xE9 \n.txt"; // not UTF-8, with a line feed
    // A qint64 followed by a QString reads as neither a list of paths nor a single path, so this
    // payload stands for scan-node data that cannot be read.
    QByteArray notAList;
    {
        QDataStream stream(&notAList, QIODevice::WriteOnly);
        stream << qint64(42) << QString("x");
    }
    // Each case gives the scan-node bytes (absent means the format is not set at all), the file
    // URLs, and the paths expected in order.
    const struct {
        const char *what;
        std::optional<QByteArray> scanNodes;
        QList<QUrl> urls;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing", std::nullopt, {}, {}},
        {"file URLs alone, in order", std::nullopt, {fileURL("/d/b"), fileURL("/d/a")}, {"/d/b", "/d/a"}},
        {"the same file in both formats comes once, from the scan-node list",
         scanNodePayload({"/d/a", "/d/b"}), {fileURL("/d/b/"), fileURL("/d/c")}, {"/d/a", "/d/b", "/d/c"}},
        {"a repeated file URL comes once", std::nullopt, {fileURL("/d/a"), fileURL("/d//a")}, {"/d/a"}},
        {"a path repeated in the scan-node list comes each time", scanNodePayload({"/d/a", "/d/a"}), {},
         {"/d/a", "/d/a"}},
        {"empty scan-node entries are skipped", scanNodePayload({"", "/d/a", ""}), {}, {"/d/a"}},
        {"a single path stands for a list of one", singlePathPayload("/d/one"), {fileURL("/d/two")},
         {"/d/one", "/d/two"}},
        {"an unreadable scan-node payload is ignored, the file URLs still count", notAList, {fileURL("/d/a")},
         {"/d/a"}},
        {"URLs that are not local are skipped", std::nullopt, {QUrl("https://example.com/x"), fileURL("/d/a")},
         {"/d/a"}},
        {"names that are not UTF-8 keep their bytes in both formats", scanNodePayload({QVToByteArray(odd)}),
         {fileURL(odd), fileURL(odd + "2")}, {odd, odd + "2"}},
    };
    // Each case gets a fresh QMimeData, and a format is set only when the case has one, so
    // "nothing" carries no formats at all, not empty ones.
    for (const auto &c : cases) {
        QMimeData data;
        if (c.scanNodes)
            data.setData(QVBrowserListModel::scanNodeMimeType, *c.scanNodes);
        if (!c.urls.isEmpty())
            data.setUrls(c.urls);
        // Scan-node entries come first, then URLs whose paths are not already there. In the third
        // case {"/d/a", "/d/b"} plus "/d/b/" and "/d/c" gives /d/a, /d/b, /d/c: the trailing slash
        // is dropped, so "/d/b/" matches.
        EXPECT_EQ(QVCollectorURLsFromPasteboard(&data), c.expected) << c.what;
    }
    // A null mime data gives an empty list rather than failing.
    EXPECT_TRUE(QVCollectorURLsFromPasteboard(nullptr).empty());
}

// Drops a drag carrying `data` on `target` (entering first, as a drag
// does) and gives whether the drop was taken.
bool dropOn(QWidget *target, QMimeData &data)
{
    // The centre lies inside every target, whatever size it was given.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Qt delivers no drop to a widget that refused the enter, so the drop is not sent.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST(QVCollectorDropTargets, AnswerWhetherTheQueueTookAnyDroppedItem)
{
    QVCollectorDropView bar;
    QVCollectorIconView badge;
    QVCollectorPanelView panel;
    bar.resize(400, 64);
    badge.resize(52, 52);
    panel.resize(300, 120);
    // Names go with the targets so SCOPED_TRACE can say which one failed.
    const std::vector<std::pair<const char *, QWidget *>> targets = {{"bar", &bar}, {"badge", &badge},
                                                                     {"panel", &panel}};
    // `heard` keeps every path list the handler received. The handler answers true only when at
    // least one path is in `accepted`, which models a queue that took at least one item.
    std::vector<std::vector<std::string>> heard;
    std::set<std::string> accepted;
    QVCollectorDropHandler handler = [&](const std::vector<std::string> &paths) {
        heard.push_back(paths);
        return std::any_of(paths.begin(), paths.end(), [&](const std::string &p) { return accepted.count(p) > 0; });
    };
    // All three targets share one handler, so each must pass every path list to it in the same
    // way.
    bar.setDropHandler(handler);
    badge.setDropHandler(handler);
    panel.setDropHandler(handler);

    for (const auto &[name, target] : targets) {
        SCOPED_TRACE(name);
        // Cleared for each target, so the empty check below concerns only the current target.
        heard.clear();
        QMimeData unreadable;
        // A single byte cannot be read as a path list, and no URLs are present, so there is
        // nothing to hand over.
        unreadable.setData(QVBrowserListModel::scanNodeMimeType, QByteArray("\x01", 1));
        EXPECT_FALSE(dropOn(target, unreadable));
        EXPECT_TRUE(heard.empty()) << "nothing readable: the handler is not asked";

        QMimeData files;
        files.setUrls({fileURL("/d/a"), fileURL("/d/b")});
        // With `accepted` empty the handler returns false, and the drop must be refused even
        // though it was delivered.
        accepted.clear();
        EXPECT_FALSE(dropOn(target, files)) << "every item refused";
        // Only /d/b is taken. The handler still gets both paths, in URL order, and one taken item
        // is enough for the drop to count.
        accepted = {"/d/b"};
        EXPECT_TRUE(dropOn(target, files)) << "one item taken";
        EXPECT_EQ(heard.back(), (std::vector<std::string>{"/d/a", "/d/b"}));

        QMimeData text;
        text.setText(QStringLiteral("/d/a"));
        // A path given as plain text is not read as an item.
        EXPECT_FALSE(dropOn(target, text)) << "plain text is no item";
    }
    // An empty handler stands for no handler at all: even a readable drop is refused.
    bar.setDropHandler({});
    QMimeData files;
    files.setUrls({fileURL("/d/b")});
    EXPECT_FALSE(dropOn(&bar, files)) << "no handler, no drop";
}

TEST(QVCollectorDropView, TintsOnlyOnAChangeAndTellsItsHandler)
{
    QVCollectorDropView bar;
    std::vector<bool> told;
    bar.setDragStateHandler([&told](bool active) { told.push_back(active); });
    // QColor::rgb() always reports an opaque alpha, so these comparisons check only the colour
    // channels.
    EXPECT_EQ(bar.tintColor().rgb(), QVCollectorDropView::idleTint().rgb());

    // Setting the state the bar already has must neither call the handler nor start a fade.
    bar.setDragActive(false);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(bar.isTintAnimating()) << "an unchanged state starts no fade";

    // Availability alone starts a fade towards the lighter tint but tells the handler nothing.
    bar.setDragAvailable(true);
    EXPECT_TRUE(told.empty()) << "availability is the owner's word, not a drag over the bar";
    EXPECT_TRUE(bar.isTintAnimating());
    bar.setDragActive(true);
    EXPECT_EQ(told, std::vector<bool>{true});
    // The target tint changes at once, while the tint actually drawn reaches it through the fade
    // awaited below.
    EXPECT_EQ(bar.targetTint(), QVCollectorDropView::activeTint());
    // spinUntil runs the event loop until the fade ends, failing after five seconds.
    ASSERT_TRUE(qvtest::spinUntil([&] { return !bar.isTintAnimating(); }, std::chrono::seconds(5)));
    EXPECT_EQ(bar.tintColor().rgb(), QVCollectorDropView::activeTint().rgb());

    // The drop ends the drag over the bar; while the list's drag is still
    // said to be under way, the lighter tint stays.
    QMimeData files;
    files.setUrls({fileURL("/d/a")});
    // The enter must be accepted before the drop, just as a real drag sends them.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &drop);
    // The drop ends the active state, so the handler hears false. Availability is still set, so
    // the fade settles on the available tint, not the idle one.
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !bar.isTintAnimating(); }, std::chrono::seconds(5)));
    EXPECT_EQ(bar.tintColor().rgb(), QVCollectorDropView::availableTint().rgb());
}

TEST(QVCollectorIconView, GlowsWhileADragIsAvailableAndStrongerOverIt)
{
    QVCollectorIconView badge;
    // The radii seen here are 0 when idle, 9 when a drag is available and 14 when the badge is the
    // drop target.
    EXPECT_EQ(badge.glowRadius(), 0);
    EXPECT_FALSE(badge.isPulsing());

    badge.setDragAvailable(true);
    EXPECT_EQ(badge.glowRadius(), 9);
    EXPECT_TRUE(badge.isPulsing());
    // A pulse already running goes on, not started again.
    const qreal pulseStart = badge.glowOpacity();
    // Waiting for the opacity to move more than 0.1 proves the pulse is running. Only then can the
    // repeated call below show that it was not restarted.
    ASSERT_TRUE(qvtest::spinUntil([&] { return std::abs(badge.glowOpacity() - pulseStart) > 0.1; },
                                  std::chrono::seconds(10)));
    const qreal midPulse = badge.glowOpacity();
    badge.setDragAvailable(true);
    EXPECT_EQ(badge.glowOpacity(), midPulse);
    // The pulse is expected to stay within these bounds at any moment.
    EXPECT_GE(midPulse, 0.28);
    EXPECT_LE(midPulse, 0.82);

    badge.setDropTarget(true);
    EXPECT_EQ(badge.glowRadius(), 14);
    EXPECT_FALSE(badge.isPulsing());
    // As the drop target the badge stops pulsing and holds a fixed opacity.
    EXPECT_DOUBLE_EQ(badge.glowOpacity(), 0.95);

    badge.setDropTarget(false);
    EXPECT_TRUE(badge.isPulsing()) << "still available: the pulse comes back";
    badge.setDragAvailable(false);
    EXPECT_EQ(badge.glowRadius(), 0);
    EXPECT_FALSE(badge.isPulsing());
}

// Rendering into a transparent image without DrawWindowBackground leaves alpha 0 wherever the
// widget painted nothing, which the pixel checks rely on.
QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(QVCollectorIconView, DrawsTheAmountOrRingsAndAChevronOnlyWhenAClickOpensThePanel)
{
    QVCollectorIconView badge;
    badge.resize(52, 52);
    // The centre of a 52 by 52 badge.
    const QPoint centre(26, 26);
    // Rings alone leave the middle empty.
    EXPECT_EQ(qAlpha(render(badge).pixel(centre)), 0);
    EXPECT_GT(qAlpha(render(badge).pixel(26 + 12, 26)), 0) << "the innermost ring";

    bool clicked = false;
    // Setting a click handler alone makes the chevron appear.
    badge.setClickHandler([&clicked] { clicked = true; });
    QImage closed = render(badge);
    EXPECT_GT(qAlpha(closed.pixel(centre)), 0) << "the chevron";
    badge.setCollectorExpanded(true);
    EXPECT_NE(render(badge), closed) << "the chevron turns over";

    // Once it has items and an empty amount, the badge draws a solid disc whose centre has this
    // exact colour, and no chevron even though a click handler is set.
    badge.setHasCollectedItems(true);
    badge.setAmountText(QString());
    const QImage disc = render(badge);
    EXPECT_EQ(disc.pixel(centre), QColor::fromRgbF(0.16f, 0.22f, 0.28f).rgb()) << "a plain disc, no chevron";
    badge.setAmountText(QStringLiteral("8.8"));
    EXPECT_NE(render(badge), disc);

    // QTest clicks at the widget's centre by default.
    QTest::mouseClick(&badge, Qt::LeftButton);
    EXPECT_TRUE(clicked);
}

TEST(QVCollectorPanelView, DrawsItsBodyAboveThePointerAndNoBodyWhenTooShort)
{
    QVCollectorPanelView panel;
    // At 60 high, the body covers y 20. Near the bottom, the pointer has pixels at x 3 only, and x
    // 100 stays transparent.
    panel.resize(200, 60);
    const QImage tall = render(panel);
    EXPECT_EQ(tall.pixel(100, 20), QVCollectorPanelView::fillColor().rgb()) << "the body";
    EXPECT_GT(qAlpha(tall.pixel(3, 57)), 0) << "the pointer below the body's left end";
    EXPECT_EQ(qAlpha(tall.pixel(100, 57)), 0) << "nothing else below the body";

    // At 9 pixels high there is no room for a body, so nothing is drawn even in the upper part.
    panel.resize(200, 9);
    const QImage flat = render(panel);
    EXPECT_EQ(qAlpha(flat.pixel(100, 2)), 0) << "no body in a panel of 9";
}

TEST(QVCollectorRemoveButton, HoverProgressStaysBetweenRestAndCross)
{
    QVCollectorRemoveButton button;
    button.resize(30, 24);
    const struct {
        double set;
        double stored;
    } cases[] = {{1.4, 1}, {-0.2, 0}, {0.5, 0.5}, {1, 1}, {0, 0}};
    for (const auto &c : cases) {
        button.setHoverProgress(c.set);
        EXPECT_DOUBLE_EQ(button.hoverProgress(), c.stored) << c.set;
    }
    // On a 30 by 24 button, rest draws a dot at the centre (15, 12). Full hover draws a cross
    // whose arm passes through (12, 9), three pixels up and left of the centre, where the dot
    // leaves the image transparent.
    button.setHoverProgress(0);
    const QImage dot = render(button);
    button.setHoverProgress(1);
    const QImage cross = render(button);
    EXPECT_GT(qAlpha(dot.pixel(15, 12)), 0) << "the dot";
    EXPECT_GT(qAlpha(cross.pixel(12, 9)), 0) << "the cross's arm";
    EXPECT_EQ(qAlpha(dot.pixel(12, 9)), 0);
}

// A painter left to find the direction in the text (as the panel's is)
// must not turn a name round: a Hebrew name keeps its extension at its end,
// as in a painter that lays out left to right.
TEST(QVCollectorTextFieldCell, DrawsANameInTheListsDirectionWhateverItsFirstLetter)
{
    QStandardItemModel model;
    // fromUtf8 turns the escaped bytes into the name's letters rather than Latin-1 characters.
    model.appendRow(new QStandardItem(QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt")));
    QVCollectorTextFieldCell cell;
    // The options a left-to-right list gives its cells.
    struct List : QTableView {
        using QTableView::initViewItemOption;
    } list;
    list.setLayoutDirection(Qt::LeftToRight);
    list.setModel(&model);
    // Paints the cell for row 0 into a 240 by 24 image, with only the painter's direction varied.
    // The rect and alignment are set after the list's defaults so every call paints the same area.
    const auto draw = [&](Qt::LayoutDirection painterDirection) {
        QImage image(240, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setLayoutDirection(painterDirection);
        QStyleOptionViewItem option;
        list.initViewItemOption(&option);
        option.rect = image.rect();
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        cell.paint(&painter, option, model.index(0, 0));
        painter.end();
        return image;
    };
    const QImage leftToRight = draw(Qt::LeftToRight);
    // Without this check, two images that were both left empty would compare equal and the checks
    // below would pass for nothing.
    QImage blank(leftToRight.size(), leftToRight.format());
    blank.fill(Qt::transparent);
    ASSERT_NE(leftToRight, blank) << "the cell drew nothing";
    // Auto and right-to-left painters must produce the same pixels as a left-to-right one.
    EXPECT_EQ(draw(Qt::LayoutDirectionAuto), leftToRight);
    EXPECT_EQ(draw(Qt::RightToLeft), leftToRight);
}

// Thirty rows in two columns. Column 0 has no text but carries the remove control's name in
// AccessibleTextRole; column 1 holds the item's text.
class CollectorTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int row = 0; row < 30; ++row)
            model.appendRow({new QStandardItem(), new QStandardItem(QStringLiteral("item %1").arg(row))});
        for (int row = 0; row < 30; ++row)
            model.setData(model.index(row, 0), QStringLiteral("Remove item %1 from collection").arg(row),
                          Qt::AccessibleTextRole);
        table.setModel(&model);
        // Tall enough for five rows at 24 pixels each, which the checks below rely on.
        table.resize(300, 24 * 5);
        table.show();
        table.activateWindow();
        // The active window makes the key and mouse events sent below act as they would on a
        // window in use.
        QApplication::setActiveWindow(&table);
    }

    // Declared before the table, so it is destroyed after the table that uses it.
    QStandardItemModel model;
    QVCollectorTableView table;
};

TEST_F(CollectorTableTest, DeleteKeysRemoveWithAHandlerAndAreLeftAloneWithout)
{
    int removals = 0;
    for (int key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&table, &press);
        // With no handler the keys go to the table's own handling, which leaves them unaccepted.
        EXPECT_FALSE(press.isAccepted()) << "no handler: the table's own handling, which takes no such key";
    }
    table.setRemoveHandler([&removals] { ++removals; });
    for (int key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&table, &press);
        // With a handler each key is taken and calls it once, giving two removals.
        EXPECT_TRUE(press.isAccepted());
    }
    EXPECT_EQ(removals, 2);
}

// Only the rows in view have a remove control, each named for its item;
// the pointer over a control still hovers its row.
TEST_F(CollectorTableTest, RemoveControlsFollowTheRowsInViewAndKeepTheHover)
{
    // One control per row in view, tagged with its row and named from column 0's accessible text.
    QList<QVCollectorRemoveButton *> shown = table.visibleRemoveButtons();
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.front()->tag(), 0);
    EXPECT_EQ(shown.front()->accessibleName(), QStringLiteral("Remove item 0 from collection"));

    // Once row 20 is at the top, row 0 is out of view and has no control.
    table.scrollTo(model.index(20, 0), QAbstractItemView::PositionAtTop);
    shown = table.visibleRemoveButtons();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.front()->tag(), 20);
    EXPECT_EQ(shown.front()->accessibleName(), QStringLiteral("Remove item 20 from collection"));
    EXPECT_EQ(table.removeButtonForRow(0), nullptr);

    std::vector<int64_t> hovered;
    table.setRowHoverHandler([&hovered](int64_t row) { hovered.push_back(row); });
    QVCollectorRemoveButton *button = table.removeButtonForRow(22);
    ASSERT_NE(button, nullptr);
    // The pointer over row 23's text reports row 23.
    QTest::mouseMove(table.viewport(), table.visualRect(model.index(23, 1)).center());
    ASSERT_FALSE(hovered.empty());
    EXPECT_EQ(hovered.back(), 23);
    hovered.clear();
    // The pointer moves onto row 22's control and then within it. The handler records 22 only
    // once, so the control passes the hover to its row and does not repeat it.
    QTest::mouseMove(button, button->rect().center());
    QTest::mouseMove(button, button->rect().center() + QPoint(2, 0));
    EXPECT_EQ(hovered, std::vector<int64_t>{22});

    QVCollectorRemoveButton *pressed = nullptr;
    // The signal carries the clicked control, so its tag says which row was pressed.
    QObject::connect(&table, &QVCollectorTableView::removeButtonClicked,
                     [&pressed](QVCollectorRemoveButton *b) { pressed = b; });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(pressed, button);
    EXPECT_EQ(pressed->tag(), 22);

    // Emptying the model leaves no controls shown.
    model.removeRows(0, 30);
    EXPECT_TRUE(table.visibleRemoveButtons().isEmpty());
}

// Tab into the queue's table gives it a current row but no selection, and
// the table draws no selection: the focus outline alone shows the keys'
// place, on the current row only and only while the table has the focus,
// and Delete then removes that row.
TEST(CollectorTableFocusTest, TabOutlinesTheCurrentRowThatDeleteRemoves)
{
    QStandardItemModel model;
    for (int row = 0; row < 4; ++row)
        model.appendRow({new QStandardItem(), new QStandardItem(QStringLiteral("item %1").arg(row))});
    QWidget window;
    auto *before = new QPushButton(QStringLiteral("Before"), &window);
    auto *table = new QVCollectorTableView(&window);
    auto *after = new QPushButton(QStringLiteral("After"), &window);
    auto *layout = new QVBoxLayout(&window);
    // The casts let the initializer list hold three QWidget pointers of the same type.
    for (QWidget *widget : {static_cast<QWidget *>(before), static_cast<QWidget *>(table), static_cast<QWidget *>(after)})
        layout->addWidget(widget);
    table->setModel(&model);
    table->setMinimumHeight(24 * 5);
    window.resize(300, 220);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus starts on the button before the table, so Tab moves it into the table.
    before->setFocus(Qt::OtherFocusReason);

    // Blue well above red: the outline's accent, not the panel or the text.
    const auto accentAt = [table](int x, int y) {
        const QColor colour = table->viewport()->grab().toImage().pixelColor(x, y);
        return colour.blue() - colour.red() > 60;
    };
    // The viewport y of a row's vertical middle.
    const auto rowMiddle = [table](int row) { return table->rowViewportPosition(row) + table->rowHeight(row) / 2; };
    const int outlineX = 1;
    // Two pixels in from the right edge, to check that the outline spans the size column too.
    const int rightOutlineX = table->viewport()->width() - 2;

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(table->hasFocus());
    ASSERT_EQ(table->currentIndex().row(), 0);
    ASSERT_FALSE(table->selectionModel()->hasSelection());
    EXPECT_TRUE(accentAt(outlineX, rowMiddle(0))) << "the focused current row is outlined on its left";
    EXPECT_TRUE(accentAt(rightOutlineX, rowMiddle(0))) << "and on its right, across the size column";
    EXPECT_FALSE(accentAt(outlineX, rowMiddle(1))) << "another row is not outlined";

    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_FALSE(accentAt(outlineX, rowMiddle(0))) << "the outline left the row the keys left";
    EXPECT_TRUE(accentAt(outlineX, rowMiddle(1)));
    // Twenty pixels in and five above the middle lies inside the row. Having no accent there shows
    // the current row is outlined, not filled.
    EXPECT_FALSE(accentAt(outlineX + 20, rowMiddle(1) - 5)) << "the selection itself is not filled";

    QTest::keyClick(table, Qt::Key_Tab);
    ASSERT_TRUE(after->hasFocus());
    EXPECT_FALSE(accentAt(outlineX, rowMiddle(1))) << "no outline without the keyboard focus";

    // Back to a fresh focus with nothing selected: Delete takes the
    // outlined row.
    table->selectionModel()->clearSelection();
    // Backtab from the button after the table brings focus back into the table with the selection
    // still empty.
    QTest::keyClick(after, Qt::Key_Backtab);
    ASSERT_TRUE(table->hasFocus());
    ASSERT_FALSE(table->selectionModel()->hasSelection());
    QList<int> removed;
    // The handler reads the selection at the moment it is called, so the expected list shows
    // Delete put the outlined current row into the selection before calling it.
    table->setRemoveHandler([&] {
        for (const QModelIndex &index : table->selectionModel()->selectedRows())
            removed.append(index.row());
    });
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(removed, QList<int>{table->currentIndex().row()});
    // The outline stays on the current row after the removal.
    EXPECT_TRUE(accentAt(outlineX, rowMiddle(table->currentIndex().row())));
}

} // namespace
