// The overview's view, the parts it forwards to and how they reach it back,
// the saved results its rows show, drops, and the Scan History sheet.

#include "overview/QVOverviewViewController.h"

#include "appearance/QVColors.h"
#include "overview/QVOverviewBottomBar.h"
#include "platform/QVMountProbe.h"
#include "platform/QVPath.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVDroppedPath.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVSheet.h"
#include "reports/QVScanHistoryViewController.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The size of the Scan History sheet, passed to QVNewSheetShowing.
constexpr QSize scanHistorySize(780, 570);

} // namespace

// Uses the standard settings file.
QVOverviewViewController::QVOverviewViewController(QObject *parent)
    : QVOverviewViewController(QVSettingsFile::standard(), parent)
{
}

// The parts share state: grants_ and addHardDisk_ are given disks_ and grants_, and unlock_ is
// given grants_. Each part also gets hooks that call back into this controller.
QVOverviewViewController::QVOverviewViewController(QVSettingsFile &defaults, QObject *parent)
    : QObject(parent), lists_(defaults), grants_(defaults, disks_, grantHooks()),
      freshness_(defaults, freshnessHooks()), scans_(defaults), unlock_(grants_, unlockHooks()),
      addHardDisk_(disks_, grants_, addHardDiskHooks()), remove_(removeHooks())
{
    // Routes the scan runner's and the rows' events to this controller.
    connectParts();
}

QVOverviewViewController::~QVOverviewViewController()
{
    // view_ is a guarded pointer, so if the view is already destroyed, data() is null and the
    // delete does nothing.
    delete view_.data();
}

// MARK: The parts

QVFolderFreshnessChecker::Hooks QVOverviewViewController::freshnessHooks()
{
    // The freshness checker asks whether a saved result is still the current one for its path, and
    // asks for the folder's row to be redrawn.
    return {[this](const std::string &path, const QVScanNodePtr &root) { return results_.isCurrent(path, root); },
            [this](const std::string &path) { refreshFolderRow(path); }};
}

QVOverviewGrants::Hooks QVOverviewViewController::grantHooks()
{
    // Restored grants feed the start-up prompt and the row refresh, and any grant change updates
    // the permission button.
    return {[this](bool volumes) { grantsRestored(volumes); }, [this] { updatePermissionButtonVisibility(); }};
}

QVUnlockDiskFlow::Hooks QVOverviewViewController::unlockHooks()
{
    // The unlock flow gets the window to present on and reports each unlocked volume. It can also
    // open the full disk access settings, if a handler is set.
    return {[this] { return window(); },
            [this](const std::string &path) { unlockedVolume(path); },
            [this] {
                if (openFullDiskAccessSettingsHandler_)
                    openFullDiskAccessSettingsHandler_();
            }};
}

QVAddHardDiskFlow::Hooks QVOverviewViewController::addHardDiskHooks()
{
    QVAddHardDiskFlow::Hooks hooks;
    hooks.window = [this] { return window(); };
    hooks.isRemoved = [this](const std::string &path) { return lists_.isRemoved(path); };
    hooks.diskRowPaths = [this] { return rows_.diskRowPaths(); };
    hooks.isAlreadyAdded = [this](const std::string &path, std::function<void(bool)> completion) {
        isVolumeURLAlreadyAdded(path, std::move(completion));
    };
    hooks.presentAlreadyAdded = [this](const std::string &path) {
        presentAlreadyAddedAlertForURL(path, QStringLiteral("hard disk"));
    };
    // The removed mark is cleared before the reload, so the reload lists the newly added disk.
    hooks.added = [this](const std::string &path) {
        setURLRemovedFromOverview(path, false);
        reloadVolumes();
    };
    return hooks;
}

QVRemoveLocationFlow::Hooks QVOverviewViewController::removeHooks()
{
    QVRemoveLocationFlow::Hooks hooks;
    hooks.window = [this] { return window(); };
    // With no handler set, the removal of stored scans completes at once with nullopt.
    hooks.removeScans = [this](const std::string &path, QVRemoveLocationFlow::RemoveScansCompletion completion) {
        if (removeScansForURLHandler_)
            removeScansForURLHandler_(path, std::move(completion));
        else
            completion(std::nullopt);
    };
    // A location's scan is stopped through the runner's cancel, so even a walk stuck on a dead
    // mount ends after the timeout.
    hooks.stopScan = [this](const std::string &path) { scans_.cancel(path); };
    hooks.removed = [this](const std::string &path, bool disk) { removedLocation(path, disk); };
    return hooks;
}

void QVOverviewViewController::connectParts()
{
    scans_.setProgressHandler([this](const std::string &path, double shown) { scanProgressed(path, shown); });
    scans_.setEndHandler(
        [this](const std::string &path, const QVOverviewScanRunner::Outcome &outcome) { scanEnded(path, outcome); });
    QVOverviewRowList::Handlers handlers;
    handlers.diskButtonPressed = [this](QVURLButton *button) { scanVolumeButton(button); };
    handlers.folderButtonPressed = [this](QVResultButton *button) { folderPrimaryButton(button); };
    handlers.starPressed = [this](QVFavoriteButton *star) { toggleFavoriteButton(star); };
    handlers.actionsPressed = [this](QVActionMenuButton *button) { showRowActions(button); };
    rows_.setHandlers(std::move(handlers));
}

// One timeout is shared by every part that waits on a location: volume probes, grants, freshness
// checks, scan looks and cancels, and unlocking.
void QVOverviewViewController::setVolumeProbeTimeout(int milliseconds)
{
    disks_.setProbeTimeout(milliseconds);
    grants_.setProbeTimeout(milliseconds);
    freshness_.setLocationTimeout(milliseconds);
    scans_.setLocationTimeout(milliseconds);
    unlock_.setProbeTimeout(milliseconds);
}

// MARK: View tree

QWidget *QVOverviewViewController::view()
{
    // The view is built on first request.
    if (!view_)
        loadView();
    return view_.data();
}

QWidget *QVOverviewViewController::window() const
{
    // Null until the view is loaded.
    return view_ ? view_->window() : nullptr;
}

void QVOverviewViewController::loadView()
{
    auto *root = new QVScanDropView;
    root->setObjectName(QStringLiteral("overview"));
    root->resize(860, 520);
    QVSetBackgroundColor(root, QVBackgroundColor());
    QPointer<QVOverviewViewController> self(this);
    // Dropped paths go to scanDroppedURL. The QPointer makes a drop after the controller is gone
    // do nothing.
    root->scanDropHandler = [self](const std::string &url) {
        if (self)
            self->scanDroppedURL(url);
    };
    view_ = root;
    // Its first showing is when the start-up unlock question is considered.
    root->installEventFilter(this);

    auto *title = new QLabel(QStringLiteral("Quorvane"), root);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QVStyleLabel(title, 16, QFont::Medium, QVPrimaryTextColor());
    // rows_ builds the scroll view of rows as a child of root.
    QScrollArea *rowsScrollView = rows_.makeScrollView(root);
    bottomBar_ = new QVOverviewBottomBar(root);
    QVOverviewBottomBar *bar = bottomBar_;
    // Each button's lambda passes that button on as the sender.
    connect(bar->cancelButton(), &QPushButton::clicked, this, [this, bar] { cancelScan(bar->cancelButton()); });
    connect(bar->addHardDiskButton(), &QPushButton::clicked, this,
            [this, bar] { addHardDisk(bar->addHardDiskButton()); });
    connect(bar->configurePermissionsButton(), &QPushButton::clicked, this,
            [this, bar] { configurePermissions(bar->configurePermissionsButton()); });
    connect(bar->toolsButton(), &QPushButton::clicked, this,
            [this, bar] { showOverviewToolsMenu(bar->toolsButton()); });
    connect(bar->toolsMenuButton(), &QPushButton::clicked, this,
            [this, bar] { showOverviewToolsMenu(bar->toolsMenuButton()); });
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(16);
    layout->addWidget(rowsScrollView, 1);
    layout->addWidget(bottomBar_);

    // Once the widgets exist, the known folder paths load first, and then the stored bookmarks are
    // restored. After that the disk rows reload, and any roots handed over before the view existed
    // are installed.
    lists_.loadKnownFolderPaths();
    restoreVolumeBookmarks();
    restoreFolderBookmarks();
    updatePermissionButtonVisibility();
    reloadVolumes();
    installSavedRoots(results_.restoredRoots());
}

bool QVOverviewViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type first: while the view is being destroyed it still
    // sends events here, and reading view_ then would cast a plain QWidget
    // to the drop view it no longer is.
    if (event->type() == QEvent::Show && watched == view_.data())
        viewDidAppear();
    // The base result is returned, so the Show event is never swallowed.
    return QObject::eventFilter(watched, event);
}

void QVOverviewViewController::viewDidAppear()
{
    updatePermissionButtonVisibility();
    // The start-up prompt is considered once per controller, on the first showing. Later showings
    // only refresh the permission button.
    if (presentedStartupAccessPrompt_)
        return;
    presentedStartupAccessPrompt_ = true;
    const std::vector<std::string> disks = rows_.diskRowPaths();
    if (disks.empty())
        return;
    // Whether the disk can be read is known once its figures have come (or
    // its time ran out) and the stored grants have been checked.
    startupAccessPromptPath_ = std::find(disks.begin(), disks.end(), "/") != disks.end() ? "/" : disks.front();
    considerStartupAccessPrompt();
}

void QVOverviewViewController::considerStartupAccessPrompt()
{
    // Nothing happens while grants are still being restored or the disk's figures have not come.
    // grantsRestored calls this again.
    if (!startupAccessPromptPath_ || isRestoringGrants())
        return;
    const std::string path = *startupAccessPromptPath_;
    if (!disks_.figures(path))
        return;
    // The path is cleared before the checks, so the prompt is considered at most once, even when
    // it is not shown.
    startupAccessPromptPath_.reset();
    QVURLButton *button = volumeButtonForPath(path);
    // The question is asked only when some access already exists, either full disk access or at
    // least one unlocked volume, and this disk's access is still incomplete.
    const bool allowed = hasFullDiskAccess() || !unlockedVolumeURLs().empty();
    if (!button || !allowed || hasCompleteVolumeAccess(path))
        return;
    QPointer<QVURLButton> target(button);
    // Deferred to the event loop. It is skipped if the button has been destroyed by then.
    QTimer::singleShot(0, this, [this, target] {
        if (target)
            beginUnlockForVolumeButton(target);
    });
}

void QVOverviewViewController::grantsRestored(bool volumes)
{
    considerStartupAccessPrompt();
    // Rows are refreshed only when volume grants were restored and the view exists.
    if (!volumes || !isViewLoaded())
        return;
    updatePermissionButtonVisibility();
    refreshVolumeRows();
}

// MARK: Saved results

void QVOverviewViewController::setCachedRoot(QVScanNodePtr root)
{
    results_.setCachedRoot(std::move(root));
    if (!isViewLoaded())
        return;
    // A new root is installed like restored ones. A null root only redraws the cached row.
    if (cachedRoot())
        installSavedRoots({cachedRoot()});
    else
        refreshCachedRow();
}

void QVOverviewViewController::restoreCachedScanRoots(QVScanNodeList roots)
{
    results_.setRestoredRoots(std::move(roots));
    // The rows are built with the view; until then the roots wait here.
    if (isViewLoaded())
        installSavedRoots(results_.restoredRoots());
}

void QVOverviewViewController::forgetCachedScanRoot(QVScanNodePtr root)
{
    std::string path;
    // If forget does not hold the root, it returns false and nothing changes.
    if (!root || !results_.forget(root, path))
        return;
    // The folder's stale mark concerned the forgotten result, so it is cleared with it.
    freshness_.clearStale(path);
    if (isViewLoaded())
        refreshLocationRow(path);
}

void QVOverviewViewController::installSavedRoots(const QVScanNodeList &roots)
{
    // Roots are stored even before the view exists, so loadView can install them later.
    results_.setRestoredRoots(roots);
    if (!isViewLoaded() || roots.empty())
        return;
    const QVScanNodeList shown =
        results_.showNewer(roots, [this](const std::string &url) { return isURLRemovedFromOverview(url); });
    QVScanNodeList folderRoots;
    bool listChanged = false;
    for (const QVScanNodePtr &root : shown) {
        // Volume roots are neither added to the folder list nor checked against a folder.
        if (root->isVolumeRoot())
            continue;
        const std::string path = QVStandardizePath(root->url());
        // The list is stored once, after every root is in.
        listChanged = lists_.addKnownFolderPath(path) || listChanged;
        // A mark of the folder as changed was said of the result this one
        // replaces (a check whose walk met the program's own cleanup of
        // the folder, say); the check below answers for this one.
        freshness_.clearStale(path);
        folderRoots.push_back(root);
    }
    if (listChanged)
        lists_.storeKnownFolderPaths();
    refreshCachedRow();
    // Each shown folder result is checked against its folder, with no completion.
    for (const QVScanNodePtr &root : folderRoots)
        validateCachedFolderRoot(root, nullptr);
}

std::vector<std::string> QVOverviewViewController::releaseScanRootsStoredIn(const std::vector<std::string> &files)
{
    std::vector<std::string> locations;
    for (const QVScanNodePtr &root : results_.rootsStoredIn(files)) {
        const std::string location = QVStandardizePath(root->url());
        // Each location is listed once, even when several stored roots belong to it.
        if (std::find(locations.begin(), locations.end(), location) == locations.end())
            locations.push_back(location);
        forgetCachedScanRoot(root);
    }
    return locations;
}

void QVOverviewViewController::addRestoredScanRoots(const QVScanNodeList &roots)
{
    if (roots.empty())
        return;
    QVScanNodeList all = restoredScanRoots();
    all.insert(all.end(), roots.begin(), roots.end());
    // Only the new results are installed (and checked against their
    // folders); the list then holds every restored result again.
    if (isViewLoaded())
        installSavedRoots(roots);
    // The full list is stored last, because installSavedRoots replaces the restored list with only
    // the roots it was given.
    results_.setRestoredRoots(std::move(all));
}

// MARK: Freshness of saved folder results

void QVOverviewViewController::validateCachedFolderRoot(QVScanNodePtr root, FreshnessCompletion completion)
{
    freshness_.validate(std::move(root), std::move(completion));
}

void QVOverviewViewController::refreshAccessState()
{
    if (!isViewLoaded())
        return;
    updatePermissionButtonVisibility();
    refreshCachedRow();
    // Every saved result is passed by path, so the checker can pick the folders whose check is
    // due.
    freshness_.checkDue(results_.byPath());
}

// MARK: Drops

void QVOverviewViewController::scanDroppedURL(const std::string &url)
{
    const std::string path = QVStandardizePath(url);
    // A path that does not standardize cannot be scanned, so the drop only beeps.
    if (path.empty()) {
        QVBeep();
        return;
    }
    QPointer<QVOverviewViewController> self(this);
    // Whether the path is a folder is asked within the probe timeout. A missing answer counts as
    // not a folder and beeps.
    QVMountProbe::ask<bool>({path}, QVIsDroppableFolder, disks_.probeTimeout(),
                            [self, path](std::vector<std::optional<bool>> isFolder) {
                                if (!self)
                                    return;
                                if (isFolder.front().value_or(false))
                                    self->scanDroppedDirectory(path);
                                else
                                    QVBeep();
                            });
}

void QVOverviewViewController::scanDroppedDirectory(const std::string &path)
{
    const std::vector<std::string> disks = disks_.listedPaths();
    // A path that is not a listed disk is treated as a folder.
    if (std::find(disks.begin(), disks.end(), path) == disks.end()) {
        addFolderUnlessAlreadyAdded(path);
        return;
    }
    QPointer<QVOverviewViewController> self(this);
    // A listed disk already in the overview gets the already-added alert; otherwise it is brought
    // back and scanned.
    isVolumeURLAlreadyAdded(path, [self, path](bool added) {
        if (!self)
            return;
        if (added)
            self->presentAlreadyAddedAlertForURL(path, QStringLiteral("hard disk"));
        else
            self->scanDroppedVolume(path);
    });
}

void QVOverviewViewController::scanDroppedVolume(const std::string &path)
{
    // Dropping a disk that was removed from the list brings it back.
    setURLRemovedFromOverview(path, false);
    // The volumes are reloaded only when the disk has no row yet.
    if (!volumeButtonForPath(path))
        reloadVolumes();
    QVURLButton *button = volumeButtonForPath(path);
    if (!button) {
        QVBeep();
        return;
    }
    // A fully readable disk is scanned at once; otherwise the drop goes to the unlock flow.
    if (hasCompleteVolumeAccess(path))
        scanURL(path, button);
    else
        unlock_.grantDroppedDisk(button, path); // the dropped disk itself is the grant
}

// MARK: Scan History

void QVOverviewViewController::showScanHistory(QObject *)
{
    QWidget *host = window();
    // Only one Scan History sheet can be open. When the view is its own window, it has no separate
    // window to attach a sheet to, so nothing happens.
    if (!host || host == view_ || scanHistoryWindow_)
        return;
    // Another sheet already attached to the window blocks this one, with a beep.
    if (QVAttachedSheet(host)) {
        QVBeep();
        return;
    }
    auto *controller = new QVScanHistoryViewController(std::nullopt, std::nullopt, std::nullopt, std::nullopt, this);
    controller->setRetainedScansHandlers(retainedScansHandlers_);
    QDialog *sheet = QVNewSheetShowing(controller->view(), QStringLiteral("Scan History"), scanHistorySize);
    scanHistoryWindow_ = sheet;
    scanHistoryController_ = controller;
    QPointer<QDialog> weakSheet(sheet);
    // The close handler ends the sheet only if the sheet still exists.
    controller->setCloseHandler([weakSheet] {
        if (weakSheet)
            weakSheet->done(QDialog::Accepted);
    });
    // When the sheet finishes, both pointers are cleared and the sheet and controller are deleted
    // later, so a new sheet can open.
    connect(sheet, &QDialog::finished, this, [this, sheet, controller] {
        scanHistoryWindow_ = nullptr;
        scanHistoryController_ = nullptr;
        sheet->deleteLater();
        controller->deleteLater();
    });
    QVBeginSheet(sheet, host);
}

QVScanHistoryViewController *QVOverviewViewController::scanHistoryController() const
{
    // Null while no Scan History sheet is open.
    return scanHistoryController_.data();
}
