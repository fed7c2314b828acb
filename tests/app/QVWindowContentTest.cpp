// The window's content and the sheets on it.

#include "app/QVSettingsPanel.h"
#include "QVShellFixture.h"

#include "platform/gui/QVSheet.h"

#include <QPushButton>

using qvtest::ShellTest;
using qvtest::CallLog;

class WindowContentTest : public ShellTest {};

// A sheet belongs to the content it was begun from: while one is up, the
// window keeps its content (the switch beeps) instead of taking the sheet's
// controller away under it.
TEST_F(WindowContentTest, ContentDoesNotSwitchWhileASheetIsAttached)
{
    QVOverviewViewController *overview = delegate->overviewController();
    const QVScanNodePtr root = makeRoot("/srv/data");
    delegate->showSettings(nullptr);
    ASSERT_NE(QVAttachedSheet(window()), nullptr);

    delegate->showBrowserWithRoot(root);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(delegate->browserController(), nullptr);
    EXPECT_EQ(window()->centralWidget(), overview->view());
    // Showing the content already shown is no switch.
    delegate->showOverview();
    EXPECT_EQ(beeps, 1);

    QVAttachedSheet(window())->reject();
    ASSERT_EQ(QVAttachedSheet(window()), nullptr);
    delegate->showBrowserWithRoot(root);
    QPointer<QVScanBrowserViewController> browser = delegate->browserController();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(window()->centralWidget(), browser->view());

    delegate->showSettings(nullptr);
    ASSERT_NE(QVAttachedSheet(window()), nullptr);
    delegate->showOverview();
    delegate->scanFolder(nullptr);
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(window()->centralWidget(), browser->view());
    EXPECT_EQ(delegate->browserController(), browser.data());
    const size_t callsBefore = calls.size();
    browser->scanDroppedURLHandler()("/srv");
    EXPECT_EQ(window()->centralWidget(), browser->view());
    EXPECT_EQ(calls.size(), callsBefore) << "the dropped folder does not reach the overview";
}

// The overview's bar and the browser's footer show the same Tools pair: at
// the same size each of the two buttons is drawn alike on both screens
// (the bars behind them differ), and neither takes the focus on a click.
TEST_F(WindowContentTest, BothScreensShowTheSameToolsButtons)
{
    QVOverviewViewController *overview = delegate->overviewController();
    delegate->showBrowserWithRoot(makeRoot("/srv/data"));
    QPointer<QVScanBrowserViewController> browser = delegate->browserController();
    ASSERT_NE(browser, nullptr);
    const struct {
        const char *what;
        QPushButton *onOverview;
        QPushButton *onBrowser;
    } pairs[] = {
        {"Tools", overview->toolsButton(), browser->specialFeaturesButton()},
        {"Tools menu", overview->toolsMenuButton(), browser->specialFeaturesMenuButton()},
    };
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair.what);
        ASSERT_NE(pair.onOverview, nullptr);
        ASSERT_NE(pair.onBrowser, nullptr);
        EXPECT_EQ(pair.onOverview->accessibleName(), pair.onBrowser->accessibleName());
        EXPECT_EQ(pair.onOverview->focusPolicy(), pair.onBrowser->focusPolicy());
        const QSize size = pair.onOverview->size();
        pair.onBrowser->setFixedSize(size);
        // Inside the frame's outer edge, which blends with the bar behind.
        const QRect face = QRect(QPoint(), size).adjusted(2, 2, -2, -2);
        EXPECT_EQ(pair.onOverview->grab(face).toImage(), pair.onBrowser->grab(face).toImage());
    }
}
