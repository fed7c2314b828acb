// The browser's Delete Queue, moving it to the Trash and Undo Cleanup: each
// operation forwards to the classes in cleanup/ that do the work, and the
// wiring between them and the browser's own views lives here.

#include "browser/QVScanBrowserViewController.h"

#include "browser/QVKeyTableView.h"
#include "cleanup/QVCollectorDropView.h"
#include "cleanup/QVDeleteQueueController.h"

#include <QPointer>

void QVScanBrowserViewController::makeDeleteQueueController()
{
    QPointer<QVScanBrowserViewController> self(this);
    QVDeleteQueueController::BrowserHooks hooks;
    hooks.currentNode = [self] { return self ? self->currentNode() : QVScanNodePtr(); };
    hooks.displayedNode = [self] { return self ? self->displayedSummaryNode() : QVScanNodePtr(); };
    hooks.isPreviewing = [self] { return self && self->summaryNode_; };
    hooks.reloadList = [self] {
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
    deleteQueueController_ = new QVDeleteQueueController(std::move(hooks), this);
    deleteQueueController_->setScanRoot(scanRoot_);
}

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
}

// The Tools buttons show only while the shown folder holds a file that is
// not queued: the answers found so far no longer hold.
void QVScanBrowserViewController::queueDidChange()
{
    collectableSearch_.forget();
    if (view_)
        updateToolsButtons();
}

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

bool QVScanBrowserViewController::collectURL(const std::string &url)
{
    return deleteQueueController_->collectURL(url);
}

std::vector<bool> QVScanBrowserViewController::collectURLs(const std::vector<std::string> &urls)
{
    return deleteQueueController_->collectURLs(urls);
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
