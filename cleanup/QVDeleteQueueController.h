#pragma once
// The scan browser's Delete Queue: its items, its views along the bottom of
// the browser (the bar that takes drops, the round badge with the amount,
// the status text, the Remove and Delete buttons, the pop-up panel with the
// table of items) and what the user does with them. "Collector" is the
// code's word for the queue: the QVCollector… classes are its views.
//
// Items come in through collectURL(): from the list's selection, from
// items dropped on the bar, the badge or the panel, and from the tools'
// "Add to Delete Queue". They go back to the list from the panel. Every
// change shows in the list at once (rows go or come rather than the list
// being built anew) and, motion allowed, a label flies between the list
// row and the queue.
//
// The browser owns the controller and reaches the queue only through it;
// the controller knows the browser only through the functions it is given
// (no browser header here), and drives the browser's list through its
// table and model.
//
// Main thread only.

#include "cleanup/QVDeleteQueue.h"
#include "cleanup/QVScanNodeLookup.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QParallelAnimationGroup;
class QPushButton;
class QPropertyAnimation;
class QVariantAnimation;
class QWidget;
class QVBrowserListModel;
class QVCollectorDeleteButton;
class QVCollectorDropView;
class QVCollectorIconView;
class QVCollectorPanelView;
class QVCollectorTableModel;
class QVCollectorTableView;
class QVKeyTableView;
struct QVBrowserLayout;

class QVDeleteQueueController : public QObject {
    Q_OBJECT
public:
    // What the controller asks of the browser.
    struct BrowserHooks {
        // The folder the list belongs to, and the one it shows now (another
        // folder's rows while the chart previews it).
        std::function<QVScanNodePtr()> currentNode;
        std::function<QVScanNodePtr()> displayedNode;
        // Whether the chart previews another folder in the list now.
        std::function<bool()> isPreviewing;
        // Shows the displayed folder's list anew.
        std::function<void()> reloadList;
        // The queue changed (after the list and the bar took it in).
        std::function<void()> queueDidChange;
        // Places the browser's pieces again, at once.
        std::function<void()> layout;
    };

    explicit QVDeleteQueueController(BrowserHooks hooks, QObject *parent = nullptr);
    ~QVDeleteQueueController() override;

    const QVDeleteQueue &queue() const { return queue_; }
    // The tree whose items are collected; collecting never takes its root.
    const QVScanNodePtr &scanRoot() const { return lookup_.root(); }
    void setScanRoot(QVScanNodePtr root) { lookup_.setRoot(std::move(root)); }
    // The queued items become the nodes of the tree shown now at their
    // paths, so that a tree read anew (after a cleanup) is the only one
    // the queue holds, and the one it was read in place of can go.
    void followScanRoot();

    // --- Views ------------------------------------------------------------

    // Makes the views in `view` (the browser's root widget). `fileList` and
    // `listModel` are the browser's list, whose rows follow the queue.
    void buildViews(QWidget *view, QVKeyTableView *fileList, QVBrowserListModel *listModel);
    // Places the views where `layout` says (its panel's height included).
    void layoutViews(const QVBrowserLayout &layout);
    // The panel's height for the queue's length: 24 per item and 30 more,
    // at least 104 and at most 190.
    int panelHeight() const;
    static int panelHeightForCount(size_t count);

    QVCollectorDropView *collectorView() const { return collectorView_; }
    QVCollectorIconView *collectorIcon() const { return collectorIcon_; }
    QLabel *collectorLabel() const { return collectorLabel_; }
    QPushButton *removeCollectedButton() const { return removeCollectedButton_; }
    QVCollectorDeleteButton *deleteButton() const { return deleteButton_; }
    QVCollectorPanelView *collectorPanelView() const { return collectorPanelView_; }
    QVCollectorTableView *collectorTableView() const { return collectorTableView_; }
    // The panel's opacity now (0 closed, 1 open, between while fading).
    qreal collectorPanelOpacity() const;

    // --- The queue --------------------------------------------------------

    // What collecting answers, one answer per path given.
    using Collected = std::function<void(const std::vector<bool> &answers)>;
    // Adds the item at `path` to the queue. False, changing nothing, when
    // no item of the tree has that path, or the item has size 0, is a group
    // or a synthetic entry, or is the root. True when it was added, and
    // when a queued item already holds it (nothing changes then).
    //
    // The folders on the way that a scan database still holds are read on
    // a pool first: the answer then comes later, on the main thread (at
    // once, before the call returns, when nothing had to be read). Batches
    // are taken in the order they were given.
    void collectURL(const std::string &path, std::function<void(bool added)> done = {});
    // The same for many paths at once, in order, with one change of the
    // list and the bar at the end.
    void collectURLs(const std::vector<std::string> &paths, Collected done = {});
    // Collects the list's selected rows (of the current folder's list).
    void collectSelectedItem();
    // Takes the entries at `indexes` out of the queue (positions that name
    // no entry are ignored); a label flies from the panel's row
    // `sourceRow` (or the badge for -1 or a closed panel) back to the list.
    // While returns are held (items are being moved to the Trash) nothing
    // leaves the queue: a beep says so.
    void returnCollectedNodesAtIndexes(const std::vector<size_t> &indexes, int64_t sourceRow);
    // Holds or allows returns: the cleanup holds them while it moves the
    // queued items, so what the user sees taken back is never moved.
    void setReturnsHeld(bool held) { returnsHeld_ = held; }
    void removeAllCollectedItems();
    // The panel's selected rows; nothing without a selection.
    void removeSelectedCollectedItem();
    // The row of the remove control pressed (its tag); nothing for a tag
    // outside the queue.
    void removeCollectedItemButtonPressed(QAbstractButton *sender);
    // Takes out the items whose standardized paths are in `paths` (items a
    // cleanup moved), without a flying label.
    void removeCollectedPaths(const QVDeleteQueue::PathSet &paths);

    // The node of the tree at `path`, looked up through the folders on the
    // way (groups included); null for none. Reads the folders on the way
    // that are not at hand yet: for items whose folders were read already
    // (queued ones).
    QVScanNodePtr nodeForURL(const std::string &path) { return lookup_.nodeAtPath(path); }
    // nodeForURL(node.url()), one step from the node of its parent's path.
    QVScanNodePtr nodeForPathOf(const QVScanNode &node, QVScanNodeLookup::FolderMemo &folders)
    {
        return lookup_.nodeAtPathOf(node, folders);
    }
    // The node at `path` or the unread folder on its way, reading nothing.
    QVScanNodePtr nodeOrUnreadFolderForURL(const std::string &path) { return lookup_.nodeOrUnreadFolderAtPath(path); }
    // The folder's children as the list shows them: without those of size
    // 0 and those at or below a queued item.
    QVScanNodeList visibleChildrenForNode(const QVScanNodePtr &node) const;
    bool isNodeRepresentedInCollector(const QVScanNode &node) const { return queue_.representsNode(node); }

    // --- The panel and the bar --------------------------------------------

    bool collectorExpanded() const { return collectorExpanded_; }
    // Opens or closes the panel; nothing for an empty queue.
    void toggleCollector();
    // Opens (only while the queue holds items) or closes the panel, fading
    // in 0.22 s when `animated` and motion is allowed.
    void setCollectorExpanded(bool expanded, bool animated);
    // Brings the badge, the status text, the buttons and the panel in line
    // with the queue.
    void refreshCollector();
    // Shows `text` (plain) in the status text, as the cleanup does while it
    // runs and when it stops.
    void showStatus(const QString &text);

    // --- The list ---------------------------------------------------------

    // Shows the list's change from `from` to `to` (both the displayed
    // folder's visible children) as rows going and coming. Nothing when the
    // list does not show that folder now (a refresh is on its way).
    void updateMainTableFromChildren(const QVScanNodeList &from, const QVScanNodeList &to);
    // A list row's rectangle in the browser's coordinates; an empty one for
    // a row outside the list.
    QRect rectInBrowserForMainRow(int64_t row) const;
    // A queue row's rectangle in the browser's coordinates while the panel
    // is open and the row exists; else the badge's.
    QRect rectInBrowserForCollectorRow(int64_t row) const;
    // The flying label for `node` (nothing for a null node, an empty
    // rectangle, or when motion is to be reduced).
    void animateNode(const QVScanNodePtr &node, const QRect &from, const QRect &to);

    // A drag of the list's rows began or ended: the bar and the badge show
    // that their items could be collected.
    void listDragStarted();
    void listDragEnded();

private:
    void buildCollectorTable();
    void installHandlers();
    // The collected nodes' rows and rectangles in the list, taken before
    // the list changes: only rows in view fly.
    std::vector<std::pair<QVScanNodePtr, QRect>> rowsInView(const QVScanNodeList &nodes) const;
    bool listShows(const QVScanNodePtr &displayed) const;
    void queueChanged(const QVScanNodeList &listBefore, const QVScanNodePtr &displayed);
    void collectorRowHovered(int64_t row);
    void showAmountText(const QString &unit, const QString &total);
    void nameBadge();
    void announceLabelChange();
    void setPanelOpacity(qreal opacity);
    bool dropped(const std::vector<std::string> &paths);
    // A batch of paths waiting for its turn and, maybe, for its folders.
    struct PendingBatch {
        std::vector<std::string> paths;
        Collected done;
        bool reading = false;
        // A read of a folder on the way failed: what is still unread then
        // counts as no item.
        bool readFailed = false;
    };
    // Takes the waiting batches in order, as far as their folders are at
    // hand; sends the first that is not to a pool to read them.
    void collectPendingBatches();
    // The answers for `paths` when every one could be looked up without
    // reading; none, changing nothing, when some could not, unless
    // `unreadIsMissing`.
    std::optional<std::vector<bool>> collectAtHand(const std::vector<std::string> &paths, bool unreadIsMissing);
    void readFoldersOf(PendingBatch &batch);
    void layout();

    BrowserHooks hooks_;
    QVDeleteQueue queue_;
    QVScanNodeLookup lookup_;
    std::deque<PendingBatch> pendingBatches_;
    bool collectorExpanded_ = false;
    bool returnsHeld_ = false;

    QPointer<QWidget> view_;
    QVKeyTableView *fileList_ = nullptr;
    QVBrowserListModel *listModel_ = nullptr;
    QVCollectorDropView *collectorView_ = nullptr;
    QVCollectorIconView *collectorIcon_ = nullptr;
    QLabel *collectorLabel_ = nullptr;
    QPushButton *removeCollectedButton_ = nullptr;
    QVCollectorDeleteButton *deleteButton_ = nullptr;
    QVCollectorPanelView *collectorPanelView_ = nullptr;
    QVCollectorTableView *collectorTableView_ = nullptr;
    QVCollectorTableModel *collectorTableModel_ = nullptr;
    QVariantAnimation *panelFade_ = nullptr;
    QParallelAnimationGroup *hoverAnimation_ = nullptr;
};
