/*
 * A QVAppDelegate is launched inside the test process, with its overview and browser controllers
 * swapped for subclasses that only record what the shell asks of them. Every recorded request goes
 * as a string into the fixture's `calls` log. The beep handler counts into `beeps`, and the
 * terminate handler collects exit codes in `terminations` instead of ending the process. SetUp
 * installs the beep handler before the delegate exists, then runs the two launch callbacks in
 * order. TearDown hides dialogs, destroys the delegate, clears the beep handler and finally
 * carries out deferred deletions.
 */
#pragma once
// A launched application shell inside the test process, with controllers
// that record what the shell asks of them and an observable beep.

#include "app/QVAppDelegate.h"
#include "browser/QVScanBrowserViewController.h"
#include "overview/QVOverviewViewController.h"
#include "settings/QVSettingsFile.h"
#include "platform/gui/QVBeep.h"
#include "support/QVTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvtest {

using CallLog = std::vector<std::string>;

// Logs each scan or access-state request as a line instead of acting on it. The log belongs to the
// fixture and must outlive the controller.
class RecordingOverview : public QVOverviewViewController {
public:
    RecordingOverview(CallLog *log, QObject *parent) : QVOverviewViewController(parent), log_(log) {}
    void scanFolder(QObject *) override { log_->push_back("overview.scanFolder"); }
    void scanDroppedURL(const std::string &url) override { log_->push_back("overview.scanDroppedURL " + url); }
    void refreshAccessState() override { log_->push_back("overview.refreshAccessState"); }

private:
    CallLog *log_;
};

class RecordingBrowser : public QVScanBrowserViewController {
public:
    // `made` is static and never reset here, so tests compare it before and after an action rather
    // than against a fixed number.
    RecordingBrowser(QVScanNodePtr root, CallLog *log) : QVScanBrowserViewController(std::move(root)), log_(log)
    {
        ++made;
    }
    void navigateBack(QObject *sender) override { record("navigateBack", sender); }
    void navigateForward(QObject *sender) override { record("navigateForward", sender); }
    void navigateToParent(QObject *sender) override { record("navigateToParent", sender); }
    void showCurrentFolderInFinder(QObject *sender) override { record("showCurrentFolderInFinder", sender); }
    void openCurrentFolderInTerminal(QObject *sender) override { record("openCurrentFolderInTerminal", sender); }
    void collectSelectedItem(QObject *sender) override { record("collectSelectedItem", sender); }
    void removeAllCollectedItems(QObject *sender) override { record("removeAllCollectedItems", sender); }
    // Holds the sender of the most recent recorded action, so a test can check which object sent
    // it.
    QObject *lastSender = nullptr;
    // Browsers made in this process so far.
    static inline int made = 0;

private:
    // Every overridden action goes through here, prefixing its name with "browser." in the shared
    // log.
    void record(const char *name, QObject *sender)
    {
        lastSender = sender;
        log_->push_back(std::string("browser.") + name);
    }
    CallLog *log_;
};

class TestDelegate : public QVAppDelegate {
public:
    // The delegate reads its settings from the standard settings file, not from a test-only one.
    explicit TestDelegate(CallLog *log) : QVAppDelegate(QVSettingsFile::standard()), log_(log) {}

protected:
    // The overview is parented to the delegate. The browser is given no parent here.
    QVOverviewViewController *makeOverviewController() override { return new RecordingOverview(log_, this); }
    QVScanBrowserViewController *makeBrowserController(QVScanNodePtr root) override
    {
        return new RecordingBrowser(std::move(root), log_);
    }

private:
    CallLog *log_;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the delegate is built, so beeps during launch are counted as well.
        QVSetBeepHandler([this] { ++beeps; });
        delegate = std::make_unique<TestDelegate>(&calls);
        // Exit codes are recorded, and the test process keeps running.
        delegate->setTerminateHandler([this](int code) { terminations.push_back(code); });
        // The will-finish callback must come before the did-finish one, matching the launch order.
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
    }

    void TearDown() override
    {
        // Any dialog or sheet a test left showing is hidden before the delegate goes, so it does
        // not stay up into the next test.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                dialog->hide();
        }
        delegate.reset();
        // Cleared because the handler captures `this`, which is gone after the test.
        QVSetBeepHandler({});
        // Objects that the delegate's teardown scheduled with deleteLater are destroyed now, not
        // during the next test.
        flushDeferredDeletes();
    }

    static void flushDeferredDeletes()
    {
        // DeferredDelete events are sent explicitly because, with no event loop running,
        // processEvents alone does not carry them out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QMainWindow *window() const { return delegate->window(); }

    // The top-level menu with this title (its mnemonic mark left out).
    QMenu *topMenu(const QString &menuTitle) const
    {
        // The '&' is removed from the shown title, so a top menu titled "&File" matches "File".
        // Returns null if no top menu matches.
        for (QAction *top : delegate->mainMenu()->actions()) {
            if (top->menu() && QString(top->text()).remove(QLatin1Char('&')) == menuTitle)
                return top->menu();
        }
        return nullptr;
    }

    // The menu item with this title in the top-level menu with that title.
    QAction *menuItem(const QString &menuTitle, const QString &itemTitle) const
    {
        QMenu *menu = topMenu(menuTitle);
        if (!menu)
            return nullptr;
        for (QAction *item : menu->actions()) {
            // Item titles must match exactly, with no mnemonic stripping.
            if (item->text() == itemTitle)
                return item;
        }
        return nullptr;
    }

    static QVScanNodePtr makeRoot(const std::string &path)
    {
        QVScanNodePtr root = QVScanNode::create(path, true);
        // Gives the root a nonzero size of 4096.
        root->setSize(4096);
        return root;
    }

    // Shared by every recording controller through the pointer each one keeps.
    CallLog calls;
    int beeps = 0;
    std::vector<int> terminations;
    std::unique_ptr<TestDelegate> delegate;
};

} // namespace qvtest
