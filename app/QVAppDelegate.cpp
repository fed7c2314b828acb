/*
 * Runs the application shell: at launch a per-user lock file decides whether this process runs or
 * hands off to the running copy, and only the winner builds menus, the main window and its
 * content. The window shows either the overview controller, which lives for the whole run, or one
 * browser controller, replaced or dropped on each switch. A switch is refused while a sheet is
 * attached. Each controller gets handlers that hold the delegate through a QPointer and do nothing
 * once it is gone. Settings shows disk-access counts found off the main thread, and only the
 * newest refresh's answer is displayed.
 */
#include "app/QVAppDelegate.h"

#include "app/QVAboutWindow.h"
#include "app/QVBundleInfo.h"
#include "appearance/QVApplicationStyle.h"
#include "appearance/QVColors.h"
#include "app/QVMainMenu.h"
#include "app/QVSettingsPanel.h"
#include "browser/QVScanBrowserViewController.h"
#include "settings/QVStoredScanSettings.h"
#include "platform/QVBookmark.h"
#include "platform/QVDispatch.h"
#include "platform/QVError.h"
#include "platform/QVInstanceLock.h"
#include "platform/QVMountProbe.h"
#include "platform/QVMountTable.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "settings/QVSettingsFile.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVFileManager.h"
#include "platform/gui/QVInstanceChannel.h"
#include "platform/gui/QVSheet.h"
#include "platform/gui/QVWindowActivation.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

#include <map>
#include <set>

namespace {

// The window's content area, in device-independent pixels.
constexpr QSize contentSize(980, 650);
// Like contentSize, this is raised by the menu bar's height in createWindow.
constexpr QSize minimumContentSize(760, 500);
// How long a second launch waits for the running instance to take its request.
constexpr int activationTimeoutMs = 2000;
// How long Settings waits for the disks to tell whether they can be read; a
// disk that has not answered by then (a dead network mount) is not counted.
constexpr int diskProbeTimeoutMs = 2000;

// The lock file and the activation socket both live under this one folder, so every launch by the
// same user finds the same ones.
QString applicationDataFolder()
{
    return QVDataDirectory() + QStringLiteral("/Quorvane");
}

// Whether the stored grant `data` for the disk at `path` still names that
// disk and this user can enter its folder.
bool isValidDiskGrant(const std::string &path, const QByteArray &data)
{
    // The caller passes an already standardized path, so a grant counts only if its resolved path
    // standardizes to the same string and the grant is not stale.
    const auto resolution = QVBookmark::resolve(data, nullptr);
    if (!resolution || resolution->stale || QVStandardizePath(resolution->path) != path)
        return false;
    // Access is begun and ended at once: the grant is only tested, not kept open.
    if (!QVBookmark::startAccessing(resolution->path))
        return false;
    QVBookmark::stopAccessing(resolution->path);
    return true;
}

} // namespace

QVAppDelegate::QVAppDelegate(QVSettingsFile &defaults, QObject *parent) : QObject(parent), defaults_(defaults)
{
}

QVAppDelegate::~QVAppDelegate()
{
    delete browserController_;
    // window_ is a QPointer, so this deletes nothing if the window is already gone.
    delete window_.data();
    QVReleaseInstanceLock(&instanceLockFD_);
}

QMainWindow *QVAppDelegate::window() const
{
    return window_.data();
}

QVSettingsPanel *QVAppDelegate::settingsPanel() const
{
    return settingsPanel_.data();
}

std::string QVAppDelegate::instanceLockPath()
{
    return QVPathFromUserText(applicationDataFolder()) + "/Instance.lock";
}

// MARK: Launch and termination

void QVAppDelegate::applyBundledApplicationIcon()
{
    const QIcon icon = QVBundleInfo::applicationIcon();
    // With a null bundled icon, whatever window icon the application already has stays.
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

void QVAppDelegate::registerScanSettingsDefaults()
{
    defaults_.registerDefaults(QVScanSettingsRegisteredDefaults());
}

void QVAppDelegate::applicationWillFinishLaunching()
{
    QCoreApplication::setApplicationVersion(QVBundleInfo::shortVersionString());
    // Alerts without a title of their own show the application's name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvane"));
    QGuiApplication::setDesktopFileName(QVBundleInfo::applicationID());
    applyBundledApplicationIcon();
    registerScanSettingsDefaults();
    // The descriptor is reset before the lock is tried, so a launch that does not acquire the lock
    // holds no stale value.
    instanceLockFD_ = -1;
    takeInstanceLock();
}

// The lock decides who runs: only a launch that finds the lock held looks for
// the running instance, so two launches at the same moment never both quit.
void QVAppDelegate::takeInstanceLock()
{
    QVError error;
    switch (QVTakeInstanceLock(instanceLockPath(), &instanceLockFD_, &error)) {
    case QVInstanceLockResult::Acquired:
        listenForActivationRequests();
        return;
    case QVInstanceLockResult::HeldByAnotherProcess:
        // The flag makes applicationDidFinishLaunching return early, so a duplicate never builds a
        // window; it asks the running copy to come forward, waiting up to activationTimeoutMs, and
        // then ends with code 0.
        duplicateInstance_ = true;
        QVInstanceChannel::requestActivation(QVInstanceChannel::socketPath(applicationDataFolder()), activationTimeoutMs,
                                             QVInstanceChannel::launchActivationToken());
        terminate(0);
        return;
    case QVInstanceLockResult::Failed:
        // A failed lock shows the alert first and ends with code 1; like a duplicate, it stops
        // applicationDidFinishLaunching from building anything.
        launchFailed_ = true;
        reportLockFailure(error);
        terminate(1);
        return;
    }
}

void QVAppDelegate::listenForActivationRequests()
{
    // Each request carries the asking launch's activation token, which is passed on to bring this
    // window forward.
    instanceChannel_ = new QVInstanceChannel(this);
    connect(instanceChannel_, &QVInstanceChannel::activationRequested, this, &QVAppDelegate::activateMainWindow);
    // Without the channel a second launch still quits; it only cannot bring
    // this window forward.
    instanceChannel_->listen(QVInstanceChannel::socketPath(applicationDataFolder()));
}

void QVAppDelegate::reportLockFailure(const QVError &error)
{
    // The dark appearance is applied here because applicationDidFinishLaunching, which otherwise
    // applies it, returns early after a failed lock.
    QVApplyDarkAppearance();
    QVAlert alert;
    alert.setAlertStyle(QVAlert::Style::Critical);
    alert.setMessageText(QStringLiteral("Quorvane cannot start"));
    alert.setInformativeText(
        QStringLiteral("The lock file that keeps Quorvane to one running copy could not be opened or locked.\n\n%1")
            .arg(error.localizedDescription));
    alert.addButton(QStringLiteral("Quit"));
    alert.runModal();
}

void QVAppDelegate::terminate(int exitCode)
{
    // A handler fully replaces the default exit.
    if (terminateHandler_) {
        terminateHandler_(exitCode);
        return;
    }
    // The exit is posted instead of called, so the caller finishes its work before the event loop
    // stops.
    QVDispatchMain([exitCode] { QCoreApplication::exit(exitCode); });
}

void QVAppDelegate::applicationDidFinishLaunching()
{
    if (duplicateInstance_ || launchFailed_)
        return;
    QVApplyDarkAppearance();
    // Leftovers of an interrupted scan are discarded before anything that could start or load a
    // scan.
    discardInterruptedScanIfNeeded();
    // Menus come before the window because createWindow sets the menu bar and sizes the window by
    // its height.
    buildMenus();
    createWindow();
    showOverview();
    window_->show();
    // The empty token marks this launch's own activation.
    activateMainWindow(QByteArray());
    // The cached scan is loaded only after the window is shown, so the launch does not wait on it.
    loadCachedScanAsynchronously();
}

void QVAppDelegate::createWindow()
{
    auto *window = new QMainWindow;
    window_ = window;
    window->setWindowTitle(QStringLiteral("Quorvane"));
    window->setMenuBar(mainMenu());
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QVBackgroundColor());
    window->setPalette(palette);
    // The menu height is added so the content area keeps the sizes above; with a 24-pixel menu bar
    // the window becomes 980 by 674 and at least 760 by 524.
    const int menuHeight = mainMenu() ? mainMenu()->sizeHint().height() : 0;
    window->setMinimumSize(minimumContentSize + QSize(0, menuHeight));
    window->resize(contentSize + QSize(0, menuHeight));
    // The window is centred on the primary screen's available area; without a screen it stays
    // where Qt places it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    windowActivation_ = new QVWindowActivation(window, this);
}

void QVAppDelegate::activateMainWindow(const QByteArray &activationToken)
{
    // Activation requests that arrive before the window exists are dropped.
    if (windowActivation_)
        windowActivation_->activate(activationToken);
}

void QVAppDelegate::applicationDidBecomeActive()
{
    refreshPermissionStatus();
    if (overviewController_)
        overviewController_->refreshAccessState();
}

void QVAppDelegate::applicationWillTerminate()
{
    // A scan that finished just before the quit is still being saved.
    finishSavesInProgress();
    // The lock is released only after the saves finish, so it is still held while they are
    // written.
    QVReleaseInstanceLock(&instanceLockFD_);
}

// MARK: Window content

QVOverviewViewController *QVAppDelegate::makeOverviewController()
{
    return new QVOverviewViewController(defaults_, this);
}

QVScanBrowserViewController *QVAppDelegate::makeBrowserController(QVScanNodePtr root)
{
    return new QVScanBrowserViewController(std::move(root));
}

void QVAppDelegate::setWindowContent(QWidget *view)
{
    // Setting the view that is already central does nothing, and neither does any call before the
    // window exists.
    if (!window_ || window_->centralWidget() == view)
        return;
    // Take the old content out without deleting it: the overview lives on.
    if (QWidget *old = window_->takeCentralWidget())
        old->hide();
    window_->setCentralWidget(view);
    view->show();
}

// The content never changes under a sheet: the controller the sheet belongs
// to would go while its sheet is still up. Such a switch is refused with a beep.
bool QVAppDelegate::refuseContentSwitchUnderSheet(const QWidget *next) const
{
    // Passing nullptr, as showBrowserWithRoot does, counts any current content as a switch; when
    // the content is unchanged or no sheet is attached, nothing is refused.
    if (!window_ || window_->centralWidget() == next || !QVAttachedSheet(window_))
        return false;
    QVBeep();
    return true;
}

void QVAppDelegate::showOverview()
{
    // Before the overview exists it cannot be refused, since there is nothing to compare against.
    if (overviewController_ && refuseContentSwitchUnderSheet(overviewController_->view()))
        return;
    if (!overviewController_)
        overviewController_ = makeOverviewController();
    // The overview is handed the current cached root on every switch to it.
    overviewController_->setCachedRoot(cachedRoot_);
    // The handlers are installed again on every switch, replacing the earlier ones.
    installOverviewHandlers();
    setWindowContent(overviewController_->view());
    // The browser is dropped only after the overview is central, so its view is no longer shown
    // when it goes.
    dropBrowser();
}

void QVAppDelegate::dropBrowser()
{
    if (!browserController_)
        return;
    // The browser may be the caller (its "back to overview" handler): delete
    // it once the call has returned.
    browserController_->deleteLater();
    browserController_ = nullptr;
}

void QVAppDelegate::showBrowserWithRoot(QVScanNodePtr root)
{
    if (refuseContentSwitchUnderSheet(nullptr))
        return;
    // The cached root and the overview are updated before the new browser is built, so both show
    // the same scan.
    cachedRoot_ = root;
    if (overviewController_)
        overviewController_->setCachedRoot(root);
    QVScanBrowserViewController *previous = browserController_;
    browserController_ = makeBrowserController(std::move(root));
    installBrowserHandlers();
    setWindowContent(browserController_->view());
    // The old browser is deleted later, after the new one is central; it may be the caller, as in
    // dropBrowser.
    if (previous)
        previous->deleteLater();
}

void QVAppDelegate::installOverviewHandlers()
{
    // Handlers hold a QPointer, so one that runs after the delegate is destroyed does nothing.
    QPointer<QVAppDelegate> self(this);
    QVOverviewViewController *overview = overviewController_;
    overview->setShowResultHandler([self](QVScanNodePtr root) {
        if (self)
            self->showBrowserWithRoot(std::move(root));
    });
    overview->setForgetResultHandler([self](QVScanNodePtr root) {
        if (self)
            self->forgetScanResult(std::move(root));
    });
    overview->setRemoveScansForURLHandler(
        [self](const std::string &location, QVOverviewViewController::RemoveScansCompletion completion) {
            if (self)
                self->removeAllScansForURL(location, std::move(completion));
        });
    overview->setScanDidBeginHandler([self] {
        if (self)
            self->beginPersistentScan();
    });
    overview->setScanDidEndHandler([self](bool flag) {
        if (self)
            self->endPersistentScanCompleted(flag);
    });
    overview->setScanCompletedHandler([self](QVScanNodePtr root) {
        if (self)
            self->acceptCompletedScan(std::move(root));
    });
    // The overview and the browser get the same Scan History handlers, built by
    // retainedScansHandlers.
    overview->setRetainedScansHandlers(retainedScansHandlers());
    overview->setShowSettingsHandler([self] {
        if (self)
            self->showSettings(nullptr);
    });
    overview->setOpenFullDiskAccessSettingsHandler([self] {
        if (self)
            self->openFullDiskAccessSettings(nullptr);
    });
}

void QVAppDelegate::installBrowserHandlers()
{
    QPointer<QVAppDelegate> self(this);
    browserController_->setShowOverviewHandler([self] {
        if (self)
            self->showOverview();
    });
    browserController_->setScanDroppedURLHandler([self](const std::string &url) {
        if (!self)
            return;
        self->showOverview();
        // showOverview can be refused under a sheet; the dropped URL is passed on only if the
        // overview really became central, and otherwise the drop is ignored.
        if (self->window_ && self->window_->centralWidget() == self->overviewController_->view())
            self->overviewController_->scanDroppedURL(url);
    });
    browserController_->setRetainedScansHandlers(retainedScansHandlers());
    // A cleanup keeps the saved scan's figures of its folder true with the
    // settings the overview checks the folder with.
    browserController_->setScanSettingsProvider([self]() -> std::optional<QVScanSettings> {
        if (!self)
            return std::nullopt;
        // The settings are read fresh on every call, so a cleanup uses the values stored at that
        // moment.
        return QVReadScanSettings(self->defaults_);
    });
    browserController_->setSnapshotDidChangeHandler([self](QVScanNodePtr root) {
        if (!self)
            return;
        // The browser's changed snapshot becomes the cached root, which the overview also shows.
        self->cachedRoot_ = root;
        if (self->overviewController_)
            self->overviewController_->setCachedRoot(std::move(root));
    });
}

// MARK: Menus

void QVAppDelegate::buildMenus()
{
    // The menu is built once; later calls keep it.
    if (!mainMenu_)
        mainMenu_ = new QVMainMenu(*this, this);
}

QMenuBar *QVAppDelegate::mainMenu() const
{
    // This returns null before buildMenus, and createWindow then adds no menu height.
    return mainMenu_ ? mainMenu_->menuBar() : nullptr;
}

// MARK: Menu actions

void QVAppDelegate::showAbout(QObject *)
{
    if (!window_)
        return;
    if (!aboutWindow_) {
        // The dialog is made once, as a child of the main window; its dismiss handler only hides
        // it, so later calls show the same dialog again.
        aboutWindow_ = new QVAboutWindow(QVBundleInfo::websiteAddress(), window_);
        aboutWindow_->setDismissHandler([this] { dismissAbout(nullptr); });
    }
    // If the dialog is already up as a sheet, nothing happens; if another sheet is attached, the
    // request is refused with a beep.
    if (QVSheetParent(aboutWindow_))
        return;
    if (QVAttachedSheet(window_)) {
        QVBeep();
        return;
    }
    QVBeginSheet(aboutWindow_, window_);
}

void QVAppDelegate::dismissAbout(QObject *)
{
    if (aboutWindow_)
        aboutWindow_->hide();
}

void QVAppDelegate::showHelp(QObject *)
{
    // runModal blocks until the alert is closed.
    QVAlert alert(window_);
    alert.setAlertStyle(QVAlert::Style::Informational);
    alert.setMessageText(QStringLiteral("Quorvane Help"));
    alert.setInformativeText(QStringLiteral("Choose a disk or folder to scan, then click the sunburst to explore large "
                                            "files. Click the center to move up and press Space to preview a selected file."));
    alert.runModal();
}

void QVAppDelegate::scanFolder(QObject *sender)
{
    // The overview is shown first if it is not central; if a sheet refuses the switch, the check
    // below stops the scan.
    if (!overviewController_ || !window_ || window_->centralWidget() != overviewController_->view())
        showOverview();
    if (window_ && window_->centralWidget() != overviewController_->view())
        return;
    overviewController_->scanFolder(sender);
}

void QVAppDelegate::goToOverview(QObject *)
{
    showOverview();
}

void QVAppDelegate::quit(QObject *)
{
    terminate(0);
}

// MARK: Settings and permissions

bool QVAppDelegate::hasFullDiskAccess() const
{
    return true;
}

void QVAppDelegate::findUnlockedDisks(std::function<void(std::vector<std::string>)> completion) const
{
    // Reading the mount table never blocks; looking at the disks may.
    std::set<std::string> listedDisks;
    // Mount points and grant keys are both standardized, so the same disk in the two sources gives
    // one path.
    for (const QVMountEntry &disk : QVMountTable::read().disks())
        listedDisks.insert(QVStandardizePath(disk.mountPoint));
    std::map<std::string, QByteArray> grants;
    for (const auto &[path, grant] : defaults_.pathDictionaryForKey(QLatin1String(QVVolumeSecurityBookmarksKey))) {
        // Only byte-array values count as grants; any other stored value is skipped.
        if (grant.typeId() == QMetaType::QByteArray)
            grants.emplace(QVStandardizePath(path), grant.toByteArray());
    }
    // One question per disk path, so a disk that is listed and granted is
    // counted once.
    std::set<std::string> paths = listedDisks;
    for (const auto &grant : grants)
        paths.insert(grant.first);
    // The questions are the set in sorted order, and answer i belongs to asked[i].
    const std::vector<std::string> asked(paths.begin(), paths.end());
    // The lambda captures copies, so the worker never touches the delegate; a valid grant is
    // enough, otherwise the path must be a listed disk whose mount root can be read.
    auto isUnlocked = [listedDisks, grants](const std::string &path) {
        const auto grant = grants.find(path);
        if (grant != grants.end() && isValidDiskGrant(path, grant->second))
            return true;
        return listedDisks.count(path) != 0 && QVMountProbe::readMountRoot(path).accessible;
    };
    QVMountProbe::ask<bool>(asked, isUnlocked, diskProbeTimeoutMs,
                            [asked, completion = std::move(completion)](std::vector<std::optional<bool>> answers) {
                                std::vector<std::string> unlocked;
                                for (size_t index = 0; index < asked.size(); ++index) {
                                    // A disk that timed out has no answer and counts as locked;
                                    // for example, answers {true, none, false} give one unlocked
                                    // disk.
                                    if (answers[index].value_or(false))
                                        unlocked.push_back(asked[index]);
                                }
                                completion(std::move(unlocked));
                            });
}

void QVAppDelegate::validVolumeUnlockCount(std::function<void(unsigned long)> completion) const
{
    findUnlockedDisks([completion = std::move(completion)](std::vector<std::string> disks) {
        completion((unsigned long)disks.size());
    });
}

void QVAppDelegate::refreshPermissionStatus()
{
    if (!settingsPanel_)
        return;
    const bool fullDiskAccess = hasFullDiskAccess();
    settingsPanel_->setFullDiskAccessStatus(fullDiskAccess ? QStringLiteral("Granted") : QStringLiteral("Not granted"),
                                            fullDiskAccess);
    // The disk status follows when the disks have answered; an older
    // refresh that answers later is dropped.
    const uint64_t generation = ++permissionRefreshGeneration_;
    QPointer<QVAppDelegate> self(this);
    validVolumeUnlockCount([self, generation](unsigned long unlocked) {
        if (self && generation == self->permissionRefreshGeneration_)
            self->showDiskUnlockCount(unlocked);
    });
}

void QVAppDelegate::showDiskUnlockCount(unsigned long unlocked)
{
    if (!settingsPanel_)
        return;
    if (unlocked != 0) {
        settingsPanel_->setDiskAccessStatus(
            QStringLiteral("%1 disk%2 unlocked").arg(unlocked).arg(unlocked == 1 ? QString() : QStringLiteral("s")), true);
    } else {
        settingsPanel_->setDiskAccessStatus(QStringLiteral("Not unlocked"), false);
    }
}

void QVAppDelegate::showSettings(QObject *)
{
    // An existing panel is refreshed and brought forward instead of making a second one.
    if (settingsPanel_) {
        refreshPermissionStatus();
        settingsPanel_->raise();
        settingsPanel_->activateWindow();
        return;
    }
    if (!window_)
        return;
    // One sheet per window at a time.
    if (QVAttachedSheet(window_)) {
        QVBeep();
        return;
    }
    auto *panel = new QVSettingsPanel(defaults_, window_);
    panel->setOpenFullDiskAccessHandler([this] { openFullDiskAccessSettings(nullptr); });
    panel->setShowApplicationHandler([this] { showApplicationInFinder(nullptr); });
    // When the panel finishes, settingsPanelDidEnd clears the pointer, so the next call builds a
    // new panel.
    connect(panel, &QDialog::finished, this, &QVAppDelegate::settingsPanelDidEnd);
    // The pointer is set before the refresh, since refreshPermissionStatus returns early without a
    // panel.
    settingsPanel_ = panel;
    refreshPermissionStatus();
    QVBeginSheet(panel, window_);
}

void QVAppDelegate::settingsPanelDidEnd()
{
    // deleteLater is used because this runs from the panel's own finished signal.
    if (settingsPanel_)
        settingsPanel_->deleteLater();
    settingsPanel_ = nullptr;
}

// Where a new alert goes: on the Settings sheet while it is up, else on the
// main window; nowhere when that already carries a sheet.
QWidget *QVAppDelegate::topSheetHost() const
{
    // A visible panel that already carries a sheet yields no host; the main window is not tried
    // instead.
    if (settingsPanel_ && settingsPanel_->isVisible())
        return QVAttachedSheet(settingsPanel_) ? nullptr : settingsPanel_.data();
    if (window_ && !QVAttachedSheet(window_))
        return window_.data();
    return nullptr;
}

void QVAppDelegate::openFullDiskAccessSettings(QObject *)
{
    QWidget *host = topSheetHost();
    if (!host) {
        QVBeep();
        return;
    }
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Informational);
    alert->setMessageText(QStringLiteral("Full Disk Access"));
    alert->setInformativeText(QStringLiteral(
        "Linux has no separate Full Disk Access permission: Quorvane can read every folder that your user account "
        "can read, as its file permissions allow. Folders it cannot read are listed as scan issues."));
    alert->addButton(QStringLiteral("OK"));
    // No completion is given; the alert only informs.
    alert->beginSheetModal(host, nullptr);
}

void QVAppDelegate::showApplicationInFinder(QObject *)
{
    // The path revealed is the running program file as Qt reports it.
    QVFileManager::revealItems({QVPathFromUserText(QCoreApplication::applicationFilePath())});
}
