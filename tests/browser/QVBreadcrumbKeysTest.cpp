// The breadcrumbs from the keyboard: Return, Enter and Space each open the
// focused breadcrumb, "Disks and Folders" included; a held key opens it
// once, and Return with a modifier does nothing.

#include "browser/QVScanBrowserViewController.h"

#include "QVBrowserTestTree.h"
#include "platform/gui/QVReduceMotion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace browser_test;

// Finds the first button in the breadcrumb bar with this accessible name, or returns null. The
// test looks a crumb up again after each navigation instead of keeping a pointer to it.
QAbstractButton *breadcrumbNamed(QVScanBrowserViewController &browser, const QString &name)
{
    for (QAbstractButton *button : browser.breadcrumbBar()->findChildren<QAbstractButton *>())
        if (button->accessibleName() == name)
            return button;
    return nullptr;
}

TEST(QVBreadcrumbKeys, ReturnEnterAndSpaceOpenTheFocusedBreadcrumb)
{
    // The reduce-motion override is set for this test and cleared at its end.
    QVSetReduceMotionOverride(true);
    const QVScanNodePtr root = tree("/data/root", {dir("a", {dir("b", {file("f", 10)}), file("g", 5)})});
    const QVScanNodePtr a = childNamed(root, "a");
    const QVScanNodePtr b = childNamed(a, "b");
    QMainWindow window;
    auto browser = std::make_unique<QVScanBrowserViewController>(root);
    int overviews = 0;
    // Counts the times the "Disks and Folders" crumb asks for the overview.
    browser->setShowOverviewHandler([&] { ++overviews; });
    window.setCentralWidget(browser->view());
    window.resize(1100, 760);
    window.show();
    window.activateWindow();
    // Key clicks reach the focused crumb only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const struct {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, true},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Space", Qt::Key_Space, Qt::NoModifier, true},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from b. Opening crumb "a" moves to a; a key that does nothing leaves
        // the browser on b.
        browser->navigateToNode(b, true);
        QAbstractButton *crumb = breadcrumbNamed(*browser, QStringLiteral("a"));
        ASSERT_TRUE(crumb);
        crumb->setFocus(Qt::TabFocusReason);
        QTest::keyClick(crumb, c.key, c.modifiers);
        EXPECT_EQ(browser->currentNode(), c.opens ? a : b);

        QAbstractButton *overview = breadcrumbNamed(*browser, QStringLiteral("Disks and Folders"));
        ASSERT_TRUE(overview);
        overview->setFocus(Qt::TabFocusReason);
        const int before = overviews;
        QTest::keyClick(overview, c.key, c.modifiers);
        EXPECT_EQ(overviews, before + (c.opens ? 1 : 0));
    }

    // A held Return opens the breadcrumb once.
    browser->navigateToNode(b, true);
    QAbstractButton *crumb = breadcrumbNamed(*browser, QStringLiteral("root"));
    ASSERT_TRUE(crumb);
    crumb->setFocus(Qt::TabFocusReason);
    // A press with no release is enough to open the crumb.
    QTest::keyPress(crumb, Qt::Key_Return);
    EXPECT_EQ(browser->currentNode(), root);
    browser->navigateToNode(b, true);
    crumb = breadcrumbNamed(*browser, QStringLiteral("root"));
    ASSERT_TRUE(crumb);
    // The last argument marks this press as an auto-repeat. A repeat alone must not navigate, so
    // the browser stays on b.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(crumb, &repeat);
    EXPECT_EQ(browser->currentNode(), b);

    // The browser is destroyed before the motion override is cleared and before the window goes.
    browser.reset();
    QVSetReduceMotionOverride(std::nullopt);
}

} // namespace
