#pragma once
// The result view of one scan: the sunburst chart on the left, the current
// folder's list on the right, back, forward and the breadcrumb path above,
// and the Delete Queue bar with the Tools buttons along the bottom.
//
// A new browser is made for every result shown and never reused for
// another. The application delegate forwards the browser's menu commands
// to it; the browser reaches the delegate only through the handlers the
// delegate installs.
//
// The root of a whole-volume scan is shown through a volume presentation:
// the browser's own copy of the root level (the scanned tree is never
// changed), so parents are asked of parentOf(), never of a node directly.
//
// The public members below are also what the cleanup tools and the reports
// work with: the tree and navigation state, the list, the Delete Queue's
// items and views, the Tools buttons, and the display operations.
//
// Main thread only. The view is built the first time view() is asked for.

#include "browser/QVBrowserRootView.h"
#include "browser/QVCollectableFileSearch.h"
#include "browser/QVNavigationHistory.h"
#include "browser/sunburst/QVSunburstViewDelegate.h"
#include "cleanup/QVDeleteQueue.h"
#include "cleanup/QVFeatureFilesMode.h"
#include "cleanup/QVMoveHandler.h"
#include "cleanup/QVTrashCleanup.h"
#include "engine/QVScanNode.h"
#include "engine/QVScanSettings.h"
#include "engine/QVVolumePresentation.h"
#include "platform/QVError.h"
#include "platform/QVTrash.h"
#include "platform/gui/QVElidedLabel.h"
#include "platform/gui/QVPreviewPanel.h"
#include "reports/QVComparedItem.h"
#include "reports/QVRetainedScansHandlers.h"
#include "reports/QVSheetPresenter.h"
#include "widgets/QVBrowserListModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;
class QVKeyTableView;
class QVMarqueeDelegate;
class QVNodeButton;
class QVFeatureFilesViewController;
class QVSheetWindow;
class QVExportSavePanel;
class QVSummaryExporter;
class QComboBox;
class QVSunburstView;
class QVCollectorDeleteButton;
class QVCollectorDropView;
class QVCollectorIconView;
class QVCollectorPanelView;
class QVCollectorTableView;
class QVDeleteQueueController;
class QVAlert;
class QVScanStore;
struct QVError;

class QVScanBrowserViewController : public QObject, public QVSunburstViewDelegate {
    Q_OBJECT
public:
    explicit QVScanBrowserViewController(QVScanNodePtr rootNode, QObject *parent = nullptr);
    ~QVScanBrowserViewController() override;

    // The browser's root widget, built on first use.
    QWidget *view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // The root as it was handed over (the scanned tree).
    QVScanNodePtr rootNode() const { return rootNode_; }

    // --- Tree and navigation state ---------------------------------------

    // The root shown: the presented root of a volume, else the scanned root.
    const QVScanNodePtr &scanRoot() const { return scanRoot_; }
    // Replaces the tree (with a presentation of `root`); only stores.
    void setScanRoot(QVScanNodePtr root);
    // The folder the list shows and the chart centres on.
    const QVScanNodePtr &currentNode() const { return history_.current(); }
    // Only stores; refreshAnimated() shows it.
    void setCurrentNode(QVScanNodePtr node) { history_.setCurrent(std::move(node)); }
    // The node the chart previews while the pointer rests on it, else null.
    const QVScanNodePtr &summaryNode() const { return summaryNode_; }
    // The file the preview panel shows.
    const QVScanNodePtr &previewNode() const { return previewNode_; }
    QVScanNodeList &backHistory() { return history_.backHistory(); }
    QVScanNodeList &forwardHistory() { return history_.forwardHistory(); }
    const QVScanNodeList &backHistory() const { return history_.backHistory(); }
    const QVScanNodeList &forwardHistory() const { return history_.forwardHistory(); }
    // The parent of `node` as shown (null above the root).
    QVScanNode *parentOf(const QVScanNode &node) const;
    // What the reports that look back over the retained scans compare
    // `node` with in them.
    QVComparedItem comparedItem(const QVScanNode &node) const;

    // --- Views (null until the view is built) -----------------------------

    QVSunburstView *sunburstView() const { return sunburstView_; }
    QVKeyTableView *tableView() const { return tableView_; }
    QVBrowserListModel *listModel() const { return listModel_; }
    QVMarqueeDelegate *marqueeDelegate() const { return marqueeDelegate_; }
    QWidget *breadcrumbBar() const { return breadcrumbBar_; }
    QVElidedLabel *titleLabel() const { return titleLabel_; }
    QLabel *titleMarkerLabel() const { return titleMarkerLabel_; }
    QLabel *sizeLabel() const { return sizeLabel_; }
    QToolButton *backButton() const { return backButton_; }
    QToolButton *forwardButton() const { return forwardButton_; }
    QWidget *rightPanel() const { return rightPanel_; }
    // The "Tools" button of the footer and the chevron button beside it,
    // both of which open the Tools menu.
    QPushButton *specialFeaturesButton() const { return specialFeaturesButton_; }
    QPushButton *specialFeaturesMenuButton() const { return specialFeaturesMenuButton_; }
    QVPreviewPanel *previewPanel() const { return previewPanel_; }

    // --- Display ---------------------------------------------------------

    // `node`'s children in order without those of size 0 and those in the
    // Delete Queue.
    QVScanNodeList visibleChildrenForNode(const QVScanNodePtr &node) const;
    // The previewed node while there is one, else the current node.
    QVScanNodePtr displayedSummaryNode() const { return summaryNode_ ? summaryNode_ : currentNode(); }
    // Shows the current node: chart, title, size, list, back and forward,
    // the Tools buttons and the breadcrumbs. A folder still to be read
    // from its scan database is laid out off the main thread first.
    void refreshAnimated(bool animated);
    void rebuildBreadcrumbs();
    // Whether some real file at or below `node` is not in the Delete Queue
    // (answers remembered until the queue changes).
    bool nodeContainsCollectableFile(const QVScanNodePtr &node);
    // The root to show for `root`: its volume presentation (parents of the
    // presented nodes are then known to parentOf()).
    QVScanNodePtr prepareVolumePresentationForRoot(const QVScanNodePtr &root);
    // Folders the last collectable-file search had to open (0 when it
    // answered from what it remembered).
    size_t collectableSearchFoldersOpened() const { return collectableSearch_.foldersOpenedByLastSearch(); }
    // The most folders the collectable-file search may open on the main
    // thread; a longer search runs on a pool.
    static constexpr size_t quickSearchFolderLimit = 2000;

    // --- Navigation ------------------------------------------------------

    void navigateToNode(const QVScanNodePtr &node, bool recordHistory);
    void breadcrumbClicked(QVNodeButton *sender);
    void showOverview(QObject *sender = nullptr);

    // Menu commands (the sender is the menu item, unused).
    virtual void navigateBack(QObject *sender);
    virtual void navigateForward(QObject *sender);
    virtual void navigateToParent(QObject *sender);
    // Shows the current folder in the desktop's file manager.
    virtual void showCurrentFolderInFinder(QObject *sender);
    virtual void openCurrentFolderInTerminal(QObject *sender);
    virtual void collectSelectedItem(QObject *sender);
    virtual void removeAllCollectedItems(QObject *sender);

    // --- Actions ---------------------------------------------------------

    // Shows the selected file in the Preview window, or closes the window
    // when it already shows it (the space key).
    void showQuickLook();

    // --- List behaviour (also driven by tests) ---------------------------

    // Whether a row of the list can be selected now.
    bool shouldSelectRow(int row) const;
    void tableSelectionDidChange();
    void listRowClicked(int64_t row);
    void listRowHovered(int64_t row);
    // The child of the list's selected row among the current node's
    // visible children; null when there is none.
    QVScanNodePtr selectedChild() const;

    // --- Chart delegate --------------------------------------------------

    void sunburstDidChooseNode(const QVScanNodePtr &node) override;
    void sunburstDidRequestParent() override;
    void sunburstDidPreviewNode(const QVScanNodePtr &node) override;

    // --- Handlers installed by the owner ---------------------------------

    const std::function<void()> &showOverviewHandler() const { return showOverviewHandler_; }
    void setShowOverviewHandler(std::function<void()> handler) { showOverviewHandler_ = std::move(handler); }
    const std::function<void(const std::string &url)> &scanDroppedURLHandler() const { return scanDroppedURLHandler_; }
    void setScanDroppedURLHandler(std::function<void(const std::string &url)> handler)
    {
        scanDroppedURLHandler_ = std::move(handler);
    }
    const std::function<void(QVScanNodePtr root)> &snapshotDidChangeHandler() const { return snapshotDidChangeHandler_; }
    void setSnapshotDidChangeHandler(std::function<void(QVScanNodePtr root)> handler)
    {
        snapshotDidChangeHandler_ = std::move(handler);
    }
    // The user's scan settings, with which a cleanup snapshots the scanned
    // folder to keep the saved scan's figures of it true; none while the
    // settings cannot be read. Without a provider those figures are left
    // as they are.
    using ScanSettingsProvider = std::function<std::optional<QVScanSettings>()>;
    void setScanSettingsProvider(ScanSettingsProvider provider) { scanSettingsProvider_ = std::move(provider); }

    // Whether a node opens as a folder when chosen: a real folder, or a
    // group that holds items.
    static bool opensAsFolder(const QVScanNode &node);

    // --- Tools menu and report sheets -----------------------------------
    // (QVScanBrowserViewControllerTools.cpp)
    //
    // The Tools menu's entries send the browser actions by name: each is an
    // invokable method taking the sender (the menu item, unused).

    // Pops up the Tools menu below `sender` (the Tools button or its
    // chevron; null: at the browser's top-left corner).
    Q_INVOKABLE void showSpecialFeaturesMenu(QObject *sender);

    // The file finders below the current folder, leaving out the Delete
    // Queue's items.
    Q_INVOKABLE void findBigFiles(QObject *sender);
    Q_INVOKABLE void searchFiles(QObject *sender);
    Q_INVOKABLE void findDuplicates(QObject *sender);
    Q_INVOKABLE void showCleanupRecommendations(QObject *sender);
    // Opens the file finder of `mode` below the current folder, unless a
    // sheet is up or the browser has no window. True when it opened.
    bool presentSpecialFeaturesMode(QVFeatureFilesMode mode);

    // The one sheet slot shared by every tool and report ("special
    // features" is the code's word for the Tools menu's tools): the sheet
    // shown now (null when none), and the file finder or the report (or
    // loading) controller in it.
    QVSheetWindow *specialFeaturesSheet() const;
    QVFeatureFilesViewController *specialFeaturesController() const;
    QVSheetController *visualReportController() const;
    // Shows a report that is ready, `size` large, unless a sheet is up or
    // the browser has no window (the controller is then deleted). Its close
    // handler is installed here; a report that hands files on gets
    // moveHandler() from its opener first.
    bool presentVisualReportController(std::unique_ptr<QVSheetController> controller, const QString &title,
                                       QSize size);
    // Shows the loading window at once, runs `produce(cancelled)` on a pool
    // (History's own for one that reads earlier scans) and `build(value)`
    // on the main thread with what it returned, and puts the report built
    // in the loading window's place (see QVSheetPresenter).
    template <class Produce, class Build>
    bool presentLazyVisualReportWithTitle(const QString &title, const std::optional<QString> &subtitle, QSize size,
                                          Produce produce, Build build,
                                          QVSheetPresenter::ProducerReads reads = QVSheetPresenter::ProducerReads::Scan)
    {
        return sheetPresenter().presentLazyVisualReportWithTitle(title, subtitle, size, std::move(produce),
                                                                 std::move(build), reads);
    }
    // Hands nodes to the Delete Queue: each through collectURL(), in order,
    // then one refresh without animation; answers the nodes the queue
    // accepted. Holds the browser weakly (answers none once it is gone).
    QVMoveHandler moveHandler();
    QVSheetPresenter &sheetPresenter();

    // --- Delete Queue ------------------------------------------------------
    // (QVScanBrowserViewControllerCleanup.cpp: each forwards to the queue's
    // controller in cleanup/, which owns the queue and its views.)

    QVDeleteQueueController *deleteQueueController() const { return deleteQueueController_; }
    // The queued items in queue order.
    const QVScanNodeList &collectedNodes() const;
    // Their standardized paths, in queue order: the tools leave out every
    // item at or below one of them.
    std::vector<std::string> collectedPaths() const;
    // Whether `node`'s path is a queued item's path or below one.
    bool isNodeRepresentedInCollector(const QVScanNode &node) const;
    bool collectorExpanded() const;

    // Puts the item at `url` in the Delete Queue; queued items below it
    // leave the queue. False, changing nothing, for a path with no node, an
    // item of size 0, a group, a synthetic node and the root; true when the
    // item was added and when a queued item already holds it.
    // The answer comes through `done`, later when folders on the way had
    // to be read first (see QVDeleteQueueController::collectURLs()).
    void collectURL(const std::string &url, std::function<void(bool added)> done = {});
    // The same for many items at once (a tool handing on its choice), with
    // one change of the screen at the end; one answer per path.
    void collectURLs(const std::vector<std::string> &urls,
                     std::function<void(const std::vector<bool> &answers)> done = {});
    void returnCollectedNodesAtIndexes(const std::vector<size_t> &indexes, int64_t sourceRow);
    void removeSelectedCollectedItem(QObject *sender = nullptr);
    void removeCollectedItemButtonPressed(QAbstractButton *sender);
    // The badge: opens or closes the queue's panel.
    void toggleCollector(QObject *sender = nullptr);
    void setCollectorExpanded(bool expanded, bool animated);
    void refreshCollector();
    QVScanNodePtr nodeForURL(const std::string &url);
    void updateMainTableFromChildren(const QVScanNodeList &from, const QVScanNodeList &to);
    QRect rectInBrowserForMainRow(int64_t row) const;
    QRect rectInBrowserForCollectorRow(int64_t row) const;
    void animateNode(const QVScanNodePtr &node, const QRect &from, const QRect &to);

    // The Delete Queue's bar, badge, status text and Remove button.
    QVCollectorDropView *collectorView() const;
    QVCollectorIconView *collectorIcon() const;
    QLabel *collectorLabel() const;
    QPushButton *removeCollectedButton() const;
    QVCollectorDeleteButton *deleteButton() const;
    QVCollectorPanelView *collectorPanelView() const;
    QVCollectorTableView *collectorTableView() const;

    // --- Moving to the Trash and Undo Cleanup -----------------------------
    // (QVScanBrowserViewControllerCleanup.cpp, forwarding to QVTrashCleanup)

    QVTrashCleanup *trashCleanup() const { return trashCleanup_; }
    // The Delete button: asks, then moves the queued items to the Trash.
    void deleteCollectedItems(QObject *sender = nullptr);
    void moveCollectedItemsToTrash();
    bool isSafeDeletionURL(const std::string &url) const;
    // Reads the tree anew from the scan's database, keeping the current
    // folder (or its nearest ancestor still in the scan); hands the new
    // root to snapshotDidChangeHandler(). Just refreshes without a database.
    void reloadSnapshotPreservingCurrentPath();
    void showCleanupResult(size_t count, const std::optional<QVError> &snapshotError);
    void undoLastCleanup();
    QVAlert *deleteConfirmationAlert() const;
    uint64_t snapshotWaitAttempts() const;
    const std::vector<QVTrashedItem> &lastTrashMapping() const;
    const QVScanNodeList &lastTrashNodes() const;

    // --- Keyboard -----------------------------------------------------------
    // (QVScanBrowserViewControllerKeyboard.cpp)

    // Return or Enter in the list: enters the selected folder.
    void openSelectedRow();
    // The desktop's keys for Back, Forward and Enclosing Folder (Alt+Left,
    // Alt+Right, Alt+Up) that reach the browser's view without a menu taking
    // them first: true when `event` was one and was acted on.
    bool handleNavigationKey(const QKeyEvent &event);

    // --- Summary export --------------------------------------------------
    // (QVScanBrowserViewControllerExport.cpp)

    // "Export Summary Report": the save sheet for the folder shown now.
    Q_INVOKABLE void exportReport(QObject *sender);
    // The format pop-up's action: the file name takes the format's extension.
    void exportFormatChanged(QObject *sender);
    // The open save sheet and its format pop-up; null while none is open.
    QVExportSavePanel *exportSavePanel() const;
    QComboBox *exportFormatPopup() const;

    // --- Reports over time ---------------------------------------------------
    // (QVScanBrowserViewControllerHistory.cpp: each forwards to its report in
    // reports/.)

    // "Scan History": the retained scans of the scan's location, the scan's
    // own retained copy marked current.
    Q_INVOKABLE void showScanHistory(QObject *sender);
    // "Storage Growth": the folder shown compared with earlier scans of it.
    Q_INVOKABLE void showStorageGrowth(QObject *sender);
    // "Guided Cleanup…": the cleanup candidates below the folder shown,
    // grouped by reason, leaving out the Delete Queue's items.
    Q_INVOKABLE void showGuidedCleanup(QObject *sender);
    // "Storage Health Report": the whole scan's disk, trend and largest items.
    Q_INVOKABLE void showStorageHealth(QObject *sender);
    // What Scan History asks of the owner around a removal of retained scans.
    void setRetainedScansHandlers(QVRetainedScansHandlers handlers) { retainedScansHandlers_ = std::move(handlers); }

    // --- Reports: File-Type Breakdown and Scan Issues --------------------
    // (QVScanBrowserViewControllerReports.cpp)

    // The File-Type Breakdown of the current folder; the files the user
    // hands on from it go into the Delete Queue.
    Q_INVOKABLE void showFileTypes(QObject *sender);
    // The locations the scan could not read completely.
    Q_INVOKABLE void showScanIssues(QObject *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Keyboard (QVScanBrowserViewControllerKeyboard.cpp).
    void updateTabOrder();

    // Delete Queue, Trash and Undo (QVScanBrowserViewControllerCleanup.cpp).
    void makeDeleteQueueController();
    void makeTrashCleanup();
    void buildCollector();
    void queueDidChange();
    // The scan's database; a scan shown before its save finished takes it
    // from the scanned root once the save gave it one.
    std::shared_ptr<QVScanStore> scanStoreForCleanup();
    void applyReloadedSnapshot(const QVScanNodePtr &root, const std::string &currentPath);
    void detachMovedNodes(const std::vector<QVTrashCleanup::MovedNode> &moved);

    void loadView();
    void buildTopBar();
    void buildRightPanel();
    void buildList();
    void buildToolsButtons();
    void layoutViews();
    void viewDidAppear();
    void applyRefresh(bool animated);
    void showTitleOf(const QVScanNodePtr &node, bool previewing);
    void reloadList();
    void listChildrenWhenRead(const QVScanNodePtr &node);
    void updateToolsButtons();
    void showToolsButtons(bool show);
    void searchCollectableFileElsewhere(const QVScanNodePtr &node);
    // Whether a node is at or below one of `collected` (the Delete Queue's
    // paths), for the collectable-file search.
    static QVCollectableFileSearch::QueuedTest queuedTest(QVDeleteQueue::PathSet collected);
    QVCollectableFileSearch::QueuedTest liveQueuedTest() const;
    void revealFailed(const std::string &path);
    void terminalFailed(const QVError &error);
    void connectToolsButtons();
    QWidget *sheetHostWindow() const;

    QVScanNodePtr rootNode_;
    std::unique_ptr<QVVolumePresentation> presentation_;
    QVScanNodePtr scanRoot_;
    QVNavigationHistory history_;
    QVScanNodePtr summaryNode_;
    QVScanNodePtr previewNode_;
    QVDeleteQueueController *deleteQueueController_ = nullptr;
    QVTrashCleanup *trashCleanup_ = nullptr;
    uint64_t reloadGeneration_ = 0;
    QVCollectableFileSearch collectableSearch_;
    bool didAnimateInitialSunburst_ = false;
    bool chartShowsRoot_ = false; // the chart has been given its first root
    uint64_t listReadGeneration_ = 0; // counts the reads of a folder for the list
    uint64_t refreshGeneration_ = 0;

    // The view as a plain widget: a QPointer to the subclass would downcast
    // while the view is being destroyed.
    QPointer<QWidget> view_;
    QVBrowserRootView *rootView_ = nullptr;
    QWidget *topBar_ = nullptr;
    QToolButton *backButton_ = nullptr;
    QToolButton *forwardButton_ = nullptr;
    QWidget *breadcrumbBar_ = nullptr;
    QVSunburstView *sunburstView_ = nullptr;
    QWidget *rightPanel_ = nullptr;
    QLabel *titleMarkerLabel_ = nullptr;
    QVElidedLabel *titleLabel_ = nullptr;
    QLabel *sizeLabel_ = nullptr;
    QVKeyTableView *tableView_ = nullptr;
    QVBrowserListModel *listModel_ = nullptr;
    QVMarqueeDelegate *marqueeDelegate_ = nullptr;
    QPushButton *specialFeaturesButton_ = nullptr;
    QPushButton *specialFeaturesMenuButton_ = nullptr;
    QPointer<QVPreviewPanel> previewPanel_;

    std::function<void()> showOverviewHandler_;
    std::function<void(const std::string &url)> scanDroppedURLHandler_;
    std::function<void(QVScanNodePtr root)> snapshotDidChangeHandler_;
    ScanSettingsProvider scanSettingsProvider_;

    // Tools menu and report sheets.
    QVSheetPresenter *sheetPresenter_ = nullptr;
    // The summary export's sheet and the exports it starts.
    QVSummaryExporter *summaryExporter_ = nullptr;
    // Reports over time.
    QVRetainedScansHandlers retainedScansHandlers_;
};
