/*
 * Builds the Delete Queue's bar, badge, label, buttons and pop-up panel with its table over the
 * browser, and keeps them, the browser's file list and the QVDeleteQueue in step. Paths to collect
 * arrive as batches kept in pendingBatches_ and worked front first; a batch whose nodes are not at
 * hand has its folders read on a pool thread and resumes on the main thread. Every change of the
 * queue goes through queueChanged, which patches the list's rows by an identity diff, reloads the
 * panel, lays out and then tells the browser through hooks_. Items that move show a flying label
 * between the list's row and the badge or panel row.
 */
#include "cleanup/QVDeleteQueueController.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "cleanup/QVCollectorDeleteButton.h"
#include "cleanup/QVCollectorDropView.h"
#include "cleanup/QVCollectorIconView.h"
#include "cleanup/QVCollectorPanelView.h"
#include "cleanup/QVCollectorRemoveButton.h"
#include "cleanup/QVCollectorTableModel.h"
#include "cleanup/QVCollectorTableView.h"
#include "cleanup/QVCollectorTextFieldCell.h"
#include "cleanup/QVFlyingLabel.h"
#include "engine/QVScanData.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVReduceMotion.h"
#include "widgets/QVBrowserLayout.h"
#include "widgets/QVBrowserListModel.h"
#include "widgets/QVKeyTableView.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace {

// Used both as the table's row height and in panelHeightForCount, so the panel grows by one row's
// height per item.
constexpr int rowHeight = 24;
constexpr int panelFadeMilliseconds = 220;
constexpr int hoverMilliseconds = 130;
// Shown in the label whenever the queue is empty; refreshCollector puts it back after the queue
// empties.
const QString emptyQueueText = QStringLiteral("Drag and drop files here to collect them");

// The rows of `from` that `to` lacks and the rows of `to` that `from`
// lacks, each ascending; items are compared by identity.
std::pair<std::vector<int>, std::vector<int>> rowChanges(const QVScanNodeList &from, const QVScanNodeList &to)
{
    // Example: from [A, B, C] to [A, C, D] gives removed rows {1} and inserted rows {2}. Hash sets
    // keep this to one pass over each list.
    std::unordered_set<const QVScanNode *> before;
    before.reserve(from.size());
    for (const QVScanNodePtr &node : from)
        before.insert(node.get());
    std::unordered_set<const QVScanNode *> after;
    after.reserve(to.size());
    for (const QVScanNodePtr &node : to)
        after.insert(node.get());
    std::vector<int> removed;
    for (size_t row = 0; row < from.size(); ++row) {
        if (!after.count(from[row].get()))
            removed.push_back(int(row));
    }
    std::vector<int> inserted;
    for (size_t row = 0; row < to.size(); ++row) {
        if (!before.count(to[row].get()))
            inserted.push_back(int(row));
    }
    return {removed, inserted};
}

} // namespace

// The hooks are how the controller reads and drives the browser; each one is checked for being set
// before it is called.
QVDeleteQueueController::QVDeleteQueueController(BrowserHooks hooks, QObject *parent)
    : QObject(parent), hooks_(std::move(hooks))
{
}

QVDeleteQueueController::~QVDeleteQueueController() = default;

// MARK: Views

void QVDeleteQueueController::buildViews(QWidget *view, QVKeyTableView *fileList, QVBrowserListModel *listModel)
{
    // Kept for the later steps: fileList_ and listModel_ give the rows items fly from or to, and
    // view_ is the coordinate space of every flight.
    view_ = view;
    fileList_ = fileList;
    listModel_ = listModel;

    // Every view made here is parented to `view` or to the bar, so Qt's parent chain holds them.
    collectorView_ = new QVCollectorDropView(view);
    collectorView_->setObjectName(QStringLiteral("collectorView"));
    collectorView_->setAccessibleName(QStringLiteral("Delete Queue"));

    // The bar's pieces lie on the bar, so that whatever is dropped on them
    // reaches the bar's drop, never the browser's.
    collectorIcon_ = new QVCollectorIconView(collectorView_);
    collectorIcon_->setObjectName(QStringLiteral("collectorIcon"));
    collectorIcon_->setAccessibleName(QStringLiteral("Expand collector"));
    collectorLabel_ = QVMakeStyledLabel(emptyQueueText, 14, QFont::Normal, QVSecondaryTextColor());
    collectorLabel_->setParent(collectorView_);
    collectorLabel_->setObjectName(QStringLiteral("collectorLabel"));
    removeCollectedButton_ = new QPushButton(QStringLiteral("Remove"), collectorView_);
    removeCollectedButton_->setAccessibleName(QStringLiteral("Remove"));
    removeCollectedButton_->hide();
    deleteButton_ = new QVCollectorDeleteButton(QStringLiteral("Delete"), collectorView_);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    deleteButton_->setAccessibleName(QStringLiteral("Delete"));
    deleteButton_->hide();

    collectorPanelView_ = new QVCollectorPanelView(view);
    collectorPanelView_->setObjectName(QStringLiteral("collectorPanel"));
    collectorPanelView_->setAccessibleName(QStringLiteral("Delete Queue panel"));
    // The panel starts hidden and fully transparent; collectorPanelOpacity and setPanelOpacity
    // read and write this effect, and panelFade_ drives it.
    auto *opacity = new QGraphicsOpacityEffect(collectorPanelView_);
    opacity->setOpacity(0);
    collectorPanelView_->setGraphicsEffect(opacity);
    collectorPanelView_->hide();
    buildCollectorTable();

    // Runs from one opacity to another and feeds every step to setPanelOpacity.
    panelFade_ = new QVariantAnimation(this);
    panelFade_->setDuration(panelFadeMilliseconds);
    panelFade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(panelFade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPanelOpacity(value.toReal()); });
    // Only a fade that ends with the panel collapsed hides it, so a fade-in leaves it shown and an
    // interrupted fade-out reversed into a fade-in does not hide it.
    connect(panelFade_, &QAbstractAnimation::finished, this, [this] {
        if (!collectorExpanded_ && collectorPanelView_)
            collectorPanelView_->hide();
    });
    // Must come after buildCollectorTable: the handlers reach the table and its selection model,
    // which exist only from then on.
    installHandlers();
}

void QVDeleteQueueController::buildCollectorTable()
{
    // The table lies on the panel, so it fades, shows and hides together with the panel.
    collectorTableView_ = new QVCollectorTableView(collectorPanelView_);
    collectorTableView_->setObjectName(QStringLiteral("collectorList"));
    collectorTableView_->setAccessibleName(QStringLiteral("Delete Queue items"));
    // The model is handed the queue itself; refreshCollector asks it to reload after each change.
    collectorTableModel_ = new QVCollectorTableModel(queue_, collectorTableView_);
    collectorTableView_->setModel(collectorTableModel_);
    auto *cell = new QVCollectorTextFieldCell(collectorTableView_);
    collectorTableView_->setItemDelegate(cell);
    QHeaderView *columns = collectorTableView_->horizontalHeader();
    // Lets the two fixed columns take exactly the widths set below; the name column stretches over
    // the rest.
    columns->setMinimumSectionSize(1);
    columns->setSectionResizeMode(QVCollectorTableModel::RemoveColumn, QHeaderView::Fixed);
    columns->setSectionResizeMode(QVCollectorTableModel::NameColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(QVCollectorTableModel::SizeColumn, QHeaderView::Fixed);
    columns->resizeSection(QVCollectorTableModel::RemoveColumn, 30);
    columns->resizeSection(QVCollectorTableModel::SizeColumn, 110);
    collectorTableView_->verticalHeader()->setDefaultSectionSize(rowHeight);
}

void QVDeleteQueueController::installHandlers()
{
    // The handlers stored in the widgets check this guarded pointer, so a call after the
    // controller is gone does nothing.
    QPointer<QVDeleteQueueController> self(this);
    // One drop handler serves the bar, the badge and the panel, so a drop on any of them reaches
    // dropped.
    auto drop = [self](const std::vector<std::string> &paths) { return self && self->dropped(paths); };
    collectorView_->setDropHandler(drop);
    collectorIcon_->setDropHandler(drop);
    collectorPanelView_->setDropHandler(drop);
    collectorIcon_->setClickHandler([self] {
        if (self)
            self->toggleCollector();
    });
    // A drag over either target lights both: the badge shows it is the
    // target, the bar its deeper tint.
    collectorIcon_->setDragStateHandler([self](bool active) {
        // The badge tells the bar whether a drag is over it, and stays marked as available while
        // either target sees the drag or the list's own drag is under way.
        if (!self)
            return;
        self->collectorView_->setDragActive(active);
        self->collectorIcon_->setDragAvailable(active || self->collectorView_->dragAvailable());
    });
    collectorView_->setDragStateHandler([self](bool active) {
        if (!self)
            return;
        // The reverse: a drag over the bar marks the badge as the drop target.
        self->collectorIcon_->setDropTarget(active);
        self->collectorIcon_->setDragAvailable(active || self->collectorView_->dragAvailable());
    });
    // Delete or Backspace in the table removes the selected rows, through the same path as the
    // Remove button.
    collectorTableView_->setRemoveHandler([self] {
        if (self)
            self->removeSelectedCollectedItem();
    });
    // Every hover report goes to collectorRowHovered, which moves both the row fill and the remove
    // controls.
    collectorTableView_->setRowHoverHandler([self](int64_t row) {
        if (self)
            self->collectorRowHovered(row);
    });
    connect(collectorTableView_, &QVCollectorTableView::removeButtonClicked, this,
            [this](QVCollectorRemoveButton *button) { removeCollectedItemButtonPressed(button); });
    // Any change of the table's selection hides the bar's Remove button.
    connect(collectorTableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { removeCollectedButton_->hide(); });
    connect(removeCollectedButton_, &QPushButton::clicked, this, [this] { removeSelectedCollectedItem(); });
}

void QVDeleteQueueController::layoutViews(const QVBrowserLayout &l)
{
    if (!collectorView_)
        return;
    // The layout's rectangles are in the browser's coordinates; the bar's children are placed
    // relative to the bar. Example: a bar at (0, 500) and a badge at (10, 505) put the badge at
    // (10, 5).
    collectorView_->setGeometry(l.collectorBar);
    const QPoint bar = l.collectorBar.topLeft();
    collectorIcon_->setGeometry(l.collectorBadge.translated(-bar));
    collectorLabel_->setGeometry(l.collectorLabel.translated(-bar));
    deleteButton_->setGeometry(l.deleteButton.translated(-bar));
    removeCollectedButton_->setGeometry(l.removeButton.translated(-bar));
    collectorPanelView_->setGeometry(l.collectorPanel);
    // Raised so that the panel lies above the list it overlaps.
    collectorPanelView_->raise();
    // The table sits 8 pixels in from the left and 6 from the top, with 16 pixels of width and 20
    // of height taken in all; a panel smaller than that gives the table zero size rather than a
    // negative one.
    collectorTableView_->setGeometry(8, 6, std::max(0, l.collectorPanel.width() - 16),
                                     std::max(0, l.collectorPanel.height() - 20));
}

int QVDeleteQueueController::panelHeightForCount(size_t count)
{
    // Example: 3 items ask for 3 × 24 + 30 = 102 pixels, then held between the layout's minimum
    // and 190; 10 items ask for 270 and get 190. The product is taken in 64 bits so a large count
    // cannot overflow.
    const uint64_t wanted = uint64_t(count) * rowHeight + 30;
    return int(std::clamp<uint64_t>(wanted, QVBrowserLayout::collectorPanelHeight, 190));
}

int QVDeleteQueueController::panelHeight() const
{
    return panelHeightForCount(queue_.count());
}

qreal QVDeleteQueueController::collectorPanelOpacity() const
{
    // Zero before the panel exists, or when it carries no opacity effect.
    const auto *effect = collectorPanelView_
        ? qobject_cast<QGraphicsOpacityEffect *>(collectorPanelView_->graphicsEffect())
        : nullptr;
    return effect ? effect->opacity() : 0;
}

void QVDeleteQueueController::setPanelOpacity(qreal opacity)
{
    // Writes through the panel's opacity effect, the same one collectorPanelOpacity reads.
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(collectorPanelView_->graphicsEffect()))
        effect->setOpacity(opacity);
}

void QVDeleteQueueController::layout()
{
    // The browser lays everything out again, the queue's bar and panel included, when it has set
    // this hook.
    if (hooks_.layout)
        hooks_.layout();
}

// MARK: Collecting

void QVDeleteQueueController::collectURL(const std::string &path, std::function<void(bool added)> done)
{
    // Wraps the path as a batch of one; collectAtHand gives one answer per path, so front() is
    // that path's answer.
    collectURLs({path}, [done = std::move(done)](const std::vector<bool> &answers) {
        if (done)
            done(answers.front());
    });
}

void QVDeleteQueueController::collectURLs(const std::vector<std::string> &paths, Collected done)
{
    // Batches are worked in the order they came; a new one waits behind any batch whose folders
    // are still being read.
    pendingBatches_.push_back({paths, std::move(done)});
    collectPendingBatches();
}

void QVDeleteQueueController::collectPendingBatches()
{
    // Works batches from the front until the queue of batches is empty or the front one is waiting
    // for a read.
    while (!pendingBatches_.empty()) {
        PendingBatch &batch = pendingBatches_.front();
        // The front batch is waiting for its folders; the batches behind it wait too, so answers
        // come in the order the calls were made.
        if (batch.reading)
            return;
        // After a failed read, a path still not at hand counts as not collected instead of
        // starting another read.
        std::optional<std::vector<bool>> answers = collectAtHand(batch.paths, batch.readFailed);
        // Some node is not at hand yet: the batch stays at the front while its folders are read.
        if (!answers) {
            readFoldersOf(batch);
            return;
        }
        // The callback is moved out and the batch popped before it runs, because the reference
        // dies with the pop and the callback may queue a new batch itself.
        const Collected done = std::move(batch.done);
        pendingBatches_.pop_front();
        if (done)
            done(*answers);
    }
}

// The tree may change while the pool reads (a cleanup, a tree read anew):
// the batch then looks again, and reads again what the change left unread.
void QVDeleteQueueController::readFoldersOf(PendingBatch &batch)
{
    // Holds back this batch and every batch behind it until the read's answer comes back.
    batch.reading = true;
    QPointer<QVDeleteQueueController> self(this);
    // The root and the paths are copied into the pool task; the controller is reached only back on
    // the main thread through the guarded pointer.
    QVDispatchUserInitiated([self, root = scanRoot(), paths = batch.paths] {
        const bool read = QVScanNodeLookup::readFoldersOnPaths(root, paths);
        QVDispatchMain([self, read] {
            // The answer belongs to the front batch, which stays in place while reading is set;
            // nothing is done when the controller or the batches are gone.
            if (!self || self->pendingBatches_.empty())
                return;
            PendingBatch &front = self->pendingBatches_.front();
            front.reading = false;
            // A successful read is no promise: if the tree changed meanwhile, the next look may
            // find nodes missing again and read once more.
            front.readFailed = !read;
            self->collectPendingBatches();
        });
    });
}

// All or nothing: unless unread nodes count as missing, one path not at hand returns nullopt
// before anything is queued, so a batch is never half collected.
std::optional<std::vector<bool>> QVDeleteQueueController::collectAtHand(const std::vector<std::string> &paths,
                                                                        bool unreadIsMissing)
{
    QVScanNodeList found;
    found.reserve(paths.size());
    for (const std::string &path : paths) {
        std::optional<QVScanNodePtr> node = lookup_.nodeAtPathAtHand(path);
        if (!node && !unreadIsMissing)
            return std::nullopt;
        found.push_back(node ? std::move(*node) : QVScanNodePtr());
    }
    std::vector<bool> answers;
    answers.reserve(paths.size());
    QVScanNodeList added;
    for (const QVScanNodePtr &node : found) {
        // Refused: a missing node, an empty one, an aggregate or virtual node, and the scan's
        // root. An already covered node still answers true, since it is in the queue through
        // itself or a folder.
        if (!node || node->size() == 0 || node->isAggregate() || node->isVirtualNode() || node == scanRoot()) {
            answers.push_back(false);
            continue;
        }
        answers.push_back(true);
        if (queue_.collect(node) == QVDeleteQueue::Collected::Added)
            added.push_back(node);
    }
    // Nothing new joined, so the list, the panel and the browser are left as they were.
    if (added.empty())
        return answers;
    // The list has not changed yet: its rows are still those from before.
    const QVScanNodePtr displayed = hooks_.displayedNode ? hooks_.displayedNode() : QVScanNodePtr();
    const QVScanNodeList listBefore = listShows(displayed) ? listModel_->children() : QVScanNodeList();
    // Rectangles are taken before the rows go.
    const auto flights = rowsInView(added);
    queueChanged(listBefore, displayed);
    // Every flight ends on the badge, in the browser's coordinates; a flight with an empty
    // rectangle is skipped by animateNode.
    const QRect badge = collectorIcon_ ? QRect(collectorIcon_->mapTo(view_, QPoint(0, 0)), collectorIcon_->size())
                                       : QRect();
    for (const auto &[node, rect] : flights) {
        // A node queued early in a batch may have been taken out again by a folder holding it
        // later in the same batch, e.g. "/a/b" then "/a"; such a node does not fly.
        if (queue_.indexOf(node.get()) >= 0)
            animateNode(node, rect, badge);
    }
    return answers;
}

void QVDeleteQueueController::collectSelectedItem()
{
    // Nothing is collected while the list is missing or while hooks_.isPreviewing answers true.
    if (!fileList_ || !listModel_ || (hooks_.isPreviewing && hooks_.isPreviewing()))
        return;
    const QVScanNodePtr current = hooks_.currentNode ? hooks_.currentNode() : QVScanNodePtr();
    // The list must be showing the browser's current node; otherwise its selection belongs to
    // another folder.
    if (!current || listModel_->displayedNode() != current)
        return;
    QModelIndexList rows = fileList_->selectionModel()->selectedRows();
    // Sorted by row, so the items join the queue in the order the list shows them.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    // Every path is taken before the first is collected: the list shrinks
    // as items join the queue.
    std::vector<std::string> paths;
    for (const QModelIndex &index : rows) {
        const QVScanNodePtr child = listModel_->childAt(index.row());
        // A group carries its folder's path: queuing it would queue the folder.
        if (child && !child->isVirtualNode() && !child->isAggregate() && !child->url().empty())
            paths.push_back(child->url());
    }
    // Only groups or nameless rows were selected; nothing is collected and the selection stays.
    if (paths.empty())
        return;
    collectURLs(paths);
    // What stays selected (a group among the rows) was not queued, and is
    // no choice of the user's any more.
    fileList_->clearSelection();
}

// A drop is answered at once. When the folders on its items' way are at
// hand, the queue's answer is known; else the drop is taken when it names
// an item below the scan's root, and which of its items the queue takes is
// known once those folders are read.
bool QVDeleteQueueController::dropped(const std::vector<std::string> &paths)
{
    // No scan, nothing to collect into.
    const QVScanNodePtr &root = scanRoot();
    if (!root)
        return false;
    const std::string rootPath = QVStandardizePath(root->url());
    // A drop is taken only if at least one path lies strictly below the root; the root itself is
    // refused, as collectAtHand refuses it too.
    const bool below = std::any_of(paths.begin(), paths.end(), [&rootPath](const std::string &path) {
        const std::string standardized = QVStandardizePath(path);
        return !standardized.empty() && standardized != rootPath && QVPathIsEqualOrBelow(standardized, rootPath);
    });
    if (!below)
        return false;
    // Shared so the callback can still write to it after dropped returns. When the batch finishes
    // at once, the answer is known here; when it waits for a read or behind another batch, the
    // value stays empty and the drop is taken.
    auto taken = std::make_shared<std::optional<bool>>();
    collectURLs(paths, [taken](const std::vector<bool> &answers) {
        *taken = std::find(answers.begin(), answers.end(), true) != answers.end();
    });
    return taken->value_or(true);
}

std::vector<std::pair<QVScanNodePtr, QRect>> QVDeleteQueueController::rowsInView(const QVScanNodeList &nodes) const
{
    std::vector<std::pair<QVScanNodePtr, QRect>> found;
    // No flights at all while reduced motion is asked for.
    if (!fileList_ || !listModel_ || !view_ || QVReduceMotion())
        return found;
    // rowAt(0) is the top row in view; -1 means the list shows no rows.
    const int first = fileList_->rowAt(0);
    if (first < 0)
        return found;
    // The row at the viewport's last pixel; -1 means the rows end above it, so the last child is
    // the last row in view.
    int last = fileList_->rowAt(fileList_->viewport()->height() - 1);
    if (last < 0)
        last = int(listModel_->children().size()) - 1;
    std::unordered_set<const QVScanNode *> wanted;
    for (const QVScanNodePtr &node : nodes)
        wanted.insert(node.get());
    for (int row = first; row <= last; ++row) {
        const QVScanNodePtr child = listModel_->childAt(row);
        if (child && wanted.count(child.get()))
            found.emplace_back(child, rectInBrowserForMainRow(row));
    }
    return found;
}

// A list still waiting for its folder's children (read on a pool) shows
// them once they come, the queue's change included.
bool QVDeleteQueueController::listShows(const QVScanNodePtr &displayed) const
{
    // True only when the list shows `displayed` and that folder's children are already in memory.
    return listModel_ && displayed && listModel_->displayedNode() == displayed
        && QVScanData::childrenAtHand(*displayed);
}

// The list, the bar and the panel take in a change of the queue; the
// browser is told last.
void QVDeleteQueueController::queueChanged(const QVScanNodeList &listBefore, const QVScanNodePtr &displayed)
{
    // The rows are patched only when the list shows the folder now and the folder's children are
    // at hand.
    if (listShows(displayed))
        updateMainTableFromChildren(listBefore, visibleChildrenForNode(displayed));
    refreshCollector();
    layout();
    if (hooks_.queueDidChange)
        hooks_.queueDidChange();
}

QVScanNodeList QVDeleteQueueController::visibleChildrenForNode(const QVScanNodePtr &node) const
{
    if (!node)
        return {};
    // An empty queue hides nothing, so the filter is skipped.
    if (queue_.isEmpty())
        return QVBrowserListModel::visibleChildren(*node);
    // Every child's path is the folder's path and a name: with the folder
    // not queued, only a child's own path can be.
    if (queue_.representsNode(*node))
        return {};
    // Each child is hidden when the queue represents it, which with the folder itself not queued
    // means its own path is queued.
    return QVBrowserListModel::visibleChildren(
        *node, [this](const QVScanNode &child) { return queue_.representsNode(child); });
}

// MARK: Returning

void QVDeleteQueueController::returnCollectedNodesAtIndexes(const std::vector<size_t> &indexes, int64_t sourceRow)
{
    if (indexes.empty())
        return;
    // While returns are held back, the request is refused with a beep and the queue stays as it
    // is.
    if (returnsHeld_) {
        QVBeep();
        return;
    }
    // The one label that flies is the item with the lowest index, taken before removeAt shifts the
    // positions.
    const size_t firstIndex = *std::min_element(indexes.begin(), indexes.end());
    const QVScanNodePtr flying = firstIndex < queue_.count() ? queue_.nodes()[firstIndex] : QVScanNodePtr();
    const QVScanNodePtr displayed = hooks_.displayedNode ? hooks_.displayedNode() : QVScanNodePtr();
    const QVScanNodeList listBefore = listShows(displayed) ? listModel_->children() : QVScanNodeList();
    // The start rectangle is taken while the row still exists in the panel; a row of -1 starts the
    // flight at the badge.
    const QRect start = rectInBrowserForCollectorRow(sourceRow);
    // Every index was out of range: nothing left the queue, so nothing is redrawn.
    if (queue_.removeAt(indexes).empty())
        return;
    queueChanged(listBefore, displayed);
    // The flight lands on the item's new row in the list, only if the list shows it now and the
    // item is among its rows.
    if (flying && listShows(displayed) && !QVReduceMotion()) {
        const int row = listModel_->rowOfChild(flying.get());
        if (row >= 0)
            animateNode(flying, start, rectInBrowserForMainRow(row));
    }
}

void QVDeleteQueueController::removeAllCollectedItems()
{
    if (queue_.isEmpty())
        return;
    // Indexes 0 to count - 1; source row -1 makes the flight start at the badge.
    std::vector<size_t> all(queue_.count());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    returnCollectedNodesAtIndexes(all, -1);
}

void QVDeleteQueueController::removeSelectedCollectedItem()
{
    if (!collectorTableView_)
        return;
    const QModelIndexList selected = collectorTableView_->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    std::vector<size_t> indexes;
    for (const QModelIndex &index : selected)
        indexes.push_back(size_t(index.row()));
    std::sort(indexes.begin(), indexes.end());
    // The lowest selected row is both the flying item and the flight's start, so the two agree.
    returnCollectedNodesAtIndexes(indexes, int64_t(indexes.front()));
}

void QVDeleteQueueController::removeCollectedItemButtonPressed(QAbstractButton *sender)
{
    const auto *button = qobject_cast<QVCollectorRemoveButton *>(sender);
    // A control's tag is its row; a tag outside the queue names no item and is ignored.
    if (!button || button->tag() < 0 || size_t(button->tag()) >= queue_.count())
        return;
    returnCollectedNodesAtIndexes({size_t(button->tag())}, button->tag());
}

void QVDeleteQueueController::removeCollectedPaths(const QVDeleteQueue::PathSet &paths)
{
    const QVScanNodePtr displayed = hooks_.displayedNode ? hooks_.displayedNode() : QVScanNodePtr();
    const QVScanNodeList listBefore = listShows(displayed) ? listModel_->children() : QVScanNodeList();
    // Nothing of `paths` was queued: the views are left untouched.
    if (queue_.removePaths(paths).empty())
        return;
    queueChanged(listBefore, displayed);
}

// MARK: Panel and bar

void QVDeleteQueueController::toggleCollector()
{
    // An empty queue has no panel to open.
    if (queue_.isEmpty())
        return;
    setCollectorExpanded(!collectorExpanded_, true);
}

void QVDeleteQueueController::setCollectorExpanded(bool expanded, bool animated)
{
    // The panel never opens on an empty queue, whatever is asked.
    expanded = expanded && !queue_.isEmpty();
    // Before the views are built the wanted state is still recorded, and the call stops right
    // after recording it.
    if (expanded == collectorExpanded_ && collectorPanelView_)
        return;
    collectorExpanded_ = expanded;
    if (!collectorPanelView_)
        return;
    collectorIcon_->setCollectorExpanded(expanded);
    nameBadge();
    collectorIcon_->update();
    panelFade_->stop();
    // Taken before any change, so a fade-out that interrupts a fade-in starts from the opacity it
    // reached. A fade-in is reset to 0 below and always starts from there.
    const qreal from = collectorPanelOpacity();
    if (expanded) {
        collectorPanelView_->show();
        collectorPanelView_->raise();
        setPanelOpacity(0);
    }
    // Laid out before the fade starts, so the panel has its place while it becomes visible.
    layout();
    if (animated && !QVReduceMotion()) {
        panelFade_->setStartValue(expanded ? 0.0 : from);
        panelFade_->setEndValue(expanded ? 1.0 : 0.0);
        panelFade_->start();
        return;
    }
    // Without animation the panel jumps to full or zero opacity and is shown or hidden at once.
    setPanelOpacity(expanded ? 1 : 0);
    collectorPanelView_->setVisible(expanded);
}

void QVDeleteQueueController::refreshCollector()
{
    if (!collectorIcon_)
        return;
    // The rows change under the pointer, so the hover state and the row fill start over until the
    // next hover report.
    collectorTableView_->setHoveredRow(-1);
    collectorTableView_->setCollectorHoveredRow(-1);
    collectorTableModel_->reload();
    removeCollectedButton_->hide();
    const QString total = QVFormatByteCount(queue_.amount());
    if (!queue_.isEmpty()) {
        // "1.2 GB": the badge shows the number, the text beside it the unit.
        const qsizetype space = total.lastIndexOf(QLatin1Char(' '));
        // Example: "1.2 GB" gives "1.2" for the badge and "GB" for the label; a text with no space
        // puts all of it in the badge and the label reads "collected".
        const QString amount = space < 0 ? total : total.left(space);
        const QString unit = space < 0 ? QString() : total.mid(space + 1);
        collectorIcon_->setHasCollectedItems(true);
        collectorIcon_->setAmountText(amount);
        showAmountText(unit, total);
        deleteButton_->show();
        if (collectorExpanded_)
            layout();
    } else {
        collectorIcon_->setHasCollectedItems(false);
        collectorIcon_->setAmountText(QString());
        collectorLabel_->setTextFormat(Qt::PlainText);
        collectorLabel_->setFont(QVPixelFont(14));
        collectorLabel_->setText(emptyQueueText);
        collectorLabel_->setAccessibleName(QString());
        deleteButton_->hide();
        // The last item is gone: the panel is collapsed, with a fade unless reduced motion is
        // asked for.
        setCollectorExpanded(false, true);
    }
    nameBadge();
    collectorIcon_->update();
    layout();
    // Assistive technology is told the label's name changed, whichever branch ran.
    announceLabelChange();
}

// The badge's name tells the amount as well as what a press does, so the
// amount is heard whether the panel is open or closed.
void QVDeleteQueueController::nameBadge()
{
    // Example: "1.2 GB collected. Expand collector" while the panel is closed, "Collapse" instead
    // of "Expand" while it is open.
    collectorIcon_->setAccessibleName(
        queue_.isEmpty() ? QStringLiteral("Collector empty")
                         : QStringLiteral("%1 collected. %2 collector")
                               .arg(QVFormatByteCount(queue_.amount()),
                                    collectorExpanded_ ? QStringLiteral("Collapse") : QStringLiteral("Expand")));
}

// "<unit> collected", the unit a little heavier. The unit is one of the
// byte formatter's own words, never a name. The number stands in the badge
// beside it; assistive technology reads the label by its name only, so
// the name carries the whole amount.
void QVDeleteQueueController::showAmountText(const QString &unit, const QString &total)
{
    collectorLabel_->setFont(QVPixelFont(13));
    collectorLabel_->setTextFormat(Qt::RichText);
    collectorLabel_->setText(unit.isEmpty() ? QStringLiteral("collected")
                                            : QStringLiteral("<span style=\"font-weight:500\">%1</span> collected")
                                                  .arg(unit.toHtmlEscaped()));
    // The visible text lacks the number, so the name spells out the whole amount, e.g. "1.2 GB
    // collected".
    collectorLabel_->setAccessibleName(QStringLiteral("%1 collected").arg(total));
}

void QVDeleteQueueController::showStatus(const QString &text)
{
    if (!collectorLabel_)
        return;
    collectorLabel_->setTextFormat(Qt::PlainText);
    collectorLabel_->setFont(QVPixelFont(13));
    collectorLabel_->setText(text);
    // A status carries no name of its own: the name set by showAmountText is cleared, so the label
    // is read by its text.
    collectorLabel_->setAccessibleName(QString());
    layout();
    announceLabelChange();
}

void QVDeleteQueueController::announceLabelChange()
{
    // Sent after each change of the label's text or name, so assistive technology reads the new
    // one.
    QAccessibleEvent event(collectorLabel_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void QVDeleteQueueController::collectorRowHovered(int64_t row)
{
    // The row fill follows at once; only the remove controls fade.
    collectorTableView_->setCollectorHoveredRow(int(row));
    // Stopping and deleting the running group also deletes its animations, which are its children;
    // each control keeps the progress it reached.
    if (hoverAnimation_) {
        hoverAnimation_->stop();
        delete hoverAnimation_;
        hoverAnimation_ = nullptr;
    }
    const bool animate = !QVReduceMotion();
    if (animate)
        hoverAnimation_ = new QParallelAnimationGroup(this);
    for (QVCollectorRemoveButton *button : collectorTableView_->visibleRemoveButtons()) {
        // The hovered row's control goes to 1 and every other control in view to 0; row -1 fades
        // them all out.
        const qreal target = button->tag() == row ? 1 : 0;
        if (!animate) {
            button->setHoverProgress(target);
            continue;
        }
        auto *change = new QPropertyAnimation(button, "hoverProgress", hoverAnimation_);
        change->setDuration(hoverMilliseconds);
        // Starting from the current progress lets a control caught mid-fade continue from where it
        // is instead of jumping.
        change->setStartValue(button->hoverProgress());
        change->setEndValue(target);
        hoverAnimation_->addAnimation(change);
    }
    if (hoverAnimation_)
        hoverAnimation_->start();
}

// MARK: List

void QVDeleteQueueController::updateMainTableFromChildren(const QVScanNodeList &from, const QVScanNodeList &to)
{
    if (!listModel_)
        return;
    // While hooks_.isPreviewing answers true, the list is reloaded instead of having its rows
    // patched.
    if (hooks_.isPreviewing && hooks_.isPreviewing()) {
        if (hooks_.reloadList)
            hooks_.reloadList();
        return;
    }
    const QVScanNodePtr displayed = hooks_.displayedNode ? hooks_.displayedNode() : QVScanNodePtr();
    // The row diff is only valid when the list still holds exactly `from`; otherwise its row
    // numbers would name the wrong rows.
    if (!listShows(displayed) || listModel_->children() != from)
        return;
    const auto [removed, inserted] = rowChanges(from, to);
    // The same items are shown before and after, so a plain reload replaces any row changes.
    if (removed.empty() && inserted.empty()) {
        if (hooks_.reloadList)
            hooks_.reloadList();
        return;
    }
    listModel_->changeChildren(to, removed, inserted);
}

QRect QVDeleteQueueController::rectInBrowserForMainRow(int64_t row) const
{
    // An empty rectangle for a row the list does not have, which makes animateNode skip the
    // flight.
    if (!fileList_ || !listModel_ || !view_ || row < 0 || row >= int64_t(listModel_->rowCount()))
        return {};
    const QRect rect = fileList_->visualRect(listModel_->index(int(row), QVBrowserListModel::NameColumn));
    // The flight spans the whole viewport's width at the row's height, not just the name cell.
    const QRect wide(0, rect.y(), fileList_->viewport()->width(), rect.height());
    return QRect(fileList_->viewport()->mapTo(view_, wide.topLeft()), wide.size());
}

QRect QVDeleteQueueController::rectInBrowserForCollectorRow(int64_t row) const
{
    if (!collectorIcon_ || !view_)
        return {};
    // With the panel open, the item's row in the table is the rectangle; otherwise, or for a row
    // outside the queue, it is the badge.
    if (collectorExpanded_ && row >= 0 && row < int64_t(queue_.count())) {
        const QRect rect = collectorTableView_->visualRect(collectorTableModel_->index(int(row), 0));
        const QRect wide(0, rect.y(), collectorTableView_->viewport()->width(), rect.height());
        return QRect(collectorTableView_->viewport()->mapTo(view_, wide.topLeft()), wide.size());
    }
    return QRect(collectorIcon_->mapTo(view_, QPoint(0, 0)), collectorIcon_->size());
}

void QVDeleteQueueController::animateNode(const QVScanNodePtr &node, const QRect &from, const QRect &to)
{
    // A flight needs a node and two non-empty rectangles; reduced motion skips it as well.
    if (!node || from.isEmpty() || to.isEmpty() || !view_ || QVReduceMotion())
        return;
    QVFlyingLabel::fly(view_, QVCollectorTableModel::shownName(*node, QStringLiteral("Item")),
                       QVFormatByteCount(node->size()), from, to);
}

void QVDeleteQueueController::listDragStarted()
{
    if (!collectorView_)
        return;
    // The list has begun a drag: the bar and badge show that they can take a drop.
    collectorView_->setDragAvailable(true);
    collectorIcon_->setDragAvailable(true);
}

void QVDeleteQueueController::listDragEnded()
{
    if (!collectorView_)
        return;
    // Clears both the availability set when the drag began and the highlight the drag-state
    // handlers set while it was over a target.
    collectorView_->setDragAvailable(false);
    collectorView_->setDragActive(false);
    collectorIcon_->setDropTarget(false);
    collectorIcon_->setDragAvailable(false);
}

void QVDeleteQueueController::followScanRoot()
{
    // After the tree is read anew, each queued item takes the node now at its path; an item whose
    // path lookup_ does not find keeps its old node.
    queue_.replaceNodes([this](const std::string &path) { return lookup_.nodeAtPath(path); });
}
