/*
 * Builds the menu bar once, in the constructor, and wires each item to its target at trigger time.
 * Application commands go to the delegate as member-function calls, browser commands to whichever
 * browser controller the delegate has at that moment, Edit commands to the focus widget through
 * QVEditCommand, and window commands straight to the delegate's main window. Delegate and browser
 * commands receive the triggering QAction as their sender. The Edit items are re-enabled on every
 * focus change and whenever their menu opens; the full-screen title is refreshed each time the
 * View menu opens.
 */
#include "app/QVMainMenu.h"

#include "app/QVAppDelegate.h"
#include "app/QVEditCommand.h"
#include "browser/QVScanBrowserViewController.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

QVMainMenu::QVMainMenu(QVAppDelegate &delegate, QObject *parent)
    : QObject(parent), delegate_(delegate), menuBar_(new QMenuBar)
{
    for (QMenu *menu : {buildApplicationMenu(), buildFileMenu(), buildEditMenu(), buildViewMenu(), buildActionMenu(),
                        buildGoMenu(), buildWindowMenu(), buildHelpMenu()})
        menuBar_->addMenu(menu);
}

QVMainMenu::~QVMainMenu()
{
    // Once handed to the window, the window deletes the menu bar.
    if (menuBar_ && !menuBar_->parent())
        delete menuBar_;
}

QMenuBar *QVMainMenu::menuBar() const
{
    return menuBar_;
}

QMenu *QVMainMenu::addMenu(const QString &title)
{
    // Each menu is parented to the menu bar, so it is deleted with the bar.
    return new QMenu(title, menuBar_);
}

QAction *QVMainMenu::addItem(QMenu *menu, const QString &title, const QKeySequence &key, const QKeySequence &desktopKey)
{
    // With a desktop key the item answers to both, such as Back to Ctrl+[ and Alt+Left; the first
    // is the primary shortcut Qt displays.
    QAction *item = menu->addAction(title);
    if (desktopKey.isEmpty())
        item->setShortcut(key);
    else
        item->setShortcuts({key, desktopKey});
    return item;
}

QAction *QVMainMenu::addDelegateItem(QMenu *menu, const QString &title, const QKeySequence &key, DelegateCommand command,
                                     const QKeySequence &desktopKey)
{
    QAction *item = addItem(menu, title, key, desktopKey);
    // The member-function pointer is called on the delegate, with the item as sender.
    QVAppDelegate *delegate = &delegate_;
    connect(item, &QAction::triggered, this, [delegate, item, command] { (delegate->*command)(item); });
    return item;
}

QAction *QVMainMenu::addBrowserItem(QMenu *menu, const QString &title, const QKeySequence &key, BrowserCommand command,
                                    const QKeySequence &desktopKey)
{
    QAction *item = addItem(menu, title, key, desktopKey);
    // The browser is looked up at trigger time, so the item can be built before any browser
    // exists; with none, it does nothing.
    connect(item, &QAction::triggered, this, [this, item, command] { forwardToBrowser(command, item); });
    return item;
}

// MARK: Menus

QMenu *QVMainMenu::buildApplicationMenu()
{
    QMenu *menu = addMenu(QStringLiteral("&Quorvane"));
    addDelegateItem(menu, QStringLiteral("About Quorvane"), {}, &QVAppDelegate::showAbout);
    menu->addSeparator();
    addDelegateItem(menu, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), &QVAppDelegate::showSettings);
    menu->addSeparator();
    // Hiding an application has no Linux counterpart: the window is minimized.
    QAction *hide = addItem(menu, QStringLiteral("Hide Quorvane"), QKeySequence(Qt::CTRL | Qt::Key_H));
    // Hide shares minimizeWindow with the Window menu's Minimize.
    connect(hide, &QAction::triggered, this, &QVMainMenu::minimizeWindow);
    menu->addSeparator();
    addDelegateItem(menu, QStringLiteral("Quit Quorvane"), QKeySequence(Qt::CTRL | Qt::Key_Q), &QVAppDelegate::quit);
    return menu;
}

QMenu *QVMainMenu::buildFileMenu()
{
    QMenu *menu = addMenu(QStringLiteral("&File"));
    addDelegateItem(menu, QStringLiteral("Scan Folder…"), QKeySequence(Qt::CTRL | Qt::Key_O), &QVAppDelegate::scanFolder);
    return menu;
}

QMenu *QVMainMenu::buildEditMenu()
{
    editMenu_ = addMenu(QStringLiteral("&Edit"));
    // Each row gives the title, shortcut, command, and whether a separator precedes it; Cut starts
    // the second group.
    const struct {
        const char *title;
        QKeySequence key;
        QVEditCommand::Command command;
        bool separatorBefore;
    } items[] = {
        {"Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), QVEditCommand::Undo, false},
        {"Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QVEditCommand::Redo, false},
        {"Cut", QKeySequence(Qt::CTRL | Qt::Key_X), QVEditCommand::Cut, true},
        {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C), QVEditCommand::Copy, false},
        {"Paste", QKeySequence(Qt::CTRL | Qt::Key_V), QVEditCommand::Paste, false},
        {"Select All", QKeySequence(Qt::CTRL | Qt::Key_A), QVEditCommand::SelectAll, false},
    };
    for (const auto &item : items) {
        if (item.separatorBefore)
            editMenu_->addSeparator();
        QAction *action = addItem(editMenu_, QString::fromLatin1(item.title), item.key);
        // The command number travels in the action's data, which is how updateEditMenu maps each
        // action back to its command.
        action->setData(int(item.command));
        const QVEditCommand::Command command = item.command;
        // The focus widget is read at trigger time, not when the menu was built.
        connect(action, &QAction::triggered, this, [command] { QVEditCommand::perform(command, QApplication::focusWidget()); });
    }
    connect(editMenu_, &QMenu::aboutToShow, this, &QVMainMenu::updateEditMenu);
    // Refreshing on each focus change also keeps the shortcuts right, since Qt does not fire the
    // shortcut of a disabled action.
    connect(qApp, &QApplication::focusChanged, this, &QVMainMenu::updateEditMenu);
    // Sets the initial state before any focus change happens.
    updateEditMenu();
    return editMenu_;
}

// The Edit items are enabled when the widget with the keyboard focus can
// perform them now, as the responder chain would answer.
void QVMainMenu::updateEditMenu()
{
    if (!editMenu_)
        return;
    QWidget *focus = QApplication::focusWidget();
    for (QAction *action : editMenu_->actions()) {
        // Separators are skipped because their data is empty, which toInt turns into 0, the number
        // of Undo.
        if (!action->isSeparator())
            action->setEnabled(QVEditCommand::canPerform(QVEditCommand::Command(action->data().toInt()), focus));
    }
}

QMenu *QVMainMenu::buildViewMenu()
{
    QMenu *menu = addMenu(QStringLiteral("&View"));
    // Command-Control-F: Command becomes Ctrl, Control becomes Meta.
    fullScreenItem_ = addItem(menu, QStringLiteral("Enter Full Screen"), QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F),
                              QKeySequence(Qt::Key_F11));
    connect(fullScreenItem_, &QAction::triggered, this, &QVMainMenu::toggleFullScreen);
    // The title is refreshed only when the menu opens, so full screen entered by shortcut shows
    // the right title the next time the View menu is seen.
    connect(menu, &QMenu::aboutToShow, this, &QVMainMenu::updateFullScreenItem);
    return menu;
}

void QVMainMenu::updateFullScreenItem()
{
    const QMainWindow *window = delegate_.window();
    // Without a window the item reads Enter Full Screen.
    const bool full = window && window->isFullScreen();
    fullScreenItem_->setText(full ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen"));
}

void QVMainMenu::toggleFullScreen()
{
    QMainWindow *window = delegate_.window();
    if (!window)
        return;
    // Toggles between full screen and normal; without a window nothing happens.
    if (window->isFullScreen())
        window->showNormal();
    else
        window->showFullScreen();
}

QMenu *QVMainMenu::buildActionMenu()
{
    QMenu *menu = addMenu(QStringLiteral("&Action"));
    addDelegateItem(menu, QStringLiteral("Scan Folder…"), {}, &QVAppDelegate::scanFolder);
    menu->addSeparator();
    addBrowserItem(menu, QStringLiteral("Add Selected Item to Delete Queue"), {}, &QVScanBrowserViewController::collectSelectedItem);
    addBrowserItem(menu, QStringLiteral("Remove All Items from Delete Queue"), {}, &QVScanBrowserViewController::removeAllCollectedItems);
    menu->addSeparator();
    addBrowserItem(menu, QStringLiteral("Show Current Folder in File Manager"), {}, &QVScanBrowserViewController::showCurrentFolderInFinder);
    addBrowserItem(menu, QStringLiteral("Open Current Folder in Terminal"), {}, &QVScanBrowserViewController::openCurrentFolderInTerminal);
    return menu;
}

QMenu *QVMainMenu::buildGoMenu()
{
    QMenu *menu = addMenu(QStringLiteral("&Go"));
    addDelegateItem(menu, QStringLiteral("Back to Disks and Folders"), QKeySequence(Qt::CTRL | Qt::Key_1),
                    &QVAppDelegate::goToOverview);
    menu->addSeparator();
    addBrowserItem(menu, QStringLiteral("Back"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
                   &QVScanBrowserViewController::navigateBack, QKeySequence(Qt::ALT | Qt::Key_Left));
    addBrowserItem(menu, QStringLiteral("Forward"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
                   &QVScanBrowserViewController::navigateForward, QKeySequence(Qt::ALT | Qt::Key_Right));
    addBrowserItem(menu, QStringLiteral("Enclosing Folder"), QKeySequence(Qt::CTRL | Qt::Key_Up),
                   &QVScanBrowserViewController::navigateToParent, QKeySequence(Qt::ALT | Qt::Key_Up));
    return menu;
}

QMenu *QVMainMenu::buildWindowMenu()
{
    QMenu *menu = addMenu(QStringLiteral("&Window"));
    QAction *minimize = addItem(menu, QStringLiteral("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize, &QAction::triggered, this, &QVMainMenu::minimizeWindow);
    QAction *zoom = addItem(menu, QStringLiteral("Zoom"), {});
    connect(zoom, &QAction::triggered, this, &QVMainMenu::zoomWindow);
    return menu;
}

void QVMainMenu::minimizeWindow()
{
    if (QMainWindow *window = delegate_.window())
        window->showMinimized();
}

void QVMainMenu::zoomWindow()
{
    QMainWindow *window = delegate_.window();
    if (!window)
        return;
    // Zoom toggles between maximized and normal size.
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

QMenu *QVMainMenu::buildHelpMenu()
{
    QMenu *menu = addMenu(QStringLiteral("&Help"));
    addDelegateItem(menu, QStringLiteral("Quorvane Help"), QKeySequence(Qt::CTRL | Qt::Key_Question),
                    &QVAppDelegate::showHelp, QKeySequence(Qt::Key_F1));
    return menu;
}

// MARK: Browser commands

void QVMainMenu::forwardToBrowser(BrowserCommand command, QObject *sender)
{
    // With no browser the command is dropped; the sender passed on is the triggering action.
    if (QVScanBrowserViewController *browser = delegate_.browserController())
        (browser->*command)(sender);
}
