#pragma once
// The start screen: the disks and folders, their last scans, and the scans
// running now. The application delegate owns it, creates it once and
// reaches it through the operations below; the overview reaches the delegate
// only through the handlers the delegate installs.
//
// Every table below is keyed by the location's standardized path. None of
// it is stored: only the folder list is kept in the user defaults.

#include "engine/QVScanNode.h"
#include "platform/QVError.h"
#include "overview/QVOverviewRowView.h"
#include "overview/QVScanDropView.h"
#include "overview/QVURLButton.h"
#include "platform/QVVolumeProbe.h"
#include "platform/gui/QVElidedLabel.h"
#include "reports/QVRetainedScansHandlers.h"
#include "settings/QVSettingsFile.h"

#include <QColor>
#include <QDialog>
#include <QObject>
#include <QString>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVActionMenuButton;
class QVAddDiskViewController;
class QVFavoriteButton;
class QVAlert;
class QVBoxLayout;
class QVDirectoryScanner;
class QVLauncherProgress;
class QVElidedLabel;
class QVOverviewRowView;
class QVResultButton;
class QVScanDropView;
class QVScanHistoryViewController;
class QVURLButton;
class QWidget;

// The user-defaults keys of the folder lists, each an array of paths: the
// added folders, the starred folders, and the disks and folders the user
// removed from the overview.
inline constexpr const char *QVKnownFolderPathsKey = "QVKnownFolderPaths";
inline constexpr const char *QVFavoriteFolderPathsKey = "QVFavoriteFolderPaths";
inline constexpr const char *QVRemovedOverviewPathsKey = "QVRemovedOverviewPaths";

class QVOverviewViewController : public QObject {
    Q_OBJECT
public:
    using RootHandler = std::function<void(QVScanNodePtr root)>;
    using RemoveScansCompletion = std::function<void(std::optional<QVError> error)>;
    using RemoveScansHandler = std::function<void(const std::string &location, RemoveScansCompletion completion)>;
    using ScanDidEndHandler = std::function<void(bool flag)>;
    // (changed, examined)
    using FreshnessCompletion = std::function<void(bool changed, bool examined)>;
    // The mount points of the disks to list (the real disk list by default).
    using VolumeListProvider = std::function<std::vector<std::string>()>;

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
    QVScanNodePtr cachedRoot() const { return cachedRoot_; }
    void setCachedRoot(QVScanNodePtr root);
    // The newest saved scan of each location, newest first, handed over at
    // launch. Where a location has several, its row keeps the result with
    // the later scan date (the first of equal ones).
    void restoreCachedScanRoots(QVScanNodeList roots);
    const QVScanNodeList &restoredScanRoots() const { return restoredScanRoots_; }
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
    QDialog *scanHistoryWindow() const;
    QVScanHistoryViewController *scanHistoryController() const;

    // Rows.
    void reloadVolumes();
    void addVolumeRow(const std::string &url);
    void refreshCachedRow();
    void addFolderRowForURL(const std::string &url, QVScanNodePtr root);
    // Rebuilds the one folder row of `path` in its place (the list of
    // folders is unchanged).
    void refreshFolderRow(const std::string &path);
    void folderPrimaryButton(QVResultButton *button);
    void scanVolumeButton(QVURLButton *button);
    void presentChangedFolderChoiceForRoot(QVScanNodePtr root, const std::string &url);
    QVActionMenuButton *actionMenuButtonForURL(const std::string &url, QVScanNodePtr root,
                                               QAbstractButton *primaryButton);

    // Scans.
    void scanURL(const std::string &url, QVURLButton *volumeButton = nullptr);
    void showOverviewToolsMenu(QObject *sender);
    void cancelScan(QObject *sender);
    // The launcher progress shows `progress`, or activity without a percentage.
    void showDockProgress(std::optional<double> progress);
    void clearDockProgress();

    // The texts a row shows for its state.
    struct FolderStatus {
        QString text;
        QColor color;
    };
    static FolderStatus folderStatus(bool scanning, bool checking, bool stale, bool undated);
    static QString folderButtonTitle(bool scanning, bool userChecking, bool hasResult);
    static QString volumeButtonTitle(bool completeAccess, bool hasResult, bool scanning);

    // Access. A disk is unlocked when it has a grant started in this run,
    // or when this user can list and enter its top folder (or that has not
    // been found out yet: the scan then reports what it cannot read).
    bool hasFullDiskAccess() const;
    bool isVolumeUnlocked(const std::string &url) const;
    bool hasCompleteVolumeAccess(const std::string &url) const;
    void updatePermissionButtonVisibility();
    void configurePermissions(QObject *sender);
    // The stored grants: kept while they name the same item at their path
    // (a disk that is merely not mounted keeps its grant), dropped when
    // another item is there, the item moved, or access is refused.
    void restoreVolumeBookmarks();
    void restoreFolderBookmarks();
    // Grants are asked of the file system on the probe pool, so a disk that
    // never answers cannot freeze the window; one that does not answer in
    // time is not granted. The completions run on the main thread (and not
    // at all once this controller is gone).
    using VolumeGrantCompletion = std::function<void(bool retained, const QVError &error)>;
    void retainFolderAccessForURL(const std::string &url, std::function<void()> completion);
    void retainVolumeAccessForURL(const std::string &url, const std::string &expectedPath,
                                  VolumeGrantCompletion completion);
    const std::map<std::string, std::string> &unlockedVolumeURLs() const { return unlockedVolumeURLs_; }
    const std::map<std::string, std::string> &unlockedFolderURLs() const { return unlockedFolderURLs_; }
    // Whether the stored grants restored with the view have all been
    // answered (or given up on).
    bool isRestoringGrants() const { return grantRestoresUnderWay_ != 0; }
    // The Unlock Disk flow.
    void beginUnlockForVolumeButton(QVURLButton *button);
    void showFullDiskAccessRequiredForVolumeButton(QVURLButton *button);
    void cancelUnlock(QObject *sender);
    // Grants the disk being unlocked once the dropped item's disk is known
    // (asked off the main thread).
    void acceptDroppedVolumeURL(const std::string &url);
    QDialog *unlockPanel() const { return unlockPanel_.data(); }
    QVURLButton *unlockingVolumeButton() const { return unlockingVolumeButton_.data(); }
    // Linux has no Full Disk Access gate; tests replace the answer.
    void setFullDiskAccessProvider(std::function<bool()> provider) { fullDiskAccessProvider_ = std::move(provider); }

    // The folder lists.
    std::vector<std::string> favoriteFolderPaths() const;
    std::vector<std::string> removedOverviewPaths() const;
    bool isURLRemovedFromOverview(const std::string &url) const;
    void setURLRemovedFromOverview(const std::string &url, bool removed);
    void rememberFolderURL(const std::string &url);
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
    bool isFavoriteURL(const std::string &url) const;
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

    // Add Hard Disk.
    void addHardDisk(QObject *sender);
    // The mounted disks not on the overview, in the order offered; the file
    // system is asked as for isVolumeURLAlreadyAdded.
    void availableVolumeURLsForAdding(std::function<void(std::vector<std::string>)> completion);
    void completeAddingVolumeURL(const std::string &url);
    void dismissAddHardDiskSheet();
    QDialog *addHardDiskSheet() const { return addHardDiskSheet_.data(); }
    QVAddDiskViewController *addHardDiskController() const;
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
    void setVolumeListProvider(VolumeListProvider provider) { volumeListProvider_ = std::move(provider); }
    // How long a disk's figures may take before the row says "Unknown capacity",
    // and how long a listed folder's disk may take to tell whether a new
    // folder is that one.
    void setVolumeProbeTimeout(int milliseconds) { volumeProbeTimeout_ = milliseconds; }
    void setVolumeReader(QVVolumeProbe::Reader reader) { volumeReader_ = std::move(reader); }
    // How folder snapshots are taken (the scanner's own pass by default).
    using SnapshotHandler = std::function<void(uint64_t fingerprint, uint64_t itemCount, std::optional<QVError> error)>;
    using SnapshotCapturer = std::function<void(const std::string &url, SnapshotHandler completion)>;
    void setSnapshotCapturer(SnapshotCapturer capturer) { snapshotCapturer_ = std::move(capturer); }
    // How long a freshness check may take before it counts as not examined
    // (the row then offers its saved result as one that may have changed).
    static constexpr int defaultFreshnessCheckTimeoutMs = 30000;
    void setFreshnessCheckTimeout(int milliseconds) { freshnessCheckTimeout_ = milliseconds; }

    // State, for the shell and for tests.
    const std::map<std::string, QVScanNodePtr> &folderResultsByPath() const { return folderResultsByPath_; }
    const std::vector<std::string> &knownFolderPaths() const { return knownFolderPaths_; }
    const std::set<std::string> &staleFolderPaths() const { return staleFolderPaths_; }
    const std::set<std::string> &checkingFolderPaths() const { return checkingFolderPaths_; }
    const std::map<std::string, double> &lastFreshnessCheckByPath() const { return lastFreshnessCheckByPath_; }
    const std::map<std::string, double> &scanProgressByPath() const { return scanProgressByPath_; }
    bool isScanningPath(const std::string &path) const { return scannersByPath_.count(path) != 0; }
    size_t runningScanCount() const { return scannersByPath_.size(); }
    const std::map<std::string, double> &volumeIdleValuesByPath() const { return volumeIdleValuesByPath_; }
    QVURLButton *volumeButtonForPath(const std::string &path) const;
    const std::vector<QPointer<QVOverviewRowView>> &volumeRows() const { return volumeRows_; }
    const std::vector<QPointer<QVOverviewRowView>> &folderRows() const { return folderRows_; }
    QLabel *statusLabel() const { return statusLabel_; }
    QPushButton *configurePermissionsButton() const { return configurePermissionsButton_; }
    QPushButton *addHardDiskButton() const { return addHardDiskButton_; }
    QPushButton *toolsButton() const { return toolsButton_; }
    QPushButton *toolsMenuButton() const { return toolsMenuButton_; }
    QProgressBar *progressIndicator() const { return progress_; }
    QPushButton *cancelButton() const { return cancelButton_; }
    QVLauncherProgress *launcherProgress() const { return launcherProgress_; }

signals:
    // A running scan's row now shows `value` (0 to 0.995), or activity
    // without a value (-1) for a scan without an estimate.
    void scanProgressShown(const QString &path, double value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadView();
    // Asks to unlock the disk kept for the start-up question once whether it
    // can be read is known, when it cannot.
    void considerStartupAccessPrompt();
    void installSavedRoots(const QVScanNodeList &roots);
    void buildBottomBar(QWidget *root);
    QWidget *window() const;
    // A new alert to show as a sheet on the overview's window, with that
    // window in `host`; null, after a beep, when another sheet is up.
    QVAlert *makeOverviewAlert(QWidget **host) const;
    std::vector<std::string> listedVolumePaths() const;
    // The dropped folder or disk at `path`, once it is known to be a folder.
    void scanDroppedDirectory(const std::string &path);
    void scanDroppedVolume(const std::string &path);
    // Grants the disk of `button` when `dropped` is its mount point; says
    // why not otherwise.
    void grantDroppedVolume(QPointer<QVURLButton> button, const std::string &dropped);
    void finishGrantingDroppedVolume(QPointer<QVURLButton> button, bool retained, const QVError &error);
    // A disk dropped on the overview holds the unlocking button only for its grant.
    void releaseDroppedVolumeButton(QVURLButton *button);
    // For each of `paths`, whether it is the same file as one of
    // `candidates`: a path spelt like a candidate is, without asking; the
    // others are asked on the probe pool, where a candidate whose disk does
    // not answer in time counts as another file. `completion` runs on the main thread.
    void findListedPaths(const std::vector<std::string> &paths, const std::vector<std::string> &candidates,
                         std::function<void(std::vector<bool>)> completion);
    // The paths of the disk rows on screen.
    std::vector<std::string> volumeRowPaths() const;
    // Startup disk first, the others by name.
    void sortVolumesForAdding(std::vector<std::string> &paths) const;
    void presentAddHardDiskSheet(const std::vector<std::string> &disks);
    // Brings the open Add Hard Disk sheet forward; false when none is open.
    bool raiseAddHardDiskSheet();
    void finishAddingVolumeURL(const std::string &path, bool alreadyAdded);
    void finishGrantingAddedVolume(const std::string &path, bool retained, const QVError &error);

    // Disk rows.
    void probeVolume(const std::string &path);
    void applyVolumeFigures(const std::string &path, const QVVolumeFigures &figures);
    void refreshVolumeButton(QVURLButton *button);
    void applyVolumeCapacityTexts(QVURLButton *button);
    void setVolumeRowTitle(QVURLButton *button, const QString &title);
    QVOverviewRowView *rowOf(QWidget *control) const;
    void volumeGaugeClicked(QVURLButton *button);

    // Folder rows.
    void clearFolderRows();
    QVOverviewRowView *makeFolderRow(const std::string &url, QVScanNodePtr root);
    QString folderDisplayName(const std::string &url, const QVScanNodePtr &root) const;
    void checkFolderForUser(const std::string &path, QVScanNodePtr root);

    // Scans.
    void scanProgressed(const std::string &path, const QVDirectoryScanner *scanner, double fraction);
    void scanEnded(const std::string &path, const QVDirectoryScanner *scanner, QPointer<QVURLButton> button,
                   QVScanNodePtr root, const std::optional<QVError> &error, bool cancelled);
    // Starts the walk once the location has answered within the probe's
    // time; one that does not answer (a dead network mount) ends its scan
    // with that error and gets no walk, which would wait on it for ever.
    void startWalkOnceLocationAnswers(const std::string &path, QVDirectoryScanner *scanner,
                                      QPointer<QVURLButton> button, uint64_t estimate);
    // Asks the running scan of `path` to stop. A walk that has not stopped
    // within the probe's time is stuck in the kernel: its row ends as
    // cancelled at once and the walk is let go of, to end on its own.
    void cancelScanAtPath(const std::string &path);
    void endScanIfStillRunning(const std::string &path, uint64_t serial);
    // Lets go of a walk that was left to end on its own; true when
    // `scanner` was one.
    bool releaseAbandonedScanner(const QVDirectoryScanner *scanner);
    void showRunningScanStatus();
    void refreshLocationRow(const std::string &path);
    std::optional<double> meanEstimatedProgress() const;
    void startFreshnessCheck(const std::string &path, QVScanNodePtr root, FreshnessCompletion completion);
    // The snapshot of the folder at `url`, by the capturer tests set or by
    // the scanner's own pass once the folder's mount has answered.
    void captureFolderSnapshot(const std::string &url, SnapshotHandler answered);
    // Whether the item at `path` answers a look within the probe's time, on
    // the main thread.
    void askWhetherLocationAnswers(const std::string &path, std::function<void(bool answered)> then);
    static QVError folderDidNotAnswer(const std::string &path);
    void freshnessCheckAnswered(const std::string &path, const QVScanNodePtr &root,
                                const FreshnessCompletion &completion, uint64_t fingerprint, uint64_t itemCount,
                                const std::optional<QVError> &error);
    // A snapshot that answered after its check had run out of time.
    void lateSnapshotAnswered(const std::string &path, const QVScanNodePtr &root, uint64_t fingerprint,
                              uint64_t itemCount, const std::optional<QVError> &error);
    // Notes when the folder was checked and, when the snapshot examined it
    // and `root` is still the folder's result, whether it changed; returns
    // whether the snapshot differs from `root`.
    bool recordFreshness(const std::string &path, const QVScanNodePtr &root, uint64_t fingerprint,
                         uint64_t itemCount, const std::optional<QVError> &error);
    void answerFreshnessWaiters(const std::string &path, const QVScanNodePtr &root, bool changed, bool examined);
    void storeKnownFolderPaths();
    bool addKnownFolderPath(const std::string &path);

    // Access.
    // What the file system says of a stored grant: whether it still holds,
    // and where its item is when it does and can be entered (empty for a
    // disk that is not mounted now).
    struct StoredGrantCheck {
        bool holds = false;
        std::string resolvedPath;
    };
    static StoredGrantCheck checkStoredGrant(const std::string &path, const QByteArray &data);
    void restoreBookmarks(const char *key, bool volumes);
    void finishRestoringBookmarks(const QString &key, bool volumes, const std::vector<std::string> &paths,
                                  const QVSettingsFile::PathDictionary &asked,
                                  const std::vector<std::optional<StoredGrantCheck>> &checks);
    void storeGrant(const char *key, const std::string &path, const QByteArray &data);
    QWidget *unlockAlertHost() const;
    void finishUnlock();
    // Locations the user asked to remove: their scans are cancelled and
    // their late results, saves and prompts are dropped.
    bool isLocationBeingRemoved(const std::string &path) const;
    // A row's location, which its menu's actions and questions act on.
    struct RowLocation {
        std::string path;
        bool isDisk = false;
    };
    RowLocation rowLocation(const QVActionMenuButton *button) const;
    QVScanNodePtr resultOfLocation(const RowLocation &location) const;
    void rescanLocation(const RowLocation &location);
    void toggleFavoriteOfLocation(const RowLocation &location);
    void showLocationInFileManager(const RowLocation &location);
    void showInfoOfLocation(const RowLocation &location);
    void forgetResultOfLocation(const RowLocation &location);
    void askToRemoveLocation(const RowLocation &location);
    void removeLocation(const RowLocation &location, const QString &name);
    void forgetLocationState(const std::string &path);
    void storePathList(const char *key, const std::vector<std::string> &paths);
    // A stored list of paths as read: entries that are not text or are
    // empty dropped, paths standardized, each path once (its first place).
    static std::vector<std::string> readPathList(const QVSettingsFile &defaults, const char *key);
    QString locationDisplayName(const RowLocation &location) const;

    QVSettingsFile &defaults_;
    QPointer<QVScanDropView> view_;
    QVScanNodePtr cachedRoot_;

    std::map<std::string, QVScanNodePtr> folderResultsByPath_;
    std::vector<std::string> knownFolderPaths_;
    std::set<std::string> staleFolderPaths_;
    std::set<std::string> checkingFolderPaths_;
    // Folders whose check the user started with View: their rows show
    // "Checking…", disabled, until it answers.
    std::set<std::string> userCheckingFolderPaths_;
    std::map<std::string, double> lastFreshnessCheckByPath_;
    // Callers that asked while a check of the same folder was running.
    struct FreshnessWaiter {
        QVScanNodePtr root;
        FreshnessCompletion completion;
    };
    std::map<std::string, std::vector<FreshnessWaiter>> freshnessWaitersByPath_;
    // Folders whose last snapshot ran out of time and is still walking.
    std::set<std::string> overdueSnapshotPaths_;
    int freshnessCheckTimeout_ = defaultFreshnessCheckTimeoutMs;

    std::map<std::string, std::unique_ptr<QVDirectoryScanner>> scannersByPath_;
    // Walks whose rows ended while they still ran (cancelled but stuck on a
    // dead mount), kept until they end so that no later scan is taken for
    // them.
    std::vector<std::unique_ptr<QVDirectoryScanner>> abandonedScanners_;
    // Each running scan's own number, which no later scan of its location
    // shares (a scanner's address may be reused).
    std::map<std::string, uint64_t> scanSerialsByPath_;
    uint64_t lastScanSerial_ = 0;
    std::map<std::string, double> scanProgressByPath_;
    // Running scans that report a fraction (disks; folders have no estimate).
    std::set<std::string> estimatedScanPaths_;
    std::map<std::string, double> volumeIdleValuesByPath_;

    std::vector<std::pair<std::string, QPointer<QVURLButton>>> volumeButtonsByPath_;
    std::map<std::string, QVVolumeFigures> volumeFiguresByPath_;
    struct VolumeRowLabels {
        QPointer<QVOverviewRowView> row;
        QPointer<QVElidedLabel> name;
        QPointer<QVElidedLabel> detail;
    };
    std::map<std::string, VolumeRowLabels> volumeRowLabelsByPath_;
    std::vector<QPointer<QVOverviewRowView>> volumeRows_;
    std::vector<QPointer<QVOverviewRowView>> folderRows_;

    QVBoxLayout *rows_ = nullptr;
    QScrollArea *rowsScrollView_ = nullptr;
    QWidget *bottomBar_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QPushButton *configurePermissionsButton_ = nullptr;
    QPushButton *addHardDiskButton_ = nullptr;
    QPushButton *toolsButton_ = nullptr;
    QPushButton *toolsMenuButton_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QVLauncherProgress *launcherProgress_ = nullptr;
    std::map<std::string, std::string> unlockedVolumeURLs_;
    std::map<std::string, std::string> unlockedFolderURLs_;
    int grantRestoresUnderWay_ = 0;
    QPointer<QDialog> unlockPanel_;
    QPointer<QVURLButton> unlockingVolumeButton_;
    std::function<bool()> fullDiskAccessProvider_;
    std::set<std::string> removingPaths_;
    QPointer<QDialog> addHardDiskSheet_;
    QPointer<QVAddDiskViewController> addHardDiskController_;
    QVScanNodeList restoredScanRoots_;
    QPointer<QDialog> scanHistoryWindow_;
    QPointer<QVScanHistoryViewController> scanHistoryController_;
    bool presentedStartupAccessPrompt_ = false;
    // The disk the start-up question waits to know about.
    std::optional<std::string> startupAccessPromptPath_;

    VolumeListProvider volumeListProvider_;
    int volumeProbeTimeout_ = QVVolumeProbe::defaultTimeoutMilliseconds;
    QVVolumeProbe::Reader volumeReader_;
    SnapshotCapturer snapshotCapturer_;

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
