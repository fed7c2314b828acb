#pragma once
// The start screen: the disks and folders, their last scans, and the scans
// running now. The application delegate owns it, creates it once and
// reaches it through the operations below; the overview reaches the delegate
// only through the handlers the delegate installs.
//
// The controller shows; the work is done by its parts, each of which it
// forwards to: the shown results (QVOverviewResults), the stored folder
// lists (QVOverviewFolderLists), the disks and their figures
// (QVOverviewDisks), access grants (QVOverviewGrants), freshness checks of
// saved folder results (QVFolderFreshnessChecker), running scans
// (QVOverviewScanRunner), the rows (QVOverviewRowList with the row states
// QVDiskRowState and QVFolderRowState), Unlock Disk (QVUnlockDiskFlow) and
// Add Hard Disk (QVAddHardDiskFlow). Every table is keyed by the
// location's standardized path. None of it is stored but the folder lists
// and the grants.

#include "engine/QVScanNode.h"
#include "overview/QVAddHardDiskFlow.h"
#include "overview/QVDiskRowState.h"
#include "overview/QVFolderFreshnessChecker.h"
#include "overview/QVFolderRowState.h"
#include "overview/QVOverviewBottomBar.h"
#include "overview/QVOverviewDisks.h"
#include "overview/QVOverviewFolderLists.h"
#include "overview/QVOverviewGrants.h"
#include "overview/QVOverviewResults.h"
#include "overview/QVOverviewRowList.h"
#include "overview/QVOverviewRowMenu.h"
#include "overview/QVOverviewRowView.h"
#include "overview/QVOverviewScanRunner.h"
#include "overview/QVRemoveLocationFlow.h"
#include "overview/QVScanDropView.h"
#include "overview/QVUnlockDiskFlow.h"
#include "overview/QVURLButton.h"
#include "platform/QVError.h"
#include "platform/QVVolumeProbe.h"
#include "reports/QVRetainedScansHandlers.h"
#include "settings/QVSettingsFile.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QVActionMenuButton;
class QVAddDiskViewController;
class QVLauncherProgress;
class QVFavoriteButton;
class QVResultButton;
class QVScanHistoryViewController;
class QWidget;

class QVOverviewViewController : public QObject {
    Q_OBJECT
public:
    using RootHandler = std::function<void(QVScanNodePtr root)>;
    using RemoveScansCompletion = std::function<void(std::optional<QVError> error)>;
    using RemoveScansHandler = std::function<void(const std::string &location, RemoveScansCompletion completion)>;
    using ScanDidEndHandler = std::function<void(bool flag)>;
    // (changed, examined)
    using FreshnessCompletion = QVFolderFreshnessChecker::Completion;
    // The mount points of the disks to list (the real disk list by default).
    using VolumeListProvider = QVOverviewDisks::ListProvider;

    explicit QVOverviewViewController(QObject *parent = nullptr);
    explicit QVOverviewViewController(QVSettingsFile &defaults, QObject *parent = nullptr);
    ~QVOverviewViewController() override;

    // The view shown as the window's content, built on first use. The
    // controller keeps it while another controller's view is shown.
    QWidget *view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // The view appeared (it calls this itself each time it is shown): the
    // permission button is brought up to date and, the first time, the one
    // start-up unlock question is considered for the startup disk (else
    // the first disk), once that disk's access is known.
    void viewDidAppear();

    // The scan result the shell regards as current.
    QVScanNodePtr cachedRoot() const { return results_.cachedRoot(); }
    void setCachedRoot(QVScanNodePtr root);
    // The newest saved scan of each location, newest first, handed over at
    // launch. Where a location has several, its row keeps the result with
    // the later scan date (the first of equal ones).
    void restoreCachedScanRoots(QVScanNodeList roots);
    const QVScanNodeList &restoredScanRoots() const { return results_.restoredRoots(); }
    // The user forgot or deleted this result: it is no longer shown.
    void forgetCachedScanRoot(QVScanNodePtr root);
    // Retained scans are about to be removed: every result read from one of
    // `files` is no longer shown or held (so its store closes). Answers the
    // locations whose row lost its result.
    std::vector<std::string> releaseScanRootsStoredIn(const std::vector<std::string> &files);
    // Results of locations whose shown scan was removed: each row takes the
    // one of its location unless it shows a newer one; the other rows stay.
    void addRestoredScanRoots(const QVScanNodeList &roots);

    // Lets the user choose a folder to add to the overview.
    virtual void scanFolder(QObject *sender);
    // A folder or disk dropped here, or onto the browser.
    virtual void scanDroppedURL(const std::string &url);
    // Re-reads which disks this user can read (the application became active)
    // and re-checks saved folder results not checked within 10 seconds.
    virtual void refreshAccessState();

    // The freshness check of a saved folder result against the folder now.
    void validateCachedFolderRoot(QVScanNodePtr root, FreshnessCompletion completion);
    // Shows the retained scans of every location in a "Scan History" sheet
    // on the overview's window.
    void showScanHistory(QObject *sender);
    // The Scan History sheet and its controller while the sheet is open.
    QDialog *scanHistoryWindow() const { return scanHistoryWindow_.data(); }
    QVScanHistoryViewController *scanHistoryController() const;

    // Rows.
    void reloadVolumes();
    void addVolumeRow(const std::string &url);
    // Brings every row up to date: each disk and listed folder keeps its
    // row (and the keyboard focus in it); folders now listed get one and
    // folders no longer listed lose theirs.
    void refreshCachedRow();
    void addFolderRowForURL(const std::string &url, QVScanNodePtr root);
    // Shows the new state of the one folder row of `path` (the list of
    // folders is unchanged).
    void refreshFolderRow(const std::string &path);
    void folderPrimaryButton(QVResultButton *button);
    void scanVolumeButton(QVURLButton *button);
    void presentChangedFolderChoiceForRoot(QVScanNodePtr root, const std::string &url);
    QVActionMenuButton *actionMenuButtonForURL(const std::string &url, QVScanNodePtr root,
                                               QAbstractButton *primaryButton);

    // Scans. Without a disk row's button, the location is a folder.
    void scanURL(const std::string &url, QVURLButton *volumeButton = nullptr);
    void showOverviewToolsMenu(QObject *sender);
    void cancelScan(QObject *sender);
    // Launcher progress (QVLauncherProgress) shows `progress`, or activity
    // without a percentage.
    void showDockProgress(std::optional<double> progress);
    void clearDockProgress();

    // The texts a row shows for its state.
    using FolderStatus = QVFolderRowState::Status;
    static FolderStatus folderStatus(bool scanning, bool checking, bool stale, bool undated);
    static QString folderButtonTitle(bool scanning, bool userChecking, bool hasResult);
    static QString volumeButtonTitle(bool completeAccess, bool hasResult, bool scanning);

    // Access (see QVOverviewGrants).
    bool hasFullDiskAccess() const { return grants_.hasFullDiskAccess(); }
    bool isVolumeUnlocked(const std::string &url) const { return grants_.isVolumeUnlocked(url); }
    bool hasCompleteVolumeAccess(const std::string &url) const { return grants_.hasCompleteVolumeAccess(url); }
    void updatePermissionButtonVisibility();
    void configurePermissions(QObject *sender);
    void restoreVolumeBookmarks() { grants_.restoreVolumeGrants(); }
    void restoreFolderBookmarks() { grants_.restoreFolderGrants(); }
    using VolumeGrantCompletion = QVOverviewGrants::VolumeGrantCompletion;
    void retainFolderAccessForURL(const std::string &url, std::function<void()> completion);
    void retainVolumeAccessForURL(const std::string &url, const std::string &expectedPath,
                                  VolumeGrantCompletion completion);
    const std::map<std::string, std::string> &unlockedVolumeURLs() const { return grants_.unlockedVolumes(); }
    const std::map<std::string, std::string> &unlockedFolderURLs() const { return grants_.unlockedFolders(); }
    // Whether the stored grants restored with the view have all been
    // answered (or given up on).
    bool isRestoringGrants() const { return grants_.isRestoring(); }
    // The Unlock Disk flow (see QVUnlockDiskFlow).
    void beginUnlockForVolumeButton(QVURLButton *button);
    void showFullDiskAccessRequiredForVolumeButton(QVURLButton *button);
    void cancelUnlock(QObject *sender);
    void acceptDroppedVolumeURL(const std::string &url);
    QDialog *unlockPanel() const { return unlock_.panel(); }
    QVURLButton *unlockingVolumeButton() const { return unlock_.unlockingButton(); }
    // Linux has no Full Disk Access gate; tests replace the answer.
    void setFullDiskAccessProvider(std::function<bool()> provider);

    // The folder lists (see QVOverviewFolderLists).
    std::vector<std::string> favoriteFolderPaths() const { return lists_.favoriteFolderPaths(); }
    std::vector<std::string> removedOverviewPaths() const { return lists_.removedPaths(); }
    bool isURLRemovedFromOverview(const std::string &url) const { return lists_.isRemoved(url); }
    void setURLRemovedFromOverview(const std::string &url, bool removed) { lists_.setRemoved(url, removed); }
    void rememberFolderURL(const std::string &url) { lists_.rememberFolder(url); }
    // Whether `url` is a listed or starred folder under any spelling. The
    // file system is asked on the probe pool and `completion` runs on the
    // main thread; a listed folder whose disk does not answer in time (a
    // dead network mount) counts as another folder unless spelt the same.
    void isFolderURLAlreadyAdded(const std::string &url, std::function<void(bool)> completion);
    // Adds the folder at `url` to the list, or tells that it is already
    // added, once the file system has answered.
    void addFolderUnlessAlreadyAdded(const std::string &url);
    // Whether `url` is a disk on the overview under any spelling, asked as
    // the folder question above is.
    void isVolumeURLAlreadyAdded(const std::string &url, std::function<void(bool)> completion);
    void presentAlreadyAddedAlertForURL(const std::string &url, const QString &itemType);
    bool isFavoriteURL(const std::string &url) const { return lists_.isFavorite(url); }
    void setURLFavorite(const std::string &url, bool favorite);
    void toggleFavoriteButton(QVFavoriteButton *button);

    // The row menu and its actions. `showRowActions` pops the menu up;
    // `rowActionsMenu` builds it (the caller owns it).
    void showRowActions(QVActionMenuButton *button);
    QMenu *rowActionsMenu(QVActionMenuButton *button);
    void rescanFromRowMenu(QVActionMenuButton *button);
    void toggleFavoriteFromRowMenu(QVActionMenuButton *button);
    void showInFinderFromRowMenu(QVActionMenuButton *button);
    void getInfoFromRowMenu(QVActionMenuButton *button);
    void forgetFromRowMenu(QVActionMenuButton *button);
    void removeFromRowMenu(QVActionMenuButton *button);

    // Add Hard Disk (see QVAddHardDiskFlow).
    void addHardDisk(QObject *sender);
    void availableVolumeURLsForAdding(std::function<void(std::vector<std::string>)> completion);
    void completeAddingVolumeURL(const std::string &url) { addHardDisk_.complete(url); }
    void dismissAddHardDiskSheet() { addHardDisk_.dismiss(); }
    QDialog *addHardDiskSheet() const { return addHardDisk_.sheet(); }
    QVAddDiskViewController *addHardDiskController() const { return addHardDisk_.controller(); }
    // The stored folder list as read: entries that are not text or are
    // empty dropped, paths standardized, each path once (its first place).
    static std::vector<std::string> readKnownFolderPaths(const QVSettingsFile &defaults);

    // Handlers installed by the owner.
    const RootHandler &showResultHandler() const { return showResultHandler_; }
    void setShowResultHandler(RootHandler handler) { showResultHandler_ = std::move(handler); }
    const RootHandler &forgetResultHandler() const { return forgetResultHandler_; }
    void setForgetResultHandler(RootHandler handler) { forgetResultHandler_ = std::move(handler); }
    const RemoveScansHandler &removeScansForURLHandler() const { return removeScansForURLHandler_; }
    void setRemoveScansForURLHandler(RemoveScansHandler handler) { removeScansForURLHandler_ = std::move(handler); }
    const std::function<void()> &scanDidBeginHandler() const { return scanDidBeginHandler_; }
    void setScanDidBeginHandler(std::function<void()> handler) { scanDidBeginHandler_ = std::move(handler); }
    const ScanDidEndHandler &scanDidEndHandler() const { return scanDidEndHandler_; }
    void setScanDidEndHandler(ScanDidEndHandler handler) { scanDidEndHandler_ = std::move(handler); }
    const RootHandler &scanCompletedHandler() const { return scanCompletedHandler_; }
    void setScanCompletedHandler(RootHandler handler) { scanCompletedHandler_ = std::move(handler); }
    // What Scan History asks of the delegate around a removal of retained scans.
    void setRetainedScansHandlers(QVRetainedScansHandlers handlers) { retainedScansHandlers_ = std::move(handlers); }
    // The Settings sheet and the Full Disk Access explanation (the delegate's).
    void setShowSettingsHandler(std::function<void()> handler) { showSettingsHandler_ = std::move(handler); }
    void setOpenFullDiskAccessSettingsHandler(std::function<void()> handler)
    {
        openFullDiskAccessSettingsHandler_ = std::move(handler);
    }

    // Where the disk list comes from (tests list a disk of their own).
    void setVolumeListProvider(VolumeListProvider provider) { disks_.setListProvider(std::move(provider)); }
    // How long a disk's figures may take before the row says "Unknown
    // capacity", and how long any location may take to answer the
    // overview's questions (whether it is there, the same as a listed one,
    // granted) before it counts as not answering.
    void setVolumeProbeTimeout(int milliseconds);
    void setVolumeReader(QVVolumeProbe::Reader reader) { disks_.setReader(std::move(reader)); }
    // How folder snapshots are taken (the scanner's own pass by default).
    using SnapshotHandler = QVFolderFreshnessChecker::SnapshotHandler;
    using SnapshotCapturer = QVFolderFreshnessChecker::SnapshotCapturer;
    void setSnapshotCapturer(SnapshotCapturer capturer) { freshness_.setSnapshotCapturer(std::move(capturer)); }
    // How long a freshness check may take before it counts as not examined
    // (the row then offers its saved result as one that may have changed).
    static constexpr int defaultFreshnessCheckTimeoutMs = QVFolderFreshnessChecker::defaultTimeoutMs;
    void setFreshnessCheckTimeout(int milliseconds) { freshness_.setTimeout(milliseconds); }

    // State, for the shell and for tests.
    const std::map<std::string, QVScanNodePtr> &folderResultsByPath() const { return results_.byPath(); }
    const std::vector<std::string> &knownFolderPaths() const { return lists_.knownFolderPaths(); }
    const std::set<std::string> &staleFolderPaths() const { return freshness_.stalePaths(); }
    const std::set<std::string> &checkingFolderPaths() const { return freshness_.checkingPaths(); }
    const std::map<std::string, double> &lastFreshnessCheckByPath() const { return freshness_.lastCheckByPath(); }
    std::map<std::string, double> scanProgressByPath() const { return scans_.progressByPath(); }
    bool isScanningPath(const std::string &path) const { return scans_.isScanning(path); }
    size_t runningScanCount() const { return scans_.runningCount(); }
    const std::map<std::string, double> &volumeIdleValuesByPath() const { return volumeIdleValuesByPath_; }
    QVURLButton *volumeButtonForPath(const std::string &path) const { return rows_.volumeButtonForPath(path); }
    const std::vector<QPointer<QVOverviewRowView>> &volumeRows() const { return rows_.volumeRows(); }
    const std::vector<QPointer<QVOverviewRowView>> &folderRows() const { return rows_.folderRows(); }
    QLabel *statusLabel() const { return bottomBar_ ? bottomBar_->statusLabel() : nullptr; }
    QPushButton *configurePermissionsButton() const
    {
        return bottomBar_ ? bottomBar_->configurePermissionsButton() : nullptr;
    }
    QPushButton *addHardDiskButton() const { return bottomBar_ ? bottomBar_->addHardDiskButton() : nullptr; }
    QPushButton *toolsButton() const { return bottomBar_ ? bottomBar_->toolsButton() : nullptr; }
    QPushButton *toolsMenuButton() const { return bottomBar_ ? bottomBar_->toolsMenuButton() : nullptr; }
    QProgressBar *progressIndicator() const { return bottomBar_ ? bottomBar_->progressIndicator() : nullptr; }
    QPushButton *cancelButton() const { return bottomBar_ ? bottomBar_->cancelButton() : nullptr; }
    QVLauncherProgress *launcherProgress() const { return launcherProgress_; }

signals:
    // A running scan's row now shows `value` (0 to 0.995), or activity
    // without a value (-1) for a scan without an estimate.
    void scanProgressShown(const QString &path, double value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A row's location, which its menu's actions and questions act on.
    struct RowLocation {
        std::string path;
        bool isDisk = false;
    };

    // The parts' hooks into the controller.
    QVFolderFreshnessChecker::Hooks freshnessHooks();
    QVOverviewGrants::Hooks grantHooks();
    QVUnlockDiskFlow::Hooks unlockHooks();
    QVAddHardDiskFlow::Hooks addHardDiskHooks();
    QVRemoveLocationFlow::Hooks removeHooks();
    void connectParts();
    void loadView();
    QWidget *window() const;
    // Asks to unlock the disk kept for the start-up question once whether it
    // can be read is known, when it cannot.
    void considerStartupAccessPrompt();
    void grantsRestored(bool volumes);
    void installSavedRoots(const QVScanNodeList &roots);
    // The dropped folder or disk at `path`, once it is known to be a folder.
    void scanDroppedDirectory(const std::string &path);
    void scanDroppedVolume(const std::string &path);
    // The disk at `path` was granted: it is scanned, or told to need full disk access.
    void unlockedVolume(const std::string &path);

    // Rows.
    // The disk row's state; takes the gauge value kept from before a scan
    // that has ended.
    QVDiskRowState diskRowState(const std::string &path);
    void probeVolume(const std::string &path);
    void refreshVolumeRow(const std::string &path);
    void refreshVolumeRows();
    QVFolderRowState folderRowState(const std::string &path, QVScanNodePtr root) const;
    void checkFolderForUser(const std::string &path, QVScanNodePtr root);
    // Only the row of the location whose state changed is brought up to
    // date: with many folders listed, rebuilding them all would stall the window.
    void refreshLocationRow(const std::string &path);

    // Scans. Every way of scanning ends here: a disk is measured as its
    // volume, with its used space as the estimate, once it may be read (the
    // Unlock Disk sheet opens otherwise); a folder as a folder, listed and
    // no longer marked.
    void startScan(const std::string &path, QVOverviewScanRunner::Kind kind);
    void scanProgressed(const std::string &path, double shown);
    void scanEnded(const std::string &path, const QVOverviewScanRunner::Outcome &outcome);
    void showRunningScanStatus();

    // Whether `url` is one of `listed` under any spelling; never when removed.
    void isURLListed(const std::string &url, const std::vector<std::string> &listed,
                     std::function<void(bool)> completion);
    // The row menu's actions, bound to the row's location, never to its
    // widgets: a row goes when its location leaves the list or the disks
    // are listed again, so a menu or a question may outlive its row.
    RowLocation rowLocation(const QVActionMenuButton *button) const;
    void rowMenuChose(const RowLocation &location, QVOverviewRowMenu::Action action);
    void rescanLocation(const RowLocation &location);
    void showInfoOfLocation(const RowLocation &location);
    // The location's saved scans are gone: so is all the overview kept of it.
    void removedLocation(const std::string &path, bool disk);
    // Locations the user asked to remove: their late results, saves and
    // prompts are dropped.
    bool isLocationBeingRemoved(const std::string &path) const;
    QString locationDisplayName(const RowLocation &location) const;

    QPointer<QVScanDropView> view_;
    QVOverviewFolderLists lists_;
    QVOverviewResults results_;
    QVOverviewDisks disks_;
    QVOverviewGrants grants_;
    QVFolderFreshnessChecker freshness_;
    QVOverviewScanRunner scans_;
    QVOverviewRowList rows_;
    QVUnlockDiskFlow unlock_;
    QVAddHardDiskFlow addHardDisk_;
    QVRemoveLocationFlow remove_;
    QVOverviewBottomBar *bottomBar_ = nullptr;
    QVLauncherProgress *launcherProgress_ = nullptr;
    // A disk row's gauge value from before its scan, shown again once after it.
    std::map<std::string, double> volumeIdleValuesByPath_;
    QPointer<QDialog> scanHistoryWindow_;
    QPointer<QVScanHistoryViewController> scanHistoryController_;
    bool presentedStartupAccessPrompt_ = false;
    // The disk the start-up question waits to know about.
    std::optional<std::string> startupAccessPromptPath_;

    RootHandler showResultHandler_;
    RootHandler forgetResultHandler_;
    RemoveScansHandler removeScansForURLHandler_;
    std::function<void()> scanDidBeginHandler_;
    ScanDidEndHandler scanDidEndHandler_;
    RootHandler scanCompletedHandler_;
    QVRetainedScansHandlers retainedScansHandlers_;
    std::function<void()> showSettingsHandler_;
    std::function<void()> openFullDiskAccessSettingsHandler_;
};
