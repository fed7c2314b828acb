/*
 * Drives the main window of the shell fixture through its menu bar and checks the menu titles and
 * their order, the Alt mnemonics, each item's shortcuts, and which controller a command reaches.
 * Tests find actions with topMenu and menuItem, trigger them or press their keys, then read the
 * `calls` log, the `terminations` list, or the window's state. Browser commands are checked both
 * while the overview is the central widget and after showBrowserWithRoot. Items whose text or
 * enabled state changes are brought up to date by emitting the menu's aboutToShow before they are
 * read or triggered.
 */
#include "QVShellFixture.h"

#include "platform/gui/QVAlert.h"

#include <QClipboard>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qvtest {
namespace {

using MainMenuTest = ShellTest;

// Each title carries its mnemonic, the first letter (Alt+F opens File).
TEST_F(MainMenuTest, MenuBarHasTheEightMenusInOrder)
{
    // The menu bar's top-level actions carry the menu titles, ampersands included.
    QStringList titles;
    for (QAction *top : delegate->mainMenu()->actions())
        titles.append(top->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&Quorvane"), QStringLiteral("&File"), QStringLiteral("&Edit"),
                                   QStringLiteral("&View"), QStringLiteral("&Action"), QStringLiteral("&Go"),
                                   QStringLiteral("&Window"), QStringLiteral("&Help")}));
    // The window must show the delegate's own menu bar, not a second one.
    EXPECT_EQ(window()->menuBar(), delegate->mainMenu());
}

TEST_F(MainMenuTest, AltAndATitlesLetterOpensThatMenu)
{
    // Key clicks only reach the window's shortcut handling once it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    const struct {
        Qt::Key key;
        const char *menu;
    } cases[] = {
        {Qt::Key_F, "File"},
        {Qt::Key_G, "Go"},
        {Qt::Key_H, "Help"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        QMenu *menu = topMenu(QString::fromLatin1(c.menu));
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(window(), c.key, Qt::AltModifier);
        EXPECT_TRUE(spinUntil([&] { return menu->isVisible(); }, std::chrono::seconds(5)));
        // Each menu is closed, and the loop waits until no popup is left, so the next Alt press
        // goes to the window and not to a menu that is still open.
        menu->close();
        ASSERT_TRUE(spinUntil([&] { return !menu->isVisible() && QApplication::activePopupWidget() == nullptr; },
                              std::chrono::seconds(5)));
    }
}

TEST_F(MainMenuTest, ItemsCarryTheirKeyEquivalentsWithCtrlForCommand)
{
    const struct {
        const char *menu;
        const char *item;
        QKeySequence key;
        // Rows that leave this out get an empty sequence, which is dropped from the expected list
        // below.
        QKeySequence desktopKey = QKeySequence(); // the desktop's own, a second shortcut
    } cases[] = {
        {"Quorvane", "About Quorvane", QKeySequence()},
        {"Quorvane", "Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"Quorvane", "Hide Quorvane", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {"Quorvane", "Quit Quorvane", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"File", "Scan Folder…", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Edit", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Edit", "Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"Edit", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Edit", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Edit", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Edit", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"View", "Enter Full Screen", QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F), QKeySequence(Qt::Key_F11)},
        {"Action", "Scan Folder…", QKeySequence()},
        {"Action", "Add Selected Item to Delete Queue", QKeySequence()},
        {"Action", "Remove All Items from Delete Queue", QKeySequence()},
        {"Action", "Show Current Folder in File Manager", QKeySequence()},
        {"Action", "Open Current Folder in Terminal", QKeySequence()},
        {"Go", "Back to Disks and Folders", QKeySequence(Qt::CTRL | Qt::Key_1)},
        {"Go", "Back", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), QKeySequence(Qt::ALT | Qt::Key_Left)},
        {"Go", "Forward", QKeySequence(Qt::CTRL | Qt::Key_BracketRight), QKeySequence(Qt::ALT | Qt::Key_Right)},
        {"Go", "Enclosing Folder", QKeySequence(Qt::CTRL | Qt::Key_Up), QKeySequence(Qt::ALT | Qt::Key_Up)},
        {"Window", "Minimize", QKeySequence(Qt::CTRL | Qt::Key_M)},
        {"Window", "Zoom", QKeySequence()},
        {"Help", "Quorvane Help", QKeySequence(Qt::CTRL | Qt::Key_Question), QKeySequence(Qt::Key_F1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " > " + c.item);
        QAction *item = menuItem(QString::fromUtf8(c.menu), QString::fromUtf8(c.item));
        ASSERT_NE(item, nullptr);
        QList<QKeySequence> keys;
        // The expected list keeps the item's own key first and the desktop key second, and skips
        // empty ones. "Back" expects [Ctrl+[, Alt+Left]; "About Quorvane" expects an empty list.
        for (const QKeySequence &key : {c.key, c.desktopKey}) {
            if (!key.isEmpty())
                keys.append(key);
        }
        // The whole list is compared, so an extra shortcut, or the right ones in the wrong order,
        // fails too.
        EXPECT_EQ(item->shortcuts(), keys);
    }
    // Hiding the other applications and showing them all again are no
    // commands of a Linux desktop: the application menu has neither.
    EXPECT_EQ(menuItem(QStringLiteral("Quorvane"), QStringLiteral("Hide Others")), nullptr);
    EXPECT_EQ(menuItem(QStringLiteral("Quorvane"), QStringLiteral("Show All")), nullptr);
}

TEST_F(MainMenuTest, BrowserCommandsReachTheBrowserOnlyWhileOneIsShown)
{
    const struct {
        const char *menu;
        const char *item;
        const char *call;
    } cases[] = {
        {"Go", "Back", "browser.navigateBack"},
        {"Go", "Forward", "browser.navigateForward"},
        {"Go", "Enclosing Folder", "browser.navigateToParent"},
        {"Action", "Show Current Folder in File Manager", "browser.showCurrentFolderInFinder"},
        {"Action", "Open Current Folder in Terminal", "browser.openCurrentFolderInTerminal"},
        {"Action", "Add Selected Item to Delete Queue", "browser.collectSelectedItem"},
        {"Action", "Remove All Items from Delete Queue", "browser.removeAllCollectedItems"},
    };
    for (const auto &c : cases) {
        QAction *item = menuItem(QString::fromUtf8(c.menu), QString::fromUtf8(c.item));
        ASSERT_NE(item, nullptr) << c.item;
        // Each item stays enabled while no browser is shown; triggering it must simply have no
        // effect.
        EXPECT_TRUE(item->isEnabled()) << c.item;
        item->trigger();
    }
    EXPECT_TRUE(calls.empty()) << "the overview has no browser to forward to";
    EXPECT_EQ(window()->centralWidget(), delegate->overviewController()->view());

    delegate->showBrowserWithRoot(makeRoot("/data"));
    // The test reads lastSender from the browser controller the fixture supplies.
    auto *browser = static_cast<RecordingBrowser *>(delegate->browserController());
    for (const auto &c : cases) {
        QAction *item = menuItem(QString::fromUtf8(c.menu), QString::fromUtf8(c.item));
        // Clearing the log before each item means each trigger must log exactly its one call.
        calls.clear();
        item->trigger();
        EXPECT_EQ(calls, CallLog{c.call});
        EXPECT_EQ(browser->lastSender, item) << "the sender is passed on";
    }
}

TEST_F(MainMenuTest, ScanFolderAndBackToDisksReturnToTheOverview)
{
    delegate->showBrowserWithRoot(makeRoot("/data"));
    // Going back to the overview destroys the browser controller and makes no controller call.
    menuItem(QStringLiteral("Go"), QStringLiteral("Back to Disks and Folders"))->trigger();
    EXPECT_EQ(window()->centralWidget(), delegate->overviewController()->view());
    EXPECT_EQ(delegate->browserController(), nullptr);
    EXPECT_TRUE(calls.empty());

    // Each pass shows the browser again, because the previous pass left the overview showing.
    for (const char *menu : {"File", "Action"}) {
        // Scan Folder is expected to work the same from File and from Action.
        delegate->showBrowserWithRoot(makeRoot("/data"));
        calls.clear();
        menuItem(QString::fromLatin1(menu), QStringLiteral("Scan Folder…"))->trigger();
        EXPECT_EQ(window()->centralWidget(), delegate->overviewController()->view()) << menu;
        EXPECT_EQ(calls, CallLog{"overview.scanFolder"}) << menu;
    }
}

TEST_F(MainMenuTest, KeyEquivalentsTriggerTheirItems)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    delegate->showBrowserWithRoot(makeRoot("/data"));
    // The log is not cleared between key presses here, so the second check expects both calls in
    // order.
    QTest::keyClick(window(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(calls, CallLog{"browser.navigateBack"});
    QTest::keyClick(window(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(calls, (CallLog{"browser.navigateBack", "browser.navigateToParent"}));
    QTest::keyClick(window(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(window()->centralWidget(), delegate->overviewController()->view());
    // Ctrl+Comma opens settings, which the delegate then reports through settingsPanel.
    QTest::keyClick(window(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_NE(delegate->settingsPanel(), nullptr);
}

TEST_F(MainMenuTest, DesktopKeysTriggerTheirItemsToo)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    delegate->showBrowserWithRoot(makeRoot("/data"));
    const struct {
        Qt::Key key;
        const char *call;
    } browserKeys[] = {
        {Qt::Key_Left, "browser.navigateBack"},
        {Qt::Key_Right, "browser.navigateForward"},
        {Qt::Key_Up, "browser.navigateToParent"},
    };
    for (const auto &c : browserKeys) {
        calls.clear();
        // Alt with an arrow is the second shortcut of Back, Forward and Enclosing Folder.
        QTest::keyClick(window(), c.key, Qt::AltModifier);
        EXPECT_EQ(calls, CallLog{c.call});
    }

    // Pressing F11 twice must enter full screen and then leave it.
    QTest::keyClick(window(), Qt::Key_F11);
    EXPECT_TRUE(window()->isFullScreen());
    QTest::keyClick(window(), Qt::Key_F11);
    EXPECT_FALSE(window()->isFullScreen());

    QString shown;
    // The help alert is modal, so F1 does not return until it closes; this zero-time timer runs
    // inside the alert's event loop, records its text and clicks its first button to close it.
    QTimer::singleShot(0, [&] {
        if (auto *alert = qobject_cast<QVAlert *>(QApplication::activeModalWidget())) {
            shown = alert->messageText();
            alert->buttons().first()->click();
        }
    });
    QTest::keyClick(window(), Qt::Key_F1);
    EXPECT_EQ(shown, QStringLiteral("Quorvane Help"));
}

TEST_F(MainMenuTest, QuitAndHideEndOrMinimizeTheApplication)
{
    // On this desktop, Hide leaves the window minimized.
    menuItem(QStringLiteral("Quorvane"), QStringLiteral("Hide Quorvane"))->trigger();
    EXPECT_TRUE(window()->isMinimized());
    // The window is restored first, so the Minimize check proves Minimize did the minimizing.
    window()->showNormal();
    menuItem(QStringLiteral("Window"), QStringLiteral("Minimize"))->trigger();
    EXPECT_TRUE(window()->isMinimized());
    EXPECT_TRUE(terminations.empty());
    menuItem(QStringLiteral("Quorvane"), QStringLiteral("Quit Quorvane"))->trigger();
    // Quit records a single termination request with exit code 0.
    EXPECT_EQ(terminations, std::vector<int>{0});
}

TEST_F(MainMenuTest, FullScreenItemTogglesAndRenamesItself)
{
    QAction *item = menuItem(QStringLiteral("View"), QStringLiteral("Enter Full Screen"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(window()->isFullScreen());
    QMenu *viewMenu = topMenu(QStringLiteral("View"));
    ASSERT_NE(viewMenu, nullptr);
    // The item is only renamed when its menu is about to show, so the signal is emitted by hand
    // before the text is read.
    emit viewMenu->aboutToShow();
    EXPECT_EQ(item->text(), QStringLiteral("Exit Full Screen"));
    item->trigger();
    EXPECT_FALSE(window()->isFullScreen());
    emit viewMenu->aboutToShow();
    EXPECT_EQ(item->text(), QStringLiteral("Enter Full Screen"));
}

TEST_F(MainMenuTest, EditItemsFollowTheFocusedTextField)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    const QStringList editTitles{QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
                                 QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Select All")};
    QMenu *editMenu = topMenu(QStringLiteral("Edit"));
    ASSERT_NE(editMenu, nullptr);
    // Choosing an item opens its menu first, which brings the items up to date.
    auto choose = [&](const QString &title) {
        emit editMenu->aboutToShow();
        menuItem(QStringLiteral("Edit"), title)->trigger();
    };
    // Each check emits aboutToShow first, because enabled states are only refreshed then.
    auto enabledItems = [&] {
        emit editMenu->aboutToShow();
        QStringList enabled;
        for (const QString &title : editTitles) {
            if (menuItem(QStringLiteral("Edit"), title)->isEnabled())
                enabled.append(title);
        }
        return enabled;
    };
    EXPECT_TRUE(enabledItems().isEmpty()) << "nothing to edit without a focused text field";

    // The field goes into the overview view's layout so it is shown and can take focus; the test
    // deletes it at the end.
    auto *field = new QLineEdit(delegate->overviewController()->view());
    delegate->overviewController()->view()->layout()->addWidget(field);
    field->show();
    field->setFocus();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == field; }, std::chrono::seconds(5)));
    // An empty clipboard keeps Paste disabled in the next two checks.
    QApplication::clipboard()->clear();
    EXPECT_TRUE(enabledItems().isEmpty()) << "an empty field without clipboard text";

    QTest::keyClicks(field, QStringLiteral("node_modules"));
    field->selectAll();
    // Typing makes Undo possible and the selection enables Cut and Copy. Paste stays off because
    // the clipboard is empty, and Redo stays off because nothing has been undone.
    EXPECT_EQ(enabledItems(), (QStringList{QStringLiteral("Undo"), QStringLiteral("Cut"), QStringLiteral("Copy"),
                                           QStringLiteral("Select All")}));
    choose(QStringLiteral("Cut"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("node_modules"));
    // Each paste inserts the cut text at the cursor, so two pastes give the text twice.
    choose(QStringLiteral("Paste"));
    choose(QStringLiteral("Paste"));
    EXPECT_EQ(field->text(), QStringLiteral("node_modulesnode_modules"));
    // Undo takes back only the last paste.
    choose(QStringLiteral("Undo"));
    EXPECT_EQ(field->text(), QStringLiteral("node_modules"));
    EXPECT_TRUE(enabledItems().contains(QStringLiteral("Redo")));
    delete field;
}

} // namespace
} // namespace qvtest

namespace qvtest {
namespace {

// The window deletes its menu bar before its other children; a focused
// control among those moves the focus while the window goes away.
TEST_F(MainMenuTest, TheWindowGoesAwayWithAFocusedSheetOnIt)
{
    // The sheet is a dialog owned by the window, with a focused line edit on it.
    auto *sheet = new QDialog(window());
    auto *field = new QLineEdit(sheet);
    sheet->show();
    sheet->activateWindow();
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QPointer<QMainWindow> mainWindow(window());
    // Destroying the delegate takes the window with it; the test checks that this finishes without
    // trouble while the field has focus.
    delegate.reset();
    // A null QPointer shows the window was really deleted.
    EXPECT_TRUE(mainWindow.isNull());
}

} // namespace
} // namespace qvtest
