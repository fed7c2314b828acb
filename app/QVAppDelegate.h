#pragma once
// The application's hub: launch (one instance per user), the main window and
// its content (the overview or one browser), the About and Settings sheets,
// and the permission questions of the overview. The two view controllers
// never call each other: they call the handlers installed here. The menu bar
// (QVMainMenu) sends the application's commands here and forwards the
// browser's commands to the browser shown.

#include "app/QVScanMarker.h"
#include "engine/store/QVScanHistoryFiles.h"
#include "engine/QVScanNode.h"
#include "overview/QVOverviewViewController.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

class QMainWindow;
class QMenuBar;
class QVAboutWindow;
class QVInstanceChannel;
class QVMainMenu;
class QVScanBrowserViewController;
class QVSettingsPanel;
class QVSettingsFile;
class QVWindowActivation;
struct QVError;

class QVAppDelegate : public QObject {
    Q_OBJECT
public:
    explicit QVAppDelegate(QVSettingsFile &defaults, QObject *parent = nullptr);
    ~QVAppDelegate() override;

    // Launch and termination, in the order the application calls them.
    void applyBundledApplicationIcon();
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // Window content.
    void showOverview();
    void showBrowserWithRoot(QVScanNodePtr root);

    // Menus and About. The menu bar and the forwarding of the browser's
    // commands belong to the main menu; these are the commands it sends here.
    void buildMenus();
    void showAbout(QObject *sender);
    void dismissAbout(QObject *sender);
    void showHelp(QObject *sender);
    void scanFolder(QObject *sender);
    void goToOverview(QObject *sender);
    void quit(QObject *sender);

    // Settings and permissions.
    void showSettings(QObject *sender);
    // Linux has no per-application disk gate: always true.
    bool hasFullDiskAccess() const;
    // The disks this user has complete access to, each once, as
    // standardized paths: the listed disks whose mount root this user can
    // list and enter, and the disks of stored grants that still name the
    // same disk at their path and whose folder this user can enter. Found on
    // a worker with a timeout (a dead network mount is not counted and never
    // blocks the window); `completion` runs on the main thread.
    void findUnlockedDisks(std::function<void(std::vector<std::string>)> completion) const;
    // How many disks findUnlockedDisks finds.
    void validVolumeUnlockCount(std::function<void(unsigned long)> completion) const;
    void refreshPermissionStatus();
    // Explains in an alert that Linux grants disk access through file
    // permissions (there is no access setting to open).
    void openFullDiskAccessSettings(QObject *sender);
    // Shows the application's program file in the desktop's file manager.
    void showApplicationInFinder(QObject *sender);

    // Scan cache and history: the files live in the application data
    // folder (QVScanHistoryFiles); the overview's handlers reach these.
    std::string cacheURL() const;
    std::string legacyCacheURL() const;
    std::string scanMarkerURL() const;
    std::string historyDirectoryURL() const;
    void beginPersistentScan();
    void endPersistentScanCompleted(bool flag);
    // At launch: drops the marker of a run that ended during a scan and the
    // temporary files such a run left, and the empty records a killed
    // cleanup left in the home trash. Runs only while the lock is held.
    void discardInterruptedScanIfNeeded();
    void acceptCompletedScan(QVScanNodePtr root);
    void scheduleNextScanCompletionPrompt();
    void presentNextScanCompletionPrompt();
    void saveCachedScanForRoot(QVScanNodePtr root, uint64_t generation);
    void loadCachedScanAsynchronously();
    void forgetScanResult(QVScanNodePtr root);
    void removeAllScansForURL(const std::string &location, QVOverviewViewController::RemoveScansCompletion completion);
    void runRemovalOfLocation(const std::string &location, QVOverviewViewController::RemoveScansCompletion completion);
    void saveOfLocationEnded(const std::string &location);
    // Scan History is about to remove these retained scans: every result
    // read from them is let go of (the overview's rows, the cached root).
    void releaseRetainedScans(const std::vector<std::string> &files);
    // They were removed: a row that showed one of them shows the newest
    // scan of its location left, read in the background.
    void retainedScansRemoved(const std::vector<std::string> &files, const std::vector<std::string> &locations);
    // The two above as Scan History's handlers, holding the delegate weakly.
    QVRetainedScansHandlers retainedScansHandlers();
    uint64_t scanGeneration() const { return scanGeneration_; }
    const QVScanNodeList &completedScanPromptQueue() const { return completedScanPromptQueue_; }
    bool isPresentingScanCompletionPrompt() const { return presentingScanCompletionPrompt_; }
    // The name a finished scan is offered under.
    static QString scanPromptName(const QVScanNodePtr &root);
    // Called when a save of a finished scan ends, after its result is in
    // place (tests wait for it).
    void setScanSaveObserver(std::function<void()> observer) { scanSaveObserver_ = std::move(observer); }

    // State.
    QMainWindow *window() const;
    QMenuBar *mainMenu() const;
    QVOverviewViewController *overviewController() const { return overviewController_; }
    QVScanBrowserViewController *browserController() const { return browserController_; }
    QVScanNodePtr cachedRoot() const { return cachedRoot_; }
    int instanceLockFD() const { return instanceLockFD_; }
    bool isDuplicateInstance() const { return duplicateInstance_; }
    // The lock file could not be opened or locked: the user was told, and the
    // application ends.
    bool launchFailed() const { return launchFailed_; }
    QVAboutWindow *aboutWindow() const { return aboutWindow_; }
    QVSettingsPanel *settingsPanel() const;
    // The lock file of this user's instance.
    static std::string instanceLockPath();

    // How the application ends (the Quit command, a duplicate launch, a
    // failed launch). By default the event loop exits with the code on its
    // next turn. Tests replace it.
    void setTerminateHandler(std::function<void(int exitCode)> handler) { terminateHandler_ = std::move(handler); }

protected:
    // The controllers the window shows. Tests override these to observe
    // what the shell asks of them.
    virtual QVOverviewViewController *makeOverviewController();
    virtual QVScanBrowserViewController *makeBrowserController(QVScanNodePtr root);

private:
    // Launch.
    void registerScanSettingsDefaults();
    void takeInstanceLock();
    void listenForActivationRequests();
    void reportLockFailure(const QVError &error);
    void terminate(int exitCode);
    void createWindow();
    // Brings the window forward; `activationToken` is the desktop's token of
    // the launch that asked (empty at this launch).
    void activateMainWindow(const QByteArray &activationToken);

    // Window content.
    void setWindowContent(QWidget *view);
    bool refuseContentSwitchUnderSheet(const QWidget *next) const;
    void installOverviewHandlers();
    void installBrowserHandlers();
    void dropBrowser();

    // Settings.
    void showDiskUnlockCount(unsigned long unlocked);
    void settingsPanelDidEnd();
    QWidget *topSheetHost() const;

    // Scan cache and history.
    void finishSavingScan(const QVScanNodePtr &root, uint64_t generation, const std::string &cachePath,
                          const std::string &pendingPath, const std::string &historyPath,
                          const QVScanHistoryFiles::SaveResult &result);
    void forgetScan(const QVScanNodePtr &root, const std::string &location);
    void finishRestoringScans(QVScanHistoryFiles::Restored restored);
    void presentNextSaveFailure();
    void finishSavesInProgress();
    void showWarningSheet(const QString &message, const QString &informative);
    bool overviewIsShown() const;

    QVSettingsFile &defaults_;
    QPointer<QMainWindow> window_;
    QVMainMenu *mainMenu_ = nullptr;
    QVOverviewViewController *overviewController_ = nullptr;
    QVScanBrowserViewController *browserController_ = nullptr;
    QVScanNodePtr cachedRoot_;
    int instanceLockFD_ = -1;
    bool duplicateInstance_ = false;
    bool launchFailed_ = false;
    uint64_t scanGeneration_ = 0;
    QVScanMarker scanMarker_;
    // Tells the answer of the latest permission refresh from older ones.
    uint64_t permissionRefreshGeneration_ = 0;
    QVScanNodeList completedScanPromptQueue_;
    bool presentingScanCompletionPrompt_ = false;
    bool scanCompletionPromptCheckScheduled_ = false;
    std::vector<QVError> saveFailures_;
    int savesInProgress_ = 0;
    // Saves under way per location, and the removals of a location that
    // wait for its saves: a History file must not appear after its
    // location's files were collected for removal.
    std::map<std::string, int> savesInProgressByLocation_;
    std::map<std::string, std::vector<QVOverviewViewController::RemoveScansCompletion>> removalsWaitingForSaves_;
    // Locations being removed: their finished scans are neither saved nor offered.
    std::set<std::string> removingLocations_;
    // Locations whose shown result was let go of before a removal in Scan
    // History: their rows take the newest scan left once it is done.
    std::set<std::string> locationsAwaitingRestore_;
    bool presentingSaveFailure_ = false;
    std::function<void()> scanSaveObserver_;
    QVInstanceChannel *instanceChannel_ = nullptr;
    QVWindowActivation *windowActivation_ = nullptr;
    QVAboutWindow *aboutWindow_ = nullptr;
    QPointer<QVSettingsPanel> settingsPanel_;
    std::function<void(int)> terminateHandler_;
};
