#pragma once
// The menu bar of the main window: the eight menus, their key equivalents,
// and where each command goes. Commands of the application itself go to the
// application delegate; the browser's commands (navigation, the delete
// queue, the current folder) are forwarded to the browser now shown and do
// nothing while the overview is shown; window commands act on the main
// window. Edit commands go to the widget with the keyboard focus. Menu
// titles carry mnemonics (Alt+F opens File), and the desktop's own keys
// (F1, F11, Alt+arrows) are second shortcuts of their items.

#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;
class QString;
class QVAppDelegate;
class QVScanBrowserViewController;

class QVMainMenu : public QObject {
    Q_OBJECT
public:
    // Builds the menus at once. The menu bar is handed to the main window,
    // which then owns it.
    explicit QVMainMenu(QVAppDelegate &delegate, QObject *parent = nullptr);
    ~QVMainMenu() override;

    QMenuBar *menuBar() const;

private:
    using DelegateCommand = void (QVAppDelegate::*)(QObject *);
    using BrowserCommand = void (QVScanBrowserViewController::*)(QObject *);

    QMenu *buildApplicationMenu();
    QMenu *buildFileMenu();
    QMenu *buildEditMenu();
    QMenu *buildViewMenu();
    QMenu *buildActionMenu();
    QMenu *buildGoMenu();
    QMenu *buildWindowMenu();
    QMenu *buildHelpMenu();
    // A top-level menu; `title` marks its mnemonic with "&".
    QMenu *addMenu(const QString &title);
    // `key` is the command's shortcut; `desktopKey` the desktop's own key
    // for the same command (Alt+Left for Back, F1 for Help), a second one.
    QAction *addItem(QMenu *menu, const QString &title, const QKeySequence &key,
                     const QKeySequence &desktopKey = QKeySequence());
    QAction *addDelegateItem(QMenu *menu, const QString &title, const QKeySequence &key, DelegateCommand command,
                             const QKeySequence &desktopKey = QKeySequence());
    QAction *addBrowserItem(QMenu *menu, const QString &title, const QKeySequence &key, BrowserCommand command,
                            const QKeySequence &desktopKey = QKeySequence());
    // Sends the command with its sender to the browser shown, if any.
    void forwardToBrowser(BrowserCommand command, QObject *sender);

    void updateEditMenu();
    void updateFullScreenItem();
    void minimizeWindow();
    void zoomWindow();
    void toggleFullScreen();

    QVAppDelegate &delegate_;
    QPointer<QMenuBar> menuBar_;
    // The window owns the menus and may delete them (when it closes) while
    // focus changes still arrive.
    QPointer<QMenu> editMenu_;
    QAction *fullScreenItem_ = nullptr;
};
