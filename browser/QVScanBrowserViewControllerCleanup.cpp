// The browser's Delete Queue, moving it to the Trash and Undo Cleanup: each
// operation forwards to the classes in cleanup/ that do the work, and the
// wiring between them and the browser's own views lives here.

#include "browser/QVScanBrowserViewController.h"

#include "cleanup/QVCollectorDeleteButton.h"
#include "cleanup/QVCollectorDropView.h"
#include "cleanup/QVDeleteQueueController.h"
#include "cleanup/QVMovedNodeDetacher.h"
#include "cleanup/QVOtherNameHandover.h"
#include "cleanup/QVScanNodeLookup.h"
#include "cleanup/QVSnapshotReload.h"
#include "cleanup/QVTrashCleanup.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "widgets/QVKeyTableView.h"

#include <QPointer>

// Builds the Delete Queue controller and gives it hooks back into the browser. Each hook holds a
// QPointer rather than this, so once the browser is gone the node hooks return an empty node,
// isPreviewing returns false and the rest do nothing. The trash cleanup is made last because it is
// built on the queue controller that this method has just created.
void QVScanBrowserViewController::makeDeleteQueueController()
{
    QPointer<QVScanBrowserViewController> self(this);
    QVDeleteQueueController::BrowserHooks hooks;
    hooks.currentNode = [self] { return self ? self->currentNode() : QVScanNodePtr(); };
    hooks.displayedNode = [self] { return self ? self->displayedSummaryNode() : QVScanNodePtr(); };
    // Previewing means exactly that summaryNode_ is set; any summary node counts, whatever it
    // holds.
    hooks.isPreviewing = [self] { return self && self->summaryNode_; };
    hooks.reloadList = [self] {
        // The list is only reloaded once view_ exists, so a queue change before the views are
        // built does not touch the list.
        if (self && self->view_)
            self->reloadList();
    };
    hooks.queueDidChange = [self] {
        if (self)
            self->queueDidChange();
    };
    hooks.layout = [self] {
        if (self)
            self->layoutViews();
    };
    // The hooks are moved in, so the controller keeps the only copies of these lambdas.
    deleteQueueController_ = new QVDeleteQueueController(std::move(hooks), this);
    // The new controller starts with the scan root the browser shows now; applyReloadedSnapshot
    // keeps it in step later through followScanRoot.
    deleteQueueController_->setScanRoot(scanRoot_);
    // Must follow the line above: makeTrashCleanup dereferences deleteQueueController_.
    makeTrashCleanup();
}

// Gives the trash cleanup what it needs from the browser: a window for its sheets, the scan root's
// path, the store, and callbacks to reload the snapshot and detach moved nodes. Every hook checks
// the QPointer first and falls back to null, an empty string, std::nullopt or doing nothing.
void QVScanBrowserViewController::makeTrashCleanup()
{
    QPointer<QVScanBrowserViewController> self(this);
    QVTrashCleanup::BrowserHooks hooks;
    hooks.window = [self]() -> QWidget * {
        // No window unless the view exists and is visible, so nothing is shown over a hidden
        // browser.
        return self && self->view_ && self->view_->isVisible() ? self->view_->window() : nullptr;
    };
    // Without a scan root the path is an empty string, not a missing value.
    hooks.scanRootPath = [self] { return self && self->scanRoot_ ? self->scanRoot_->url() : std::string(); };
    hooks.scanStore = [self] { return self ? self->scanStoreForCleanup() : nullptr; };
    hooks.reloadSnapshot = [self] {
        if (self)
            self->reloadSnapshotPreservingCurrentPath();
    };
    hooks.detachMovedNodes = [self](const std::vector<QVTrashCleanup::MovedNode> &moved) {
        if (self)
            self->detachMovedNodes(moved);
    };
    // Settings exist only for a folder scan that has a settings provider; no scan root, a volume
    // root or no provider all give std::nullopt.
    hooks.folderSnapshotSettings = [self]() -> std::optional<QVScanSettings> {
        // A disk's scan is never compared with a snapshot.
        if (!self || !self->scanRoot_ || self->scanRoot_->isVolumeRoot() || !self->scanSettingsProvider_)
            return std::nullopt;
        return self->scanSettingsProvider_();
    };
    // Takes the queue controller by reference, so it may only run after deleteQueueController_ has
    // been set.
    trashCleanup_ = new QVTrashCleanup(*deleteQueueController_, std::move(hooks), this);
}

// Puts the queue's views into the browser's view, table and model. Drags that start and end in the
// main list are forwarded so the queue controller knows when a list drag is in progress. Both
// controllers must already exist: the Delete button comes from the queue controller, and its click
// reaches deleteCollectedItems and from there the trash cleanup.
void QVScanBrowserViewController::buildCollector()
{
    deleteQueueController_->buildViews(view_, tableView_, listModel_);
    QPointer<QVScanBrowserViewController> self(this);
    tableView_->setDragStartedHandler([self] {
        if (self)
            self->deleteQueueController_->listDragStarted();
    });
    tableView_->setDragEndedHandler([self] {
        if (self)
            self->deleteQueueController_->listDragEnded();
    });
    // The raw this is enough here because Qt breaks a connection when its context object, this, is
    // destroyed.
    connect(deleteButton(), &QPushButton::clicked, this, [this] { deleteCollectedItems(); });
}

// The Tools buttons show only while the shown folder holds a file that is
// not queued: the answers found so far no longer hold.
void QVScanBrowserViewController::queueDidChange()
{
    // Forgetting the search makes it run again the next time the Tools buttons are worked out.
    collectableSearch_.forget();
    // Before the views are built there are no buttons to update.
    if (view_)
        updateToolsButtons();
}

// The reference points into the queue controller's own queue, so it is only as current as that
// queue.
const QVScanNodeList &QVScanBrowserViewController::collectedNodes() const
{
    return deleteQueueController_->queue().nodes();
}

std::vector<std::string> QVScanBrowserViewController::collectedPaths() const
{
    return deleteQueueController_->queue().paths();
}

bool QVScanBrowserViewController::isNodeRepresentedInCollector(const QVScanNode &node) const
{
    return deleteQueueController_->isNodeRepresentedInCollector(node);
}

bool QVScanBrowserViewController::collectorExpanded() const
{
    return deleteQueueController_->collectorExpanded();
}

void QVScanBrowserViewController::collectURL(const std::string &url, std::function<void(bool added)> done)
{
    deleteQueueController_->collectURL(url, std::move(done));
}

// The answers match the URLs by position; moveHandler depends on this when it picks out the
// accepted nodes.
void QVScanBrowserViewController::collectURLs(const std::vector<std::string> &urls,
                                              std::function<void(const std::vector<bool> &answers)> done)
{
    deleteQueueController_->collectURLs(urls, std::move(done));
}

void QVScanBrowserViewController::collectSelectedItem(QObject *)
{
    deleteQueueController_->collectSelectedItem();
}

void QVScanBrowserViewController::removeAllCollectedItems(QObject *)
{
    deleteQueueController_->removeAllCollectedItems();
}

void QVScanBrowserViewController::returnCollectedNodesAtIndexes(const std::vector<size_t> &indexes,
                                                                int64_t sourceRow)
{
    deleteQueueController_->returnCollectedNodesAtIndexes(indexes, sourceRow);
}

void QVScanBrowserViewController::removeSelectedCollectedItem(QObject *)
{
    deleteQueueController_->removeSelectedCollectedItem();
}

void QVScanBrowserViewController::removeCollectedItemButtonPressed(QAbstractButton *sender)
{
    deleteQueueController_->removeCollectedItemButtonPressed(sender);
}

void QVScanBrowserViewController::toggleCollector(QObject *)
{
    deleteQueueController_->toggleCollector();
}

void QVScanBrowserViewController::setCollectorExpanded(bool expanded, bool animated)
{
    deleteQueueController_->setCollectorExpanded(expanded, animated);
}

void QVScanBrowserViewController::refreshCollector()
{
    deleteQueueController_->refreshCollector();
}

QVScanNodePtr QVScanBrowserViewController::nodeForURL(const std::string &url)
{
    return deleteQueueController_->nodeForURL(url);
}

void QVScanBrowserViewController::updateMainTableFromChildren(const QVScanNodeList &from, const QVScanNodeList &to)
{
    deleteQueueController_->updateMainTableFromChildren(from, to);
}

QRect QVScanBrowserViewController::rectInBrowserForMainRow(int64_t row) const
{
    return deleteQueueController_->rectInBrowserForMainRow(row);
}

QRect QVScanBrowserViewController::rectInBrowserForCollectorRow(int64_t row) const
{
    return deleteQueueController_->rectInBrowserForCollectorRow(row);
}

void QVScanBrowserViewController::animateNode(const QVScanNodePtr &node, const QRect &from, const QRect &to)
{
    deleteQueueController_->animateNode(node, from, to);
}

QVCollectorDropView *QVScanBrowserViewController::collectorView() const
{
    return deleteQueueController_->collectorView();
}

QVCollectorIconView *QVScanBrowserViewController::collectorIcon() const
{
    return deleteQueueController_->collectorIcon();
}

QLabel *QVScanBrowserViewController::collectorLabel() const
{
    return deleteQueueController_->collectorLabel();
}

QPushButton *QVScanBrowserViewController::removeCollectedButton() const
{
    return deleteQueueController_->removeCollectedButton();
}

QVCollectorDeleteButton *QVScanBrowserViewController::deleteButton() const
{
    return deleteQueueController_->deleteButton();
}

QVCollectorPanelView *QVScanBrowserViewController::collectorPanelView() const
{
    return deleteQueueController_->collectorPanelView();
}

QVCollectorTableView *QVScanBrowserViewController::collectorTableView() const
{
    return deleteQueueController_->collectorTableView();
}

// MARK: Trash and Undo Cleanup

void QVScanBrowserViewController::deleteCollectedItems(QObject *)
{
    trashCleanup_->deleteCollectedItems();
}

void QVScanBrowserViewController::moveCollectedItemsToTrash()
{
    trashCleanup_->moveCollectedItemsToTrash();
}

bool QVScanBrowserViewController::isSafeDeletionURL(const std::string &url) const
{
    return trashCleanup_->isSafeDeletionURL(url);
}

void QVScanBrowserViewController::showCleanupResult(size_t count, const std::optional<QVError> &snapshotError)
{
    trashCleanup_->showCleanupResult(count, snapshotError);
}

void QVScanBrowserViewController::undoLastCleanup()
{
    trashCleanup_->undoLastCleanup();
}

QVAlert *QVScanBrowserViewController::deleteConfirmationAlert() const
{
    return trashCleanup_->deleteConfirmationAlert();
}

uint64_t QVScanBrowserViewController::snapshotWaitAttempts() const
{
    return trashCleanup_->snapshotWaitAttempts();
}

const std::vector<QVTrashedItem> &QVScanBrowserViewController::lastTrashMapping() const
{
    return trashCleanup_->lastTrashMapping();
}

const QVScanNodeList &QVScanBrowserViewController::lastTrashNodes() const
{
    return trashCleanup_->lastTrashNodes();
}

// The save gives the store to the scanned tree, which a volume's shown root
// belongs to as well.
std::shared_ptr<QVScanStore> QVScanBrowserViewController::scanStoreForCleanup()
{
    // Null when there is no scan root; both trash-cleanup hooks and the reload treat this as
    // having no store.
    return scanRoot_ ? scanRoot_->scanStore() : nullptr;
}

// Without a store the browser only refreshes. Otherwise it remembers the shown folder's path and
// loads the tree again from the store, passing the queued paths along. A result is applied only if
// no later reload has started since and the load produced a root.
void QVScanBrowserViewController::reloadSnapshotPreservingCurrentPath()
{
    const std::shared_ptr<QVScanStore> store = scanStoreForCleanup();
    if (!store) {
        refreshAnimated(false);
        return;
    }
    const std::string currentPath = currentNode() ? QVStandardizePath(currentNode()->url()) : std::string();
    // Each call takes a new number. For example, if reloads 1 and 2 are both running and 1 answers
    // after 2 has started, the check against reloadGeneration_ (now 2) drops reload 1's tree.
    const uint64_t generation = ++reloadGeneration_;
    QPointer<QVScanBrowserViewController> self(this);
    QVSnapshotReload::load(store, currentPath, deleteQueueController_->queue().paths(),
                           [self, generation, currentPath](QVScanNodePtr root) {
                               // A later reload brings a newer tree.
                               if (!self || generation != self->reloadGeneration_)
                                   return;
                               // A null root leaves the tree that detachMovedNodes already trimmed
                               // in place.
                               if (root)
                                   self->applyReloadedSnapshot(root, currentPath);
                           });
}

// Swaps in the reloaded tree. rootNode_ takes the saved scan and scanRoot_ takes its presentation,
// then the queue controller moves to the new root. The shown folder is looked up again by path in
// the new tree, falling back to the scan root. History is cleared, observers are told, and the
// view is redrawn.
void QVScanBrowserViewController::applyReloadedSnapshot(const QVScanNodePtr &root, const std::string &currentPath)
{
    rootNode_ = root;
    setScanRoot(prepareVolumePresentationForRoot(root));
    // Must come after setScanRoot so the queue controller reads the new scanRoot_.
    deleteQueueController_->followScanRoot();
    // The lookup runs on the new scanRoot_, so the path is matched against the reloaded tree, not
    // the old one.
    QVScanNodePtr current = QVScanNodeLookup(scanRoot_).deepestNodeAtPath(currentPath);
    backHistory().clear();
    forwardHistory().clear();
    setCurrentNode(current ? current : scanRoot_);
    if (snapshotDidChangeHandler_) {
        // The handler is copied before it is called, so the call still runs even if the handler
        // replaces snapshotDidChangeHandler_.
        const auto handler = snapshotDidChangeHandler_;
        handler(root);
    }
    refreshAnimated(false);
}

// The moved items leave the tree shown, their sizes taken off every folder
// above them (but for the blocks of a hard-linked file whose other names
// the scan cannot place), and a file counted at a moved name counts at the
// other name it now has within the scan, before they leave the queue: the
// tree read anew from the database comes later (or never, when the
// database gives none). A folder shown that went with them gives way to
// its nearest folder left.
void QVScanBrowserViewController::detachMovedNodes(const std::vector<QVTrashCleanup::MovedNode> &moved)
{
    // The shown folder's path is standardized in the same way as in
    // reloadSnapshotPreservingCurrentPath; the detacher uses it to tell whether the shown folder
    // went away.
    const std::string current = currentNode() ? QVStandardizePath(currentNode()->url()) : std::string();
    // Many items of one folder are found from it, not each from the root.
    QVScanNodeLookup::FolderMemo folders;
    // The detacher walks up through the browser's parentOf and finds nodes through the queue
    // controller. The FolderMemo is shared by every lookup in this call, so it must outlive
    // detach.
    QVMovedNodeDetacher detacher([this](const QVScanNode &node) { return parentOf(node); },
                                 [this, &folders](const QVScanNode &node) {
                                     return deleteQueueController_->nodeForPathOf(node, folders);
                                 });
    // Non-null only when the shown folder was among the moved items or below them; it then names
    // the folder to show instead.
    QVScanNode *shownInstead = detacher.detach(moved, current);
    // Runs after detach, so each handedOver entry is applied to the tree with the moved nodes
    // already gone. Paths resolve to a node or to an unread folder.
    for (const QVTrashCleanup::MovedNode &gone : moved)
        QVOtherNameHandover::applyToTree(
            gone.handedOver,
            [this](const std::string &path) { return deleteQueueController_->nodeOrUnreadFolderForURL(path); },
            [this](const QVScanNode &folder) { return parentOf(folder); });
    // Lookups indexed the old children.
    setScanRoot(scanRoot_);
    if (shownInstead)
        setCurrentNode(QVScanNodePtr(shownInstead));
    // One redraw for the whole batch, however many items were moved.
    refreshAnimated(false);
}
