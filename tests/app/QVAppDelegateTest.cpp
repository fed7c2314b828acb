/*
 * Tests the application delegate, mostly through the shell fixture: the launch with its instance
 * lock, palette, style and window sizes; the switch between the single overview and a new browser
 * for each result; and the handlers the controllers call back. Further tests bring the window
 * forward through the instance channel, release the lock on termination, quit on a second launch,
 * and report a lock file that cannot be made. Help shows as an alert. The About sheet is checked
 * for reuse, for beeping while another sheet is up, for its optional website button and for its
 * centred layout. The last tests cover removing a location's scans and the refresh on activation.
 */
#include "QVShellFixture.h"

#include "app/QVAboutWindow.h"
#include "app/QVBundleInfo.h"
#include "appearance/QVApplicationStyle.h"
#include "appearance/QVColors.h"
#include "app/QVSettingsPanel.h"
#include "platform/QVStandardPaths.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVInstanceChannel.h"
#include "platform/gui/QVSheet.h"

#include "platform/QVInstanceLock.h"

#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <cstdlib>
#include <fcntl.h>

namespace qvtest {
namespace {

using AppDelegateTest = ShellTest;

TEST_F(AppDelegateTest, LaunchHoldsTheLockAndShowsTheDarkWindow)
{
    EXPECT_GE(delegate->instanceLockFD(), 0);
    EXPECT_FALSE(delegate->isDuplicateInstance());
    EXPECT_TRUE(terminations.empty());
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Quorvane"));
    // The layout is activated so the central widget's geometry is computed before its size is
    // read.
    window()->layout()->activate();
    EXPECT_EQ(window()->centralWidget()->size(), QSize(980, 650));
    const int menuHeight = window()->menuBar()->sizeHint().height();
    // The expected minimum adds the menu bar's hinted height to 500, so the check holds whatever
    // height the style gives the menu.
    EXPECT_EQ(window()->minimumSize(), QSize(760, 500 + menuHeight));
    EXPECT_EQ(window()->palette().color(QPalette::Window), QVBackgroundColor());
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), QVPrimaryTextColor());
    // The application style is a wrapper, and its base style is the one checked to be Fusion.
    const auto *style = dynamic_cast<QVApplicationStyle *>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // Defaults of the scan settings are registered.
    EXPECT_TRUE(QVSettingsFile::standard().boolForKey(QStringLiteral("QVSkipApplicationBundlesAndPackages")));
}

TEST_F(AppDelegateTest, WindowShowsTheOverviewFirstAndANewBrowserForEveryResult)
{
    QVOverviewViewController *overview = delegate->overviewController();
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(window()->centralWidget(), overview->view());
    EXPECT_EQ(delegate->browserController(), nullptr);

    const QVScanNodePtr root = makeRoot("/srv/data");
    delegate->showBrowserWithRoot(root);
    // A QPointer turns null once the browser is deleted, which is how its release is seen below.
    QPointer<QVScanBrowserViewController> first = delegate->browserController();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rootNode(), root);
    EXPECT_EQ(window()->centralWidget(), first->view());
    EXPECT_EQ(delegate->cachedRoot(), root);
    EXPECT_EQ(overview->cachedRoot(), root);

    delegate->showOverview();
    // The released browser is checked only after the pending deferred deletions have run.
    flushDeferredDeletes();
    EXPECT_TRUE(first.isNull()) << "showing the overview releases the browser";
    EXPECT_EQ(delegate->browserController(), nullptr);
    EXPECT_EQ(delegate->overviewController(), overview) << "the overview is made once";
    EXPECT_EQ(window()->centralWidget(), overview->view());

    // Showing a result again must make a new browser, not bring back the released one.
    delegate->showBrowserWithRoot(root);
    EXPECT_NE(delegate->browserController(), nullptr);
    EXPECT_EQ(window()->centralWidget(), delegate->browserController()->view());
}

// A scanned folder's name is data: a line feed in it is shown, not obeyed.
TEST_F(AppDelegateTest, BrowserShowsTheRootNameAsPlainText)
{
    // The last component holds a line feed, an ampersand and a tag, so both control characters and
    // rich-text markup are exercised.
    delegate->showBrowserWithRoot(makeRoot("/srv/line\nfeed & <i>x"));
    QLabel *title = delegate->browserController()->view()->findChild<QLabel *>(QStringLiteral("titleLabel"));
    ASSERT_NE(title, nullptr);
    // The line feed is expected as the visible symbol U+240A, while the ampersand and the tag stay
    // literal.
    EXPECT_EQ(title->text(), QStringLiteral("line\u240Afeed & <i>x"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

TEST_F(AppDelegateTest, ControllerHandlersReachTheDelegate)
{
    QVOverviewViewController *overview = delegate->overviewController();
    const QVScanNodePtr root = makeRoot("/home/user");
    // The handler is called directly, as the overview would call it for a finished result, and
    // must make a browser on that root.
    overview->showResultHandler()(root);
    QVScanBrowserViewController *browser = delegate->browserController();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->rootNode(), root);

    // After a cleanup the browser's new root becomes the current result.
    const QVScanNodePtr reloaded = makeRoot("/home/user");
    browser->snapshotDidChangeHandler()(reloaded);
    EXPECT_EQ(delegate->cachedRoot(), reloaded);
    EXPECT_EQ(overview->cachedRoot(), reloaded);

    // A folder dropped on the browser goes back to the overview first.
    browser->scanDroppedURLHandler()("/mnt/usb");
    EXPECT_EQ(window()->centralWidget(), overview->view());
    EXPECT_EQ(delegate->browserController(), nullptr);
    // The dropped folder reaches the overview's scan exactly once, and only after the switch back.
    EXPECT_EQ(calls, CallLog{"overview.scanDroppedURL /mnt/usb"});

    overview->showResultHandler()(root);
    // The browser's own back handler returns to the overview and releases the browser, as
    // showOverview does.
    delegate->browserController()->showOverviewHandler()();
    EXPECT_EQ(window()->centralWidget(), overview->view());
    EXPECT_EQ(delegate->browserController(), nullptr);
    // Flushing here lets the released browser be deleted before the fixture tears down.
    flushDeferredDeletes();
}

TEST_F(AppDelegateTest, HandlersDoNothingOnceTheDelegateIsGone)
{
    // The handlers are copied before the delegate is destroyed, so they outlive what they would
    // call.
    const auto showResult = delegate->overviewController()->showResultHandler();
    const auto scanBegan = delegate->overviewController()->scanDidBeginHandler();
    delegate.reset();
    flushDeferredDeletes();
    // Counts taken after the teardown are the baseline that the late calls must not change.
    const int browsersMade = RecordingBrowser::made;
    const int windowsLeft = int(QApplication::topLevelWidgets().size());
    // A call that reached the destroyed delegate would be a use after free
    // (reported by the sanitizer build) and would make a browser.
    showResult(makeRoot("/tmp"));
    scanBegan();
    flushDeferredDeletes();
    EXPECT_EQ(RecordingBrowser::made, browsersMade) << "no browser was made for the result";
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsLeft) << "no window was made";
    EXPECT_TRUE(calls.empty());
}

// A maximized window that was minimized comes back maximized.
TEST_F(AppDelegateTest, ActivationRequestBringsTheWindowBack)
{
    window()->showMaximized();
    // Events are processed so the maximized state takes effect before the window is minimized.
    QCoreApplication::processEvents();
    window()->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(window()->isMinimized());
    // The request goes to the channel under the Quorvane data folder, the one the launched
    // delegate answers on.
    const QString socket = QVInstanceChannel::socketPath(QVDataDirectory() + QStringLiteral("/Quorvane"));
    ASSERT_TRUE(QVInstanceChannel::requestActivation(socket, 2000, "launch-token"));
    // Activation arrives later through the event loop, so the check spins for up to ten seconds
    // instead of checking at once.
    EXPECT_TRUE(spinUntil([&] { return !window()->isMinimized(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(window()->isMaximized());

    // With Settings up, the sheet takes the focus, so Escape reaches it.
    delegate->showSettings(nullptr);
    // The main window is made active first, so that a later move of activation to the panel comes
    // from the request.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    // This second request carries no token.
    ASSERT_TRUE(QVInstanceChannel::requestActivation(socket, 2000));
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == delegate->settingsPanel(); },
                          std::chrono::seconds(10)));
}

TEST_F(AppDelegateTest, TerminationReleasesTheLock)
{
    const std::string lockPath = QVAppDelegate::instanceLockPath();
    // Termination closes the descriptor, which then reads back as -1.
    delegate->applicationWillTerminate();
    EXPECT_EQ(delegate->instanceLockFD(), -1);
    int fd = -1;
    // Taking the lock at the same path must now succeed.
    EXPECT_EQ(QVTakeInstanceLock(lockPath, &fd, nullptr), QVInstanceLockResult::Acquired);
    // The test's own hold is released at once, so the lock is free for whatever runs next.
    QVReleaseInstanceLock(&fd);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(lockPath))) << "the lock file stays on disk";
}

// A second delegate in the same process meets the first one's lock, as a
// second launch would.
TEST_F(AppDelegateTest, LaunchWhileTheLockIsHeldQuitsWithoutAWindow)
{
    CallLog otherCalls;
    TestDelegate second(&otherCalls);
    std::vector<int> secondTerminations;
    // Terminations are recorded instead of ending the test process; a duplicate launch ends with
    // code 0.
    second.setTerminateHandler([&](int code) { secondTerminations.push_back(code); });
    // The first window is minimized so that the activation asked of it can be seen.
    window()->showMinimized();
    // The two launch steps run in the order the application runs them.
    second.applicationWillFinishLaunching();
    second.applicationDidFinishLaunching();
    EXPECT_TRUE(second.isDuplicateInstance());
    EXPECT_FALSE(second.launchFailed());
    EXPECT_EQ(second.instanceLockFD(), -1);
    EXPECT_EQ(secondTerminations, std::vector<int>{0});
    EXPECT_EQ(second.window(), nullptr);
    EXPECT_EQ(second.mainMenu(), nullptr);
    // The first instance was asked to come forward.
    EXPECT_TRUE(spinUntil([&] { return !window()->isMinimized(); }, std::chrono::seconds(10)));
}

// Runs `inspect` on the application-modal alert the next call shows, then
// presses its first button.
static void answerNextModalAlert(std::function<void(QVAlert *)> inspect)
{
    // A zero-delay timer runs the check on a later turn of the event loop, which the modal alert's
    // own loop provides while the call that shows it is still running.
    QTimer::singleShot(0, [inspect = std::move(inspect)] {
        auto *alert = qobject_cast<QVAlert *>(QApplication::activeModalWidget());
        if (!alert) {
            ADD_FAILURE() << "no application-modal alert is up";
            return;
        }
        inspect(alert);
        // Pressing the first button ends the alert, so the call that showed it can return.
        alert->buttons().first()->click();
    });
}

TEST(AppDelegateLaunchTest, LockFileThatCannotBeOpenedIsReportedWithPathAndReason)
{
    TempTree tree;
    // A ten-byte file stands where a folder is needed, so the folders for the lock under it cannot
    // be made.
    const std::string blocker = tree.makeFile("not-a-folder", 10);
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", blocker.c_str(), 1);
    CallLog calls;
    TestDelegate delegate(&calls);
    std::vector<int> terminations;
    delegate.setTerminateHandler([&](int code) { terminations.push_back(code); });
    QString shownText;
    answerNextModalAlert([&](QVAlert *alert) {
        EXPECT_EQ(alert->alertStyle(), QVAlert::Style::Critical);
        shownText = alert->messageText() + QLatin1Char('\n') + alert->informativeText();
    });
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ::setenv("XDG_DATA_HOME", savedData.constData(), 1);

    // The shown text must hold the full lock path under the blocker and the system's reason.
    EXPECT_TRUE(shownText.contains(QString::fromStdString(blocker + "/Quorvane/Instance.lock"))) << shownText.toStdString();
    EXPECT_TRUE(shownText.contains(QStringLiteral("Not a directory"))) << shownText.toStdString();
    EXPECT_TRUE(delegate.launchFailed());
    EXPECT_FALSE(delegate.isDuplicateInstance());
    // A failed launch ends with code 1, is not taken for a duplicate, and makes no window.
    EXPECT_EQ(terminations, std::vector<int>{1});
    EXPECT_EQ(delegate.window(), nullptr);
}

TEST_F(AppDelegateTest, HelpIsAnApplicationModalAlert)
{
    QString message, informative;
    Qt::WindowModality modality = Qt::NonModal;
    answerNextModalAlert([&](QVAlert *alert) {
        message = alert->messageText();
        informative = alert->informativeText();
        // The modality is read inside the callback, while the alert is still up.
        modality = alert->windowModality();
        // Help offers a single button, which the helper presses to close it.
        EXPECT_EQ(alert->buttons().size(), 1);
    });
    delegate->showHelp(nullptr);
    EXPECT_EQ(message, QStringLiteral("Quorvane Help"));
    EXPECT_EQ(informative, QStringLiteral("Choose a disk or folder to scan, then click the sunburst to explore large "
                                          "files. Click the center to move up and press Space to preview a selected file."));
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

TEST_F(AppDelegateTest, AboutIsOneSheetAndBeepsWhileAnotherSheetIsUp)
{
    delegate->showAbout(nullptr);
    QVAboutWindow *about = delegate->aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(QVAttachedSheet(window()), about);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Quorvane"));
    EXPECT_EQ(about->size(), QSize(430, 330));
    EXPECT_EQ(about->versionLabel()->text(), QStringLiteral("Version %1").arg(QStringLiteral(QV_TEST_SHORT_VERSION)));
    // The notice must name the current year.
    EXPECT_TRUE(about->noticeLabel()->text().contains(QString::number(QDate::currentDate().year())));
    EXPECT_TRUE(about->closeButton()->isDefault());

    delegate->showAbout(nullptr);
    EXPECT_EQ(beeps, 0) << "About while About is up does nothing";
    EXPECT_EQ(QVAttachedSheet(window()), about);

    // The window's close button dismisses it; the window is kept for next time.
    about->close();
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(QVAttachedSheet(window()), nullptr);
    delegate->showAbout(nullptr);
    EXPECT_EQ(delegate->aboutWindow(), about);
    ASSERT_TRUE(about->isVisible());
    // Return presses the default Close button.
    QTest::keyClick(about, Qt::Key_Return);
    EXPECT_FALSE(about->isVisible());
    // Escape closes it as it closes Settings: "Close" is its only way out.
    delegate->showAbout(nullptr);
    ASSERT_TRUE(about->isVisible());
    QTest::keyClick(about, Qt::Key_Escape);
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(QVAttachedSheet(window()), nullptr);

    delegate->showSettings(nullptr);
    ASSERT_NE(delegate->settingsPanel(), nullptr);
    delegate->showAbout(nullptr);
    // With Settings attached as the sheet, About only beeps, stays hidden and leaves Settings
    // attached.
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(QVAttachedSheet(window()), delegate->settingsPanel());
}

// Records the addresses the application asks the desktop to open.
class OpenedURLs : public QObject {
    Q_OBJECT
public:
    // Addresses handed to the slot below, in the order they were opened.
    QList<QUrl> urls;
public slots:
    // Registered below as the handler for http and https, so opening a web address records it here
    // instead of passing it to the desktop.
    void open(const QUrl &url) { urls.append(url); }
};

// The website button opens the address the build was given and nothing
// else: without an address there is no button.
TEST_F(AppDelegateTest, AboutOffersTheWebsiteOnlyWhenTheBuildNamesOne)
{
    OpenedURLs opened;
    // Both schemes go to the recorder, and the handlers are unset at the end so that later tests
    // reach the desktop again.
    for (const char *scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");

    delegate->showAbout(nullptr);
    // The real About window shows the button only when the build's address is not empty.
    EXPECT_EQ(delegate->aboutWindow()->websiteButton()->isHidden(), QVBundleInfo::websiteAddress().isEmpty());
    delegate->dismissAbout(nullptr);
    // An empty address and one that is no web address both hide the button.
    for (const QString &address : {QString(), QStringLiteral("not a web address")}) {
        QVAboutWindow about(address);
        EXPECT_TRUE(about.websiteButton()->isHidden()) << address.toStdString();
    }

    QVAboutWindow about(QStringLiteral("https://example.org/quorvane"));
    about.show();
    ASSERT_TRUE(about.websiteButton()->isVisible());
    about.websiteButton()->click();
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/quorvane"))});
    for (const char *scheme : {"http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// The About window's height is fixed, so the space its parts leave over
// must not land between them: with or without the website button, the
// parts stand 10 apart as one block centred from top to bottom.
TEST(AboutWindowLayoutTest, PartsStandTenApartInACentredBlock)
{
    // The layout is checked once without and once with a website button.
    for (const QString &address : {QString(), QStringLiteral("https://example.org/quorvane")}) {
        SCOPED_TRACE(address.toStdString());
        QVAboutWindow about(address);
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        QList<QRect> parts;
        for (int index = 0; index < about.layout()->count(); ++index) {
            QWidget *part = about.layout()->itemAt(index)->widget();
            // Hidden parts, such as a website button with no address, are left out of the gap
            // checks.
            if (!part || !part->isVisible())
                continue;
            // A part taller than it needs shows as a wider gap around its text.
            EXPECT_EQ(part->height(), part->sizeHint().height()) << "part " << parts.size();
            parts.append(part->geometry());
        }
        ASSERT_EQ(parts.size(), address.isEmpty() ? 5 : 6);
        for (int index = 1; index < parts.size(); ++index)
            EXPECT_EQ(parts[index].top() - parts[index - 1].bottom() - 1, 10) << "gap above part " << index;
        const int above = parts.first().top();
        // The space below is counted the same way, from the last part's bottom row to the window's
        // last row.
        const int below = about.height() - 1 - parts.last().bottom();
        EXPECT_GE(above, 24);
        // A difference of one is allowed because an odd leftover cannot split evenly above and
        // below.
        EXPECT_LE(std::abs(above - below), 1);
    }
}

TEST_F(AppDelegateTest, AboutBeepsWhileAnAlertSheetIsUp)
{
    auto *alert = new QVAlert;
    alert->setMessageText(QStringLiteral("Something"));
    // An alert shown as a sheet on the main window blocks About just as Settings does.
    alert->beginSheetModal(window(), nullptr);
    delegate->showAbout(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(QVAttachedSheet(window()), alert);
    // Once the alert is dismissed, About attaches as the sheet and no further beep sounds.
    alert->buttons().first()->click();
    delegate->showAbout(nullptr);
    EXPECT_EQ(QVAttachedSheet(window()), delegate->aboutWindow());
    EXPECT_EQ(beeps, 1);
}

// Removing a location's scans completes, with no error, on a later turn;
// the current result is dropped only when it is of that location.
TEST_F(AppDelegateTest, RemovingAllScansOfALocationCompletes)
{
    // The handler is taken once so the same one can be used after the delegate is destroyed.
    const auto removeScans = delegate->overviewController()->removeScansForURLHandler();
    const QVScanNodePtr root = makeRoot("/srv/data");
    delegate->showBrowserWithRoot(root);
    const struct {
        const char *location;
        bool dropsResult;
    } cases[] = {
        {"", false},
        {"/srv/other", false},
        {"/srv//data/", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        std::vector<std::optional<QVError>> answers;
        removeScans(c.location, [&](std::optional<QVError> error) { answers.push_back(std::move(error)); });
        // The answer comes on a later turn, so the test spins for it.
        ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }, std::chrono::seconds(5)));
        // Exactly one answer arrives, and it carries no error.
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers.front().has_value());
        EXPECT_EQ(delegate->cachedRoot() == nullptr, c.dropsResult);
    }

    // Once the delegate is gone, nobody is left to answer.
    bool answered = false;
    removeScans("/srv/data", [&](std::optional<QVError>) { answered = true; });
    // The delegate is destroyed before the event loop turns, so the queued removal has no one left
    // to answer.
    delegate.reset();
    flushDeferredDeletes();
    EXPECT_FALSE(answered);
}

TEST_F(AppDelegateTest, BecomingActiveRefreshesTheOverviewsAccessState)
{
    // Becoming active asks the overview to refresh its access state, and nothing else is called.
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(calls, CallLog{"overview.refreshAccessState"});
}

} // namespace
} // namespace qvtest

#include "QVAppDelegateTest.moc"
