// The window's content and the sheets on it.

#include "app/QVSettingsPanel.h"
#include "QVShellFixture.h"

#include "platform/gui/QVSheet.h"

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
