// The small controls of the overview's rows: the gauge, the row, the drop
// view, the capacity text and the application tile.

#include "appearance/QVColors.h"
#include "overview/QVFavoriteButton.h"
#include "overview/QVFolderRowState.h"
#include "overview/QVFormatVolumeCapacity.h"
#include "overview/QVHoverProgressIndicator.h"
#include "overview/QVOverviewRowList.h"
#include "overview/QVOverviewRowView.h"
#include "overview/QVScanDropView.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVLauncherProgress.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

QImage renderGauge(double min, double max, double value, int height = 12, bool stripes = false)
{
    QVHoverProgressIndicator gauge;
    gauge.resize(100, height);
    gauge.setMinValue(min);
    gauge.setMaxValue(max);
    gauge.setDoubleValue(value);
    gauge.setFillColor(QColor(255, 0, 0));
    if (stripes)
        gauge.startStripeAnimation();
    // Renders the gauge into an image filled with opaque black first, so any pixel the gauge
    // leaves untouched reads back as exactly black and the fill and track checks have a known
    // background.
    QImage image(100, height, QImage::Format_ARGB32);
    image.fill(Qt::black);
    gauge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Loose thresholds around the pure red fill set in renderGauge, so antialiased edges and stripe
// shading over the fill still count as fill.
bool isFill(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// Red equal to blue keeps out tinted pixels at the fill's edge, so only a neutral grey counts as
// track.
bool isTrack(QRgb pixel)
{
    // The track's dark grey over the black test background.
    return !isFill(pixel) && qRed(pixel) > 5 && qRed(pixel) < 40 && qRed(pixel) == qBlue(pixel);
}

} // namespace

TEST(OverviewGauge, DrawsTheFilledShareOfItsRangeOnAFiveHighBar)
{
    struct Case {
        const char *what;
        double min, max, value;
        int height;
        int filledUpTo; // x below which the bar is filled (-1: nothing filled)
    };
    // Worked case: a range of 0 to 100 with value 25 fills up to x 25, so x 12 and x 22 must be
    // fill and x 28 track. A value of 500 is clamped to the full width. A range whose maximum is
    // not above its minimum shows only the track.
    const Case cases[] = {
        {"a quarter", 0, 100, 25, 12, 25},
        {"the whole bar above the maximum", 0, 100, 500, 12, 99},
        {"nothing below the minimum", 10, 100, 0, 12, -1},
        {"only the track for an empty range", 50, 50, 50, 12, -1},
        {"only the track for a reversed range", 100, 0, 50, 12, -1},
        {"the full height when lower than the bar", 0, 1, 0.5, 3, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = renderGauge(c.min, c.max, c.value, c.height);
        // The bar is centred vertically, so the widget's middle row always lies inside it.
        const int middle = c.height / 2;
        // Skipped when nothing is filled (-1). One sample mid-fill and one 3 px inside the edge
        // leave room for an antialiased boundary.
        if (c.filledUpTo > 0) {
            EXPECT_TRUE(isFill(image.pixel(c.filledUpTo / 2, middle)));
            EXPECT_TRUE(isFill(image.pixel(c.filledUpTo - 3, middle)));
        }
        // A full bar (99) has no track left to sample. std::max turns -1 into 0, so an empty bar
        // is sampled at x 3.
        if (c.filledUpTo < 97) {
            EXPECT_TRUE(isTrack(image.pixel(std::max(c.filledUpTo, 0) + 3, middle)));
        }
        if (c.height > 5) {
            // Outside the 5-point bar the gauge draws nothing.
            EXPECT_EQ(image.pixel(50, 0), qRgb(0, 0, 0));
            EXPECT_EQ(image.pixel(50, c.height - 1), qRgb(0, 0, 0));
        } else {
            // A 3-high widget is lower than the 5-high bar, so the bar covers the whole height and
            // even the top row is drawn.
            EXPECT_NE(image.pixel(25, 0), qRgb(0, 0, 0));
        }
    }
    // Worked: (12 - 5) / 2 = 3.5, so the bar spans the full width and is centred vertically.
    EXPECT_EQ(QVHoverProgressIndicator::barRect(QRectF(0, 0, 100, 12)), QRectF(0, 3.5, 100, 5));
}

TEST(OverviewGauge, StripesRunOnOneTimerAndTheirPhaseWrapsAtTwelve)
{
    QVHoverProgressIndicator gauge;
    // Starting a second time must reuse the running timer; the next line checks that there is
    // still only one child timer.
    gauge.startStripeAnimation();
    gauge.startStripeAnimation();
    EXPECT_EQ(gauge.findChildren<QTimer *>().size(), 1);
    EXPECT_TRUE(gauge.showsAnimatedStripes());
    // Fourteen manual ticks reach 11.9, so each tick adds 0.85. The fifteenth gives 12.75, and
    // wrapping at 12 leaves 0.75.
    for (int tick = 0; tick < 14; ++tick)
        gauge.advanceStripePhase();
    EXPECT_NEAR(gauge.stripePhase(), 11.9, 1e-9);
    // Just under 12 the phase wraps: the stripes jump by half their spacing.
    gauge.advanceStripePhase();
    EXPECT_NEAR(gauge.stripePhase(), 0.75, 1e-9);
    // Stopping turns the timer off and resets the phase to 0. Restarting keeps the phase at 0
    // until the timer's first tick.
    gauge.stopStripeAnimation();
    EXPECT_FALSE(gauge.isStripeTimerRunning());
    EXPECT_FALSE(gauge.showsAnimatedStripes());
    EXPECT_EQ(gauge.stripePhase(), 0);
    gauge.startStripeAnimation();
    EXPECT_EQ(gauge.stripePhase(), 0);
    // The real timer moves the stripes on.
    EXPECT_TRUE(qvtest::spinUntil([&] { return gauge.stripePhase() > 0; }, std::chrono::seconds(5)));
}

TEST(OverviewGauge, StripesShowOnlyOverTheFilledPart)
{
    // The same half-filled gauge rendered with and without stripes, so the fill ends at x 50.
    const QImage plain = renderGauge(0, 100, 50);
    const QImage striped = renderGauge(0, 100, 50, 12, true);
    int changedInFill = 0;
    // Samples row 6, the middle of the bar, and stops 2 px short of the fill edge. More than 5
    // changed pixels show that stripes are drawn over the fill.
    for (int x = 0; x < 48; ++x)
        changedInFill += plain.pixel(x, 6) != striped.pixel(x, 6);
    EXPECT_GT(changedInFill, 5);
    // From x 53 on, 3 px past the edge, both images must match pixel for pixel, so stripes never
    // reach the track.
    for (int x = 53; x < 100; ++x)
        EXPECT_EQ(plain.pixel(x, 6), striped.pixel(x, 6)) << x;
}

// The star is flat: no bevel shows the keyboard focus, so it draws a blue
// ring of its own while it has the focus, and none without.
TEST(OverviewStar, ShowsTheKeyboardFocusByABlueRing)
{
    // setFocus only moves the focus in a shown, active window, so the test first waits for the
    // window to become active.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *star = new QVFavoriteButton;
    star->setFlat(true);
    star->setText(QStringLiteral("\u2606"));
    // The fixed 18×24 size keeps the number of sampled edge pixels known.
    star->setFixedSize(18, 24);
    auto *other = new QPushButton(QStringLiteral("Scan"));
    layout->addWidget(star);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const QColor blue = QVSystemBlueColor();
    // Counts pixels within 40 of the system blue in every channel, on the two outermost columns at
    // each side, skipping 4 rows at the top and bottom.
    const auto blueEdgePixels = [&] {
        const QImage image = star->grab().toImage();
        int count = 0;
        for (int y = 4; y < image.height() - 4; ++y) {
            for (int x : {0, 1, image.width() - 2, image.width() - 1}) {
                const QColor pixel = image.pixelColor(x, y);
                count += std::abs(pixel.red() - blue.red()) < 40 && std::abs(pixel.green() - blue.green()) < 40 &&
                         std::abs(pixel.blue() - blue.blue()) < 40;
            }
        }
        return count;
    };
    other->setFocus();
    ASSERT_FALSE(star->hasFocus());
    EXPECT_EQ(blueEdgePixels(), 0);
    star->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(star->hasFocus());
    // Worked: 24 - 8 = 16 rows times 4 columns gives 64 samples. At least 32 of them must be blue,
    // so the ring covers both sides over the sampled height.
    EXPECT_GE(blueEdgePixels(), 2 * (24 - 8));
}

// The row list's scroll view takes no Tab stop of its own, where nothing
// would show the focus: Tab goes from the control before it straight to
// the rows' buttons, each brought into view, and the page and arrow keys
// pressed on a row's button still scroll the list.
TEST(OverviewRowList, TabWalksTheRowsButtonsAndTheirKeysStillScroll)
{
    QVOverviewRowList list;
    QWidget window;
    auto *before = new QPushButton(QStringLiteral("Before"), &window);
    // makeScrollView parents the scroll view to the window, so the layout below can place it
    // between the two buttons.
    QScrollArea *scrollView = list.makeScrollView(&window);
    auto *after = new QPushButton(QStringLiteral("After"), &window);
    auto *layout = new QVBoxLayout(&window);
    for (QWidget *widget : {static_cast<QWidget *>(before), static_cast<QWidget *>(scrollView), static_cast<QWidget *>(after)})
        layout->addWidget(widget);
    // Twelve rows in a window 260 high cannot all fit. The assert after the window is shown checks
    // that the list really scrolls.
    for (int row = 0; row < 12; ++row) {
        QVFolderRowState::Facts facts;
        facts.path = "/folder " + std::to_string(row);
        list.addFolderRow(QVFolderRowState::make(facts));
    }
    window.resize(420, 260);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_GT(scrollView->verticalScrollBar()->maximum(), 0) << "the rows must not all fit";
    before->setFocus(Qt::OtherFocusReason);

    // Once round the window's whole chain (rows made after the buttons
    // around the list come after them).
    std::vector<QWidget *> rowStops;
    QWidget *focus = before;
    // The cap of 200 presses turns a Tab chain that never returns to Before into the failed assert
    // below instead of a hang.
    for (int presses = 0; presses < 200; ++presses) {
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        if (focus == before)
            break;
        EXPECT_NE(focus, scrollView) << "a Tab stop on the scroll view itself";
        // Focus stops outside the list, such as After, are passed over without checks.
        if (!scrollView->widget()->isAncestorOf(focus))
            continue;
        // Maps the focused button's top-left into viewport coordinates. Its whole rectangle must
        // lie inside the viewport, so Tab has scrolled it into view.
        const QRect shown(focus->mapTo(scrollView->viewport(), QPoint()), focus->size());
        EXPECT_TRUE(scrollView->viewport()->rect().contains(shown)) << "a focused button out of view";
        rowStops.push_back(focus);
    }
    ASSERT_EQ(focus, before) << "Tab never came round";
    // Every row must have held the focus at least once during the round.
    for (const auto &row : list.folderRows())
        EXPECT_TRUE(std::any_of(rowStops.begin(), rowStops.end(), [&](QWidget *stop) { return row->isAncestorOf(stop); }))
            << "a row Tab does not reach";
    ASSERT_FALSE(rowStops.empty());

    QScrollBar *bar = scrollView->verticalScrollBar();
    // Starts from the top, so that the effect of PageDown and PageUp can be measured against 0.
    bar->setValue(0);
    QWidget *first = rowStops.front();
    first->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(first, Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0) << "PageDown on a row's button scrolls the list";
    QTest::keyClick(first, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0) << "and PageUp back";
    // The arrows walk the rows' buttons, and the list follows.
    focus = first;
    // Ten Down presses from the first row's button. Each one must leave the focus inside the
    // list's content widget.
    for (int press = 0; press < 10; ++press) {
        QTest::keyClick(focus, Qt::Key_Down);
        focus = QApplication::focusWidget();
        ASSERT_TRUE(scrollView->widget()->isAncestorOf(focus)) << "the arrow left the list";
    }
    EXPECT_GT(bar->value(), 0) << "walking down the rows scrolls the list";
    // After the walk, the focused button must still be fully visible in the viewport.
    const QRect shown(focus->mapTo(scrollView->viewport(), QPoint()), focus->size());
    EXPECT_TRUE(scrollView->viewport()->rect().contains(shown));
}

// Fixture: a row with a click-through label and a Scan button as its primary button. It counts
// button presses and beeps.
class OverviewRow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replaces the system beep with a counter. TearDown installs an empty handler so that the
        // lambda, which captures this, is not called once the fixture is gone.
        QVSetBeepHandler([this] { ++beeps; });
        auto *layout = new QHBoxLayout(&row);
        label = new QLabel(QStringLiteral("Name"));
        QVOverviewRowView::passClicksToRow(label);
        button = new QPushButton(QStringLiteral("Scan"));
        layout->addWidget(label);
        layout->addWidget(button);
        row.setPrimaryButton(button);
        // Uses the row view's own height constant, so the layout matches a real overview row.
        row.resize(400, QVOverviewRowView::rowHeight);
        row.show();
        QObject::connect(button, &QPushButton::clicked, [this] { ++presses; });
    }
    void TearDown() override { QVSetBeepHandler({}); }

    QVOverviewRowView row;
    QLabel *label = nullptr;
    QPushButton *button = nullptr;
    int presses = 0;
    int beeps = 0;
};

TEST_F(OverviewRow, AClickOnALabelPressesTheMainButtonOrBeepsWhenItIsDisabled)
{
    // The label lets the click through to the row.
    EXPECT_EQ(row.childAt(label->geometry().center()), nullptr);
    // Because childAt found no child under the label, this click at the label's centre reaches the
    // row itself.
    QTest::mouseClick(&row, Qt::LeftButton, {}, label->geometry().center());
    EXPECT_EQ(presses, 1);
    button->setEnabled(false);
    // With the primary button disabled, the same click presses nothing and beeps once.
    QTest::mouseClick(&row, Qt::LeftButton, {}, label->geometry().center());
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(beeps, 1);
}

TEST_F(OverviewRow, WhileScanningOnlyTheButtonItselfActs)
{
    // While the row is scanning, a click on the label neither presses the button nor beeps; only a
    // direct click on the button counts.
    row.setScanning(true);
    QTest::mouseClick(&row, Qt::LeftButton, {}, label->geometry().center());
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(beeps, 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST_F(OverviewRow, IsAButtonForAssistiveToolsWhosePressIsTheMainButtons)
{
    row.setAccessibleName(QStringLiteral("Name, Scan"));
    // The row must expose an accessible interface with the Button role and the name set above.
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Name, Scan"));
    QAccessibleActionInterface *actions = access->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The press action goes through to the primary button's clicked signal, which the presses
    // counter records.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
}

namespace {

// Returns a new QMimeData owned by the caller. The tests hold it in unique_ptr because the drag
// events only borrow it.
QMimeData *mimeWith(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace

TEST(OverviewDropView, HidesItsContentDuringAUsableDragAndRestoresItExactly)
{
    qvtest::TempTree tree;
    const std::string folder = tree.makeDir("drop me");
    QVScanDropView view;
    view.resize(400, 300);
    auto *shown = new QLabel(QStringLiteral("shown"), &view);
    auto *hidden = new QLabel(QStringLiteral("hidden"), &view);
    auto *removed = new QLabel(QStringLiteral("removed"), &view);
    hidden->hide();
    view.show();
    std::vector<std::string> dropped;
    // Records every path that a drop hands to the view.
    view.scanDropHandler = [&](const std::string &url) { dropped.push_back(url); };

    // The file system answers off the main thread; the screen changes only
    // once it said "folder".
    auto answered = [&view] { return view.dragAnswer() != QVDroppedFolderCheck::Answer::Pending; };
    // A one-byte file is refused. The enter event does not get CopyAction, and once the check has
    // answered the drag is not active and the content stays visible.
    std::unique_ptr<QMimeData> file(mimeWith({QUrl::fromLocalFile(QString::fromStdString(tree.makeFile("f", 1)))}));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, file.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &refused);
    EXPECT_NE(refused.dropAction(), Qt::CopyAction);
    ASSERT_TRUE(qvtest::spinUntil(answered));
    EXPECT_FALSE(view.isScanDragActive());
    EXPECT_TRUE(shown->isVisible());
    // Ends the refused drag before the folder drag starts.
    QDragLeaveEvent left;
    QApplication::sendEvent(&view, &left);

    std::unique_ptr<QMimeData> data(mimeWith({QUrl::fromLocalFile(QString::fromStdString(folder))}));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // For the folder, the content is hidden only after the asynchronous check has answered.
    QApplication::sendEvent(&view, &enter);
    ASSERT_TRUE(qvtest::spinUntil(answered));
    EXPECT_TRUE(view.isScanDragActive());
    EXPECT_TRUE(shown->isHidden());
    // During an accepted drag, every move is accepted with CopyAction.
    QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    // Detaching this label mid-drag checks that restoring the view touches only children it still
    // has.
    removed->setParent(nullptr);

    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // The drop hands the folder path to scanDropHandler exactly once and ends the drag. The shown
    // label becomes visible again, while the label that was hidden before the drag stays hidden.
    QApplication::sendEvent(&view, &drop);
    EXPECT_EQ(dropped, std::vector<std::string>{folder});
    EXPECT_FALSE(view.isScanDragActive());
    EXPECT_FALSE(shown->isHidden());
    EXPECT_TRUE(hidden->isHidden());
    // A child taken away during the drag is left alone.
    EXPECT_TRUE(removed->isHidden());
    // removed no longer has a parent, so it must be deleted by hand.
    delete removed;
}

TEST(OverviewCapacityText, UsesTheUnitOfTheDisksTotal)
{
    // A fixed en_US locale pins the thousands separator and the decimal point. The C locale is set
    // back at the end, so later tests are not affected.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        uint64_t bytes, total;
        const char *expected;
    };
    // The unit follows the total, not the value. A total under 10^9 gives MB, so 512000000 reads
    // 512.0 MB. A total of 10^9 gives GB, so the same bytes read 0.5 GB. 999999999 rounds to
    // 1,000.0 MB and still stays in MB. A zero total falls back to MB.
    const Case cases[] = {
        {512000000, 999999999, "512.0 MB"},
        {512000000, 1000000000, "0.5 GB"},
        {1234560000000, 2000000000000, "1,234.6 GB"},
        {0, 0, "0.0 MB"},
        {999999999, 999999999, "1,000.0 MB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QVFormatVolumeCapacity(c.bytes, c.total), QString::fromLatin1(c.expected)) << c.bytes;
    QLocale::setDefault(QLocale::c());
}

TEST(OverviewTile, ShowsTheRoundedPercentageOrActivityOnADarkPlate)
{
    struct Case {
        double progress;
        const char *text;
    };
    // Rounds to the nearest whole percent and clamps the result. 0.005 becomes 0.5, which rounds
    // to 1%. 0.0049 gives 0%, 0.995 gives 100%, -1 gives 0% and 4 gives 100%.
    const Case cases[] = {{0.37, "37%"}, {0.005, "1%"}, {0.995, "100%"}, {-1, "0%"}, {4, "100%"}, {0.0049, "0%"}};
    for (const Case &c : cases)
        EXPECT_EQ(QVLauncherProgress::percentText(c.progress), QString::fromLatin1(c.text)) << c.progress;

    QImage icon(128, 128, QImage::Format_ARGB32);
    icon.fill(QColor(255, 255, 0));
    const QImage tile = QVLauncherProgress::render(icon, 0.5);
    EXPECT_EQ(tile.size(), QSize(128, 128));
    // The icon shows in the 5.5 % margin, the plate covers the rest.
    EXPECT_EQ(QColor(tile.pixel(2, 64)), QColor(255, 255, 0));
    const QColor plate(tile.pixel(20, 64));
    EXPECT_LT(plate.red(), 20);
    // White text in the middle: some bright pixels on the centre line.
    int bright = 0;
    for (int x = 10; x < 118; ++x)
        bright += QColor(tile.pixel(x, 64)).lightness() > 200;
    EXPECT_GT(bright, 3);
    // Activity without a fraction must draw differently from 50 %. 0.995 and 0.99 must differ
    // because they round to 100% and 99%.
    EXPECT_NE(QVLauncherProgress::render(icon, std::nullopt), tile);
    EXPECT_NE(QVLauncherProgress::render(icon, 0.995), QVLauncherProgress::render(icon, 0.99));
}

namespace {

// Records the launcher-entry signals on the private session bus.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    // One Update signal as received: the application URI and its property map.
    struct Update {
        QString uri;
        QVariantMap properties;
    };
    std::vector<Update> updates;

public slots:
    // Bound through the SLOT string below, so its argument types must stay exactly (QString,
    // QVariantMap).
    void onUpdate(const QString &uri, const QVariantMap &properties) { updates.push_back({uri, properties}); }
};

} // namespace

TEST(OverviewTile, TellsLaunchersTheProgressOnTheSessionBus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QV_SKIP_WITHOUT_FACILITY() << "no private session bus (dbus-daemon is missing)";
    LauncherListener listener;
    // An empty service name matches any sender on the bus, so the tile's own signals are caught.
    ASSERT_TRUE(bus.connect(QString(), QString::fromLatin1(QVLauncherProgress::launcherEntryPath),
                            QString::fromLatin1(QVLauncherProgress::launcherEntryInterface), QStringLiteral("Update"), &listener,
                            SLOT(onUpdate(QString, QVariantMap))));
    // A round trip makes sure the bus knows of the listener before anything is sent.
    bus.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tamberlow.Quorvane"));
    // arrived(n) waits up to ten seconds until at least n updates have been recorded.
    const auto arrived = [&](size_t count) {
        return qvtest::spinUntil([&] { return listener.updates.size() >= count; }, std::chrono::seconds(10));
    };
    {
        // The tile lives only in this scope, so it is destroyed before the marker is sent.
        QVLauncherProgress tile;
        // Activity without a percentage shows no progress bar.
        tile.showProgress(std::nullopt);
        EXPECT_TRUE(tile.isShown());
        // The tile becomes the window icon once drawn.
        ASSERT_TRUE(qvtest::spinUntil([&] { return !tile.tileImage().isNull(); }, std::chrono::seconds(10)));
        EXPECT_EQ(QGuiApplication::windowIcon().pixmap(128).toImage().size(), QSize(128, 128));
        // The first Update the listener sees is the one for 0.25; the check at the end shows that
        // the activity-only call sent none.
        tile.showProgress(0.25);
        ASSERT_TRUE(arrived(1));
        // The same whole percentage again: nothing new to say.
        tile.showProgress(0.251);
        tile.showProgress(0.5);
        ASSERT_TRUE(arrived(2));
        // Clearing drops the tile image and sends a third Update with progress-visible false.
        tile.clear();
        EXPECT_TRUE(tile.tileImage().isNull());
        ASSERT_TRUE(arrived(3));
    }
    // A signal of the test's own, sent on the same connection after the
    // tile went: once it has arrived, whatever the tile sent has too.
    QDBusMessage marker = QDBusMessage::createSignal(QString::fromLatin1(QVLauncherProgress::launcherEntryPath),
                                                     QString::fromLatin1(QVLauncherProgress::launcherEntryInterface),
                                                     QStringLiteral("Update"));
    // The marker carries the same (QString, QVariantMap) signature as Update, so the same slot
    // records it.
    marker << QStringLiteral("marker") << QVariantMap();
    ASSERT_TRUE(bus.send(marker));
    const auto markerArrived = [&] {
        return !listener.updates.empty() && listener.updates.back().uri == QStringLiteral("marker");
    };
    ASSERT_TRUE(qvtest::spinUntil(markerArrived, std::chrono::seconds(10)));
    // After the marker is removed, exactly three updates remain. So neither the call without a
    // percentage nor the call with 0.251 sent a signal here.
    listener.updates.pop_back();
    ASSERT_EQ(listener.updates.size(), 3u);
    EXPECT_EQ(listener.updates[0].uri, QStringLiteral("application://com.tamberlow.Quorvane.desktop"));
    EXPECT_EQ(listener.updates[0].properties.value(QStringLiteral("progress")).toDouble(), 0.25);
    EXPECT_TRUE(listener.updates[0].properties.value(QStringLiteral("progress-visible")).toBool());
    EXPECT_EQ(listener.updates[1].properties.value(QStringLiteral("progress")).toDouble(), 0.5);
    EXPECT_FALSE(listener.updates[2].properties.value(QStringLiteral("progress-visible")).toBool());
}

#include "QVOverviewControlsTest.moc"
