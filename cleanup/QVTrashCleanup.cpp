/*
 * Moves the Delete Queue's items to the Trash after a confirmation, keeps the saved scan's marks
 * in step, and can undo the last cleanup. deleteCollectedItems() first measures on a walk pool
 * what deleting frees, and askToDelete() asks. moveCollectedItemsToTrash() waits for a scan store,
 * then on a user-initiated pool checks, moves and marks each item in the database. moveFinished()
 * and finishMove() then update the queue on the main thread. Undo restores the items through
 * moveBack() and undoFinished(). The moved sizes, handovers and marked nodes kept between the two
 * are pruned by forgetUnneededMovedSizes(), and busy_ turns a new question or an undo away while
 * one runs.
 */
#include "cleanup/QVTrashCleanup.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "cleanup/QVCleanupSavings.h"
#include "cleanup/QVCollectorDeleteButton.h"
#include "cleanup/QVDeleteQueueController.h"
#include "cleanup/QVDeletionSafetyCheck.h"
#include "cleanup/QVOtherNameHandover.h"
#include "cleanup/QVSourceFigures.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/QVMountWatch.h"
#include "platform/QVPath.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVFileManager.h"

#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

// The text given to a database failure that came back without one of its own; the failure's code
// is kept.
const QString databaseError = QStringLiteral("The saved scan could not be updated.");

// Raised when a moved item has no row in the saved scan; then none of the moves is marked.
QVError missingRowsError()
{
    return QVError{QVSQLiteErrorDomain, 1, QStringLiteral("One or more files could not be found in the saved scan.")};
}

std::string standardized(const QVScanNodePtr &node)
{
    return QVStandardizePath(node->url());
}

// The folders from `anchor` down to the one that holds `item`, the anchor
// first (both standardized, the item below the anchor).
std::vector<std::string> foldersOnTheWay(const std::string &anchor, const std::string &item)
{
    std::vector<std::string> folders{anchor};
    // Searching starts past the anchor: for anchor "/a" and item "/a/b/c" the search starts at 3,
    // finds the slash at 4, and gives {"/a", "/a/b"}.
    const size_t start = anchor == "/" ? 1 : anchor.size() + 1;
    for (size_t slash = item.find('/', start); slash != std::string::npos; slash = item.find('/', slash + 1))
        folders.push_back(item.substr(0, slash));
    return folders;
}

// Adds to `request` what the scan found of the folders on the way to the
// item, and of the item when it is a folder (`scanned`, by path).
void addScannedIdentities(QVTrashRequest &request, const std::map<std::string, QVFileIdentity> &scanned)
{
    const std::string anchor = QVStandardizePath(request.anchorPath);
    const std::string item = QVStandardizePath(request.path);
    // Nothing to add without scanned identities, for an item outside its anchor, or for the anchor
    // itself; request.folders then stays as it came.
    if (scanned.empty() || !QVPathIsEqualOrBelow(item, anchor) || item == anchor)
        return;
    // One entry per folder on the way, anchor first, empty where the scan has none, so entries
    // line up with folders by position.
    request.folders.clear();
    for (const std::string &folder : foldersOnTheWay(anchor, item)) {
        const auto found = scanned.find(folder);
        request.folders.push_back(found == scanned.end() ? std::nullopt : std::optional(found->second));
    }
    // Only an identity the scan found replaces the one the request took from its node.
    if (const auto found = scanned.find(item); found != scanned.end())
        request.item.identity = found->second;
}

QString buttonStyle(const QColor &background)
{
    // QColor::name() gives the "#rrggbb" form the style sheet takes.
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 7px;"
                          " font-size: 13px; font-weight: 500; padding: 0 16px; }"
                          " QPushButton:focus { border: 1px solid rgba(255, 255, 255, 140); }")
        .arg(background.name());
}

} // namespace

QVTrashCleanup::QVTrashCleanup(QVDeleteQueueController &queue, BrowserHooks hooks, QObject *parent)
    : QObject(parent), queue_(queue), hooks_(std::move(hooks))
{
}

QVTrashCleanup::~QVTrashCleanup()
{
    // lifetime_ is the token the savings walk got as `cancelled`, so a walk still running can see
    // the object is gone.
    lifetime_.cancel();
    // data() is null once the alert is gone, and deleting null does nothing.
    delete deleteConfirmationAlert_.data();
}

QWidget *QVTrashCleanup::window() const
{
    return hooks_.window ? hooks_.window() : nullptr;
}

// MARK: Confirming

void QVTrashCleanup::deleteCollectedItems()
{
    const QVDeleteQueue &queue = queue_.queue();
    // Turned away when nothing is queued, a question is open, a move or undo runs, a measure is
    // under way, or there is no window for the sheet.
    if (queue.isEmpty() || deleteConfirmationAlert_ || busy_ || measuring_ || !window())
        return;
    measureSavings();
}

// The question tells what deleting frees, and that is measured on disk
// first, on a pool; a measure that takes a while is said in the status line.
void QVTrashCleanup::measureSavings()
{
    measuring_ = true;
    const std::vector<std::string> paths = queue_.queue().paths();
    QPointer<QVTrashCleanup> self(this);
    // The notice only goes up if measuring is still on when the delay ends, so a quick measure
    // never flashes the status line.
    QTimer::singleShot(measuringNoticeDelayMilliseconds, this, [self] {
        if (self && self->measuring_) {
            self->queue_.showStatus(measuringText());
            self->measuringNoticeShown_ = true;
        }
    });
    // A walk of the queued folders: a quit need not wait for it.
    QVDispatchWalk([self, paths, cancelled = lifetime_] {
        std::vector<QVCleanupSavings::KeptFile> kept = QVCleanupSavings::filesKeptByOtherNames(paths, &cancelled);
        QVDispatchMain([self, paths, kept = std::move(kept)] {
            if (self)
                self->askToDelete(paths, kept);
        });
    });
}

void QVTrashCleanup::askToDelete(const std::vector<std::string> &measured,
                                 const std::vector<QVCleanupSavings::KeptFile> &kept)
{
    // Cleared first, so a re-measure below can start.
    measuring_ = false;
    if (measuringNoticeShown_) {
        measuringNoticeShown_ = false;
        queue_.refreshCollector();
    }
    const QVDeleteQueue &queue = queue_.queue();
    QWidget *window = this->window();
    // Checked again: the state may have changed while the walk ran.
    if (queue.isEmpty() || deleteConfirmationAlert_ || busy_ || !window)
        return;
    // The queue changed while it was measured.
    if (queue.paths() != measured) {
        // The figure in the question is always of the queue asked about; a queue that keeps
        // changing keeps being measured.
        measureSavings();
        return;
    }
    const uint64_t saving =
        QVCleanupSavings::savings(queue.amount(), kept, [this](const std::string &path) -> std::optional<uint64_t> {
            const QVScanNodePtr node = queue_.nodeForURL(path);
            if (!node || node->isAggregate() || node->isVirtualNode())
                return std::nullopt;
            return node->size();
        });
    // "Delete 1 file?" with "It", or "Delete 3 files?" with "They".
    const uint64_t count = queue.count();
    const QString word = count == 1 ? QStringLiteral("file") : QStringLiteral("files");
    const QString pronoun = count == 1 ? QStringLiteral("It") : QStringLiteral("They");
    auto *alert = new QVAlert;
    // Set at once, so another request is turned away while the sheet is open.
    deleteConfirmationAlert_ = alert;
    alert->setAlertStyle(QVAlert::Style::Warning);
    alert->setMessageText(QStringLiteral("Delete %1 %2?").arg(count).arg(word));
    alert->setInformativeText(QStringLiteral("%1 %2 will be deleted, saving you %3. %4 will be moved to the Trash.")
                                  .arg(count)
                                  .arg(word, QVFormatByteAmount(saving), pronoun));
    alert->addButton(QStringLiteral("Delete"));
    alert->addButton(QStringLiteral("Cancel"));
    styleConfirmationButtons(*alert);
    QPointer<QVTrashCleanup> self(this);
    alert->beginSheetModal(window, [self](int button) {
        if (!self)
            return;
        self->deleteConfirmationAlert_ = nullptr;
        // Button 0 is "Delete", the first added; any other answer only closes.
        if (button != 0)
            return;
        // What is queued now is what the user agreed to move.
        const std::vector<std::string> paths = self->queue_.queue().paths();
        // Items queued after this answer stay out of the move; confirmedStillQueued() also drops
        // items taken back since.
        self->confirmedPaths_ = std::set<std::string>(paths.begin(), paths.end());
        self->moveCollectedItemsToTrash();
    });
}

// The red "Delete" and the grey "Cancel", 28 high, "Delete" as wide as
// "Cancel" (or both as wide as the wider).
void QVTrashCleanup::styleConfirmationButtons(QVAlert &alert) const
{
    // Buttons come back in the order added. With hints of 70 and 80 wide, both become 80 by 28.
    QPushButton *remove = alert.buttons().at(0);
    QPushButton *cancel = alert.buttons().at(1);
    remove->setStyleSheet(buttonStyle(QVSystemRedColor()));
    cancel->setStyleSheet(buttonStyle(QColor::fromRgbF(0.3f, 0.3f, 0.3f)));
    const int width = std::max(remove->sizeHint().width(), cancel->sizeHint().width());
    for (QPushButton *button : {remove, cancel})
        button->setFixedSize(width, 28);
}

// MARK: Moving

std::vector<QVTrashRequest> QVTrashCleanup::confirmedStillQueued() const
{
    const std::string root = hooks_.scanRootPath ? hooks_.scanRootPath() : std::string();
    std::vector<QVTrashRequest> requests;
    for (const QVScanNodePtr &node : queue_.queue().nodes()) {
        const std::string path = standardized(node);
        // With no confirmed set, every queued node goes; otherwise only the nodes whose
        // standardized path was confirmed.
        if (!confirmedPaths_ || confirmedPaths_->count(path))
            requests.push_back(trashRequest(*node, root));
    }
    return requests;
}

QVTrashRequest QVTrashCleanup::trashRequest(const QVScanNode &node, const std::string &scanRootPath)
{
    QVTrashRequest request;
    request.path = node.url();
    // Without a scan root, the item's own folder is its anchor: "/Users/x/a.txt" gives "/Users/x".
    request.anchorPath = scanRootPath.empty() ? QVDeletingLastPathComponent(request.path) : scanRootPath;
    request.item.directory = node.isDirectory();
    request.item.identity = node.identity();
    // A file's own blocks and date: a file written to or replaced since
    // the scan has others. A folder's date changes with what it holds, so
    // only its identity tells it.
    if (!node.isDirectory() && node.modificationDate()) {
        request.item.modificationDate = node.modificationDate();
        // A clone is compared by its cloneSharedSize() rather than its size.
        request.item.allocatedBytes = node.isAPFSClone() ? node.cloneSharedSize() : node.size();
    }
    return request;
}

void QVTrashCleanup::setBusy(bool busy)
{
    busy_ = busy;
    if (QVCollectorDeleteButton *button = queue_.deleteButton())
        button->setEnabled(!busy);
}

void QVTrashCleanup::moveCollectedItemsToTrash()
{
    // Taken once per confirmation: a retry after waiting for the store keeps the set taken when
    // the user answered.
    if (!confirmedPaths_) {
        const std::vector<std::string> paths = queue_.queue().paths();
        confirmedPaths_ = std::set<std::string>(paths.begin(), paths.end());
    }
    const std::shared_ptr<QVScanStore> store = hooks_.scanStore ? hooks_.scanStore() : nullptr;
    if (!store) {
        setBusy(true);
        queue_.showStatus(waitingText());
        // Post-increment, so the first try sees 0. If lastWaitAttempt were 3, tries 0, 1 and 2
        // would wait another waitInterval_ and the fourth would give up.
        const uint64_t attempts = snapshotWaitAttempts_++;
        if (attempts >= lastWaitAttempt) {
            snapshotWaitAttempts_ = 0;
            // Giving up forgets the confirmation: the items stay queued and a new Delete asks
            // again.
            confirmedPaths_.reset();
            setBusy(false);
            queue_.showStatus(gaveUpText());
            return;
        }
        QPointer<QVTrashCleanup> self(this);
        QTimer::singleShot(waitInterval_, this, [self] {
            if (self)
                self->moveCollectedItemsToTrash();
        });
        return;
    }
    // A store at hand resets the count, so the next wait starts afresh.
    snapshotWaitAttempts_ = 0;
    // Only what the user confirmed and is still queued: items added while
    // the cleanup waited stay queued, items taken back do not move.
    std::vector<QVTrashRequest> requests = confirmedStillQueued();
    confirmedPaths_.reset();
    // Nothing confirmed is still queued: busy_, which waiting may have set, is cleared and nothing
    // moves.
    if (requests.empty()) {
        setBusy(false);
        queue_.refreshCollector();
        return;
    }
    // Every queued node, not only the requested ones: matchMovedNodes() picks out the moved ones
    // by path.
    QVScanNodeList candidates;
    for (const QVScanNodePtr &node : queue_.queue().nodes())
        candidates.push_back(node);
    setBusy(true);
    queue_.showStatus(movingText());
    // What moves was taken above: nothing leaves the queue until it is done.
    queue_.setReturnsHeld(true);
    const std::string root = hooks_.scanRootPath ? hooks_.scanRootPath() : std::string();
    QPointer<QVTrashCleanup> self(this);
    // The pool works on copies of the pending unmarks, moved sizes and handovers taken here, and
    // never touches the members. The settings for the snapshot are read on the main thread.
    QVDispatchUserInitiated([self, requests = std::move(requests), root, store, candidates = std::move(candidates),
                             awaiting = awaitingUnmark_, movedSizes = movedSizes_, handovers = handovers_,
                             beforeEachMove = beforeEachMove_,
                             figures = QVSourceFigures(store, folderSnapshotSettings())]() mutable {
        // Must come before any move: it is the folder as it was before the change that is
        // compared.
        figures.checkBeforeChange();
        MoveOutcome outcome = moveToTrash(std::move(requests), root, store, beforeEachMove);
        // Marks an earlier Undo could not take away go with this change.
        const bool unmarked = !outcome.moved.empty() && takeMarksAway(awaiting, movedSizes, handovers, store);
        // A scan that still shows the moved items is not brought up to date.
        if (!outcome.moved.empty() && !outcome.snapshotError)
            figures.storeAfterChange();
        // Also on the pool, matching by standardized path without touching the queue.
        matchMovedNodes(outcome, candidates);
        QVDispatchMain([self, outcome = std::move(outcome), unmarked]() mutable {
            if (self)
                self->moveFinished(std::move(outcome), unmarked);
        });
    });
}

bool QVTrashCleanup::takeMarksAway(const QVScanNodeList &nodes, const QVScanStore::MovedSizes &movedSizes,
                                   const std::vector<QVScanStore::NameHandover> &handovers,
                                   const std::shared_ptr<QVScanStore> &store)
{
    std::vector<std::string> paths;
    for (const QVScanNodePtr &node : nodes)
        paths.push_back(standardized(node));
    // False when there is nothing to unmark or no store. Only the handovers of these nodes' own
    // paths go along with them.
    return !nodes.empty() && store
        && store->setNodes(nodes, false, nullptr, movedSizes, QVOtherNameHandover::within(handovers, paths));
}

std::optional<QVScanSettings> QVTrashCleanup::folderSnapshotSettings() const
{
    return hooks_.folderSnapshotSettings ? hooks_.folderSnapshotSettings() : std::nullopt;
}

// The moved sizes and handovers of rows no longer marked (or whose marks
// no Undo will take away) are of no further use.
void QVTrashCleanup::forgetUnneededMovedSizes()
{
    if (movedSizes_.empty() && handovers_.empty())
        return;
    std::set<int64_t> needed;
    std::vector<std::string> marked;
    // Node IDs still needed come from both the last cleanup's nodes and those whose unmarking
    // failed; paths are only gathered when there are handovers to prune.
    for (const QVScanNodeList *nodes : {&lastTrashNodes_, &awaitingUnmark_}) {
        for (const QVScanNodePtr &node : *nodes) {
            needed.insert(node->databaseNodeID());
            if (!handovers_.empty())
                marked.push_back(standardized(node));
        }
    }
    // Keyed by node ID: with entries for IDs 5 and 9 and only node 5 still marked, the entry for 9
    // goes.
    std::erase_if(movedSizes_, [&needed](const auto &entry) { return !needed.count(entry.first); });
    if (!handovers_.empty())
        handovers_ = QVOtherNameHandover::within(handovers_, marked);
}

bool QVTrashCleanup::isSafeDeletionURL(const std::string &path) const
{
    const std::string root = hooks_.scanRootPath ? hooks_.scanRootPath() : std::string();
    return QVDeletionSafetyCheck(QVDeletionSafetyCheck::currentPlaces(root)).isSafe(path);
}

QString QVTrashCleanup::refusedText(const std::string &path, QVDeletionSafetyCheck::Refusal refusal)
{
    return QStringLiteral("Deletion stopped: an item failed the safety check. \u201C%1\u201D: %2")
        .arg(QVDisplayString(QVLastPathComponent(path)), QVDeletionSafetyCheck::reason(refusal));
}

bool QVTrashCleanup::keepSafeRequests(std::vector<QVTrashRequest> &requests, const std::string &scanRootPath,
                                      MoveOutcome &outcome)
{
    // A refusal that stops every move ends the whole move with nothing moved, and the failures
    // gathered so far are dropped, so only the refusal shows. Any other refusal leaves just that
    // item where it is, as a failure.
    const QVDeletionSafetyCheck check(QVDeletionSafetyCheck::currentPlaces(scanRootPath));
    const std::string root = QVStandardizePath(scanRootPath);
    std::vector<QVTrashRequest> kept;
    for (QVTrashRequest &request : requests) {
        // What the scan saw of the folders on the way, where the check
        // reaches the item from the scanned folder as the move does.
        const bool fromRoot = QVStandardizePath(request.anchorPath) == root;
        const QVDeletionSafetyCheck::Refusal refusal =
            check.check(request.path, fromRoot ? request.folders : std::vector<std::optional<QVFileIdentity>>());
        if (refusal == QVDeletionSafetyCheck::Refusal::None) {
            kept.push_back(std::move(request));
        } else if (QVDeletionSafetyCheck::stopsEveryMove(refusal)) {
            outcome.refused = true;
            outcome.refusal = refusedText(request.path, refusal);
            outcome.failures.clear();
            return false;
        } else {
            outcome.failures.push_back(QVTrash::leftWhereItIs(request.path, QVDeletionSafetyCheck::reason(refusal)));
        }
    }
    requests = std::move(kept);
    return true;
}

QVTrashCleanup::MoveOutcome QVTrashCleanup::moveToTrash(std::vector<QVTrashRequest> requests,
                                                        const std::string &scanRootPath,
                                                        const std::shared_ptr<QVScanStore> &store,
                                                        const std::function<void(const std::string &path)> &beforeEachMove)
{
    MoveOutcome outcome;
    std::vector<std::string> paths;
    for (const QVTrashRequest &request : requests)
        paths.push_back(QVStandardizePath(request.path));
    if (store) {
        // Identities are read before the check, so the check can compare the folders on the way
        // with what the scan saw.
        const std::map<std::string, QVFileIdentity> scanned = store->scannedIdentitiesAlongPaths(paths);
        for (QVTrashRequest &request : requests)
            addScannedIdentities(request, scanned);
    }
    if (!keepSafeRequests(requests, scanRootPath, outcome))
        return outcome;
    // The paths are rebuilt for the requests the check kept.
    paths.clear();
    for (const QVTrashRequest &request : requests)
        paths.push_back(QVStandardizePath(request.path));
    // The check read the mount table once; a disk mounted since is seen
    // before each folder moves.
    QVMountWatch mounts;
    // Which files have other names is read before the names go.
    const std::vector<QVCleanupSavings::LinkedFile> linked = QVCleanupSavings::linkedFilesIn(paths);
    for (const QVTrashRequest &request : requests) {
        // Runs before each move, given the request's original path.
        if (beforeEachMove)
            beforeEachMove(request.path);
        QVError error;
        if (std::optional<QVTrashedItem> item = QVTrash::moveToTrash(request, mounts, &error))
            outcome.moved.push_back(std::move(*item));
        else
            outcome.failures.push_back(error);
    }
    // A disk mounted in an item after its own last look went along with it.
    for (QVError &error : QVTrash::putBackItemsHoldingMounts(outcome.moved, mounts))
        outcome.failures.push_back(std::move(error));
    // Synced for the moved items only, and before the database is touched.
    QVTrash::syncFolders(outcome.moved);
    // With no store, or nothing moved, there is nothing to mark; the moves still count.
    if (!store || outcome.moved.empty())
        return outcome;
    // The plan pairs the linked files read before the moves with what actually moved.
    QVOtherNameHandover::Plan plan = QVOtherNameHandover::plan(linked, outcome.moved, *store);
    outcome.keptBytes = std::move(plan.keptBytes);
    std::vector<std::string> movedPaths;
    movedPaths.reserve(outcome.moved.size());
    for (const QVTrashedItem &item : outcome.moved)
        movedPaths.push_back(item.originalPath);
    QVScanNodeList found = store->nodesAtPaths(movedPaths);
    movedPaths = {};
    // One missing row leaves every item unmarked: outcome.marked stays empty, so an undo has no
    // marks of this move to take away.
    if (std::any_of(found.begin(), found.end(), [](const QVScanNodePtr &node) { return !node; })) {
        outcome.snapshotError = missingRowsError();
        return outcome;
    }
    outcome.movedSizes = movedSizesOf(found, outcome.moved, outcome.keptBytes);
    QVError error;
    // true marks the rows as moved, with the sizes and handovers of this move.
    if (!store->setNodes(found, true, &error, outcome.movedSizes, plan.handovers)) {
        outcome.snapshotError = error.localizedDescription.isEmpty()
            ? QVError{QVSQLiteErrorDomain, error.code, databaseError}
            : error;
        return outcome;
    }
    // Set only once the marks are in, so an undo only unmarks what this move marked.
    outcome.marked = std::move(found);
    outcome.handovers = std::move(plan.handovers);
    return outcome;
}

QVScanStore::MovedSizes QVTrashCleanup::movedSizesOf(const QVScanNodeList &found,
                                                     const std::vector<QVTrashedItem> &moved,
                                                     const std::map<std::string, uint64_t> &keptBytes)
{
    QVScanStore::MovedSizes sizes;
    // found and moved are paired by index, up to the shorter list. Only items with kept bytes get
    // an entry: a size of 100 with 30 kept gives 70, and 150 kept gives 0 rather than wrapping
    // below zero.
    for (size_t i = 0; i < found.size() && i < moved.size(); ++i) {
        const auto kept = keptBytes.find(QVStandardizePath(moved[i].originalPath));
        if (kept != keptBytes.end())
            sizes[found[i]->databaseNodeID()] = found[i]->size() - std::min(found[i]->size(), kept->second);
    }
    return sizes;
}

void QVTrashCleanup::matchMovedNodes(MoveOutcome &outcome, const QVScanNodeList &candidates)
{
    outcome.movedPaths.reserve(outcome.moved.size());
    for (const QVTrashedItem &item : outcome.moved)
        outcome.movedPaths.insert(QVStandardizePath(item.originalPath));
    // movedPaths is filled even for an empty move, so finishMove() always has a set to remove.
    if (outcome.moved.empty())
        return;
    outcome.movedNodes.reserve(outcome.moved.size());
    for (const QVScanNodePtr &node : candidates) {
        const std::string path = standardized(node);
        if (!outcome.movedPaths.count(path))
            continue;
        const auto kept = outcome.keptBytes.find(path);
        // Each moved node carries its kept bytes (0 when it has none) and only the handovers of
        // its own path.
        outcome.movedNodes.push_back({node, kept == outcome.keptBytes.end() ? 0 : kept->second,
                                      outcome.handovers.empty()
                                          ? std::vector<QVScanStore::NameHandover>()
                                          : QVOtherNameHandover::within(outcome.handovers, {path})});
    }
}

void QVTrashCleanup::moveFinished(MoveOutcome outcome, bool unmarkedAwaiting)
{
    // Pending unmarks are only dropped once this move took their marks away.
    if (unmarkedAwaiting)
        awaitingUnmark_.clear();
    // insert() keeps an entry already present for the same node ID.
    movedSizes_.insert(outcome.movedSizes.begin(), outcome.movedSizes.end());
    handovers_.insert(handovers_.end(), outcome.handovers.begin(), outcome.handovers.end());
    // A refused or empty move frees the queue at once; otherwise it stays busy until finishMove().
    if (outcome.refused || outcome.moved.empty()) {
        setBusy(false);
        queue_.setReturnsHeld(false);
    }
    if (outcome.refused) {
        queue_.showStatus(outcome.refusal);
        return;
    }
    // A refused move returned above. Three moved and two failed give 5, shown as "2 of 5 items".
    const size_t attempted = outcome.moved.size() + outcome.failures.size();
    if (outcome.moved.empty()) {
        const QString reason = outcome.failures.empty() ? QString() : outcome.failures.front().localizedDescription;
        // With one item attempted, its own failure is the whole message.
        queue_.showStatus(attempted > 1 ? QStringLiteral("No item could be moved to the Trash. %1").arg(reason)
                                        : reason);
        return;
    }
    // Every item that moved is recorded and leaves the queue, whatever
    // else failed; the items that did not move stay queued.
    lastTrashMapping_ = std::move(outcome.moved);
    // After a snapshot error no nodes are recorded, so an undo restores files but unmarks none of
    // this move.
    lastTrashNodes_ = outcome.snapshotError ? QVScanNodeList() : std::move(outcome.marked);
    // Pruned only after lastTrashNodes_ holds this move's nodes, so their sizes and handovers are
    // kept.
    forgetUnneededMovedSizes();
    // Out of the tree shown before they leave the queue, so the list never
    // shows them again while the tree is read anew.
    if (hooks_.detachMovedNodes)
        hooks_.detachMovedNodes(outcome.movedNodes);
    // Letting go of a hold on each of many nodes is felt on the main
    // thread: the release pool does it.
    QVDispatchRelease([held = std::make_shared<std::vector<MovedNode>>(std::exchange(outcome.movedNodes, {}))] {
        // The last hold goes with the lambda, on the pool.
        (void)held;
    });
    // The queue lets them go in an event of its own, so that input and
    // painting come between the two halves of a large cleanup; it stays
    // busy and holds its items until then.
    QPointer<QVTrashCleanup> self(this);
    // Shared ownership keeps the outcome until the queued event runs.
    auto rest = std::make_shared<MoveOutcome>(std::move(outcome));
    QTimer::singleShot(0, this, [self, rest, attempted] {
        if (self)
            self->finishMove(*rest, attempted);
    });
}

void QVTrashCleanup::finishMove(const MoveOutcome &outcome, size_t attempted)
{
    setBusy(false);
    queue_.setReturnsHeld(false);
    // Only the paths that moved leave the queue; the failed items stay.
    queue_.removeCollectedPaths(outcome.movedPaths);
    if (!outcome.failures.empty()) {
        queue_.showStatus(QStringLiteral("%1 of %2 items could not be moved to the Trash: %3")
                              .arg(outcome.failures.size())
                              .arg(attempted)
                              .arg(outcome.failures.front().localizedDescription));
    }
    // The tree is read anew before the result sheet goes up.
    reload();
    showCleanupResult(lastTrashMapping_.size(), outcome.snapshotError, outcome.failures.size());
}

void QVTrashCleanup::reload()
{
    if (hooks_.reloadSnapshot)
        hooks_.reloadSnapshot();
}

void QVTrashCleanup::showCleanupResult(size_t count, const std::optional<QVError> &snapshotError, size_t failures)
{
    QWidget *window = this->window();
    // No sheet when nothing moved.
    if (count == 0 || !window)
        return;
    auto *alert = new QVAlert;
    QString text;
    if (!snapshotError) {
        alert->setAlertStyle(QVAlert::Style::Informational);
        alert->setMessageText(QStringLiteral("Cleanup moved items to the Trash"));
        text = QStringLiteral("%1 %2 moved successfully. Space is reclaimed when the Trash is emptied.")
                   .arg(count)
                   .arg(count == 1 ? QStringLiteral("item was") : QStringLiteral("items were"));
    } else {
        alert->setAlertStyle(QVAlert::Style::Warning);
        alert->setMessageText(QStringLiteral("Files moved, but the saved scan could not be updated"));
        text = QStringLiteral("The files are in the Trash and can still be restored with Undo Cleanup. The scan may "
                              "continue to show them until you rescan. %1")
                   .arg(snapshotError->localizedDescription);
    }
    if (failures > 0)
        text += QStringLiteral(" %1 more could not be moved and stay in the Delete Queue.").arg(failures);
    alert->setInformativeText(text);
    alert->addButton(QStringLiteral("Undo Cleanup"));
    alert->addButton(QStringLiteral("View Trash"));
    // Return closes the sheet; undoing takes a choice of its own.
    alert->setDefaultButton(alert->addButton(QStringLiteral("Done")));
    QPointer<QVTrashCleanup> self(this);
    alert->beginSheetModal(window, [self](int button) {
        if (!self)
            return;
        if (button == 0)
            self->undoLastCleanup();
        else if (button == 1)
            self->viewTrash();
    });
}

void QVTrashCleanup::viewTrash()
{
    // The file manager first; the folder list only when it could not show the Trash.
    if (QVFileManager::showTrash())
        return;
    QWidget *window = this->window();
    if (!window)
        return;
    // Items go to the trash of their own disk: name the folders they are in.
    QStringList folders;
    // The folder of each trashed path, each named once, in the order met. Without any, the home
    // Trash's "files" folder is named.
    for (const QVTrashedItem &item : lastTrashMapping_) {
        const QString folder = QVDisplayString(QVDeletingLastPathComponent(item.trashedPath));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (folders.isEmpty())
        folders.append(QVDisplayString(QVTrash::homeTrashPath() + "/files"));
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Warning);
    alert->setMessageText(QStringLiteral("The Trash could not be shown."));
    alert->setInformativeText(QStringLiteral("No application could open the Trash. The moved items are in %1.")
                                  .arg(QStringLiteral("\u201C") + folders.join(QStringLiteral("\u201D, \u201C"))
                                       + QStringLiteral("\u201D")));
    alert->beginSheetModal(window, {});
}

// MARK: Undo

void QVTrashCleanup::undoLastCleanup()
{
    // An undo needs items to restore or marks still to take away.
    if (busy_ || (lastTrashMapping_.empty() && awaitingUnmark_.empty()))
        return;
    setBusy(true);
    const std::shared_ptr<QVScanStore> store = hooks_.scanStore ? hooks_.scanStore() : nullptr;
    QPointer<QVTrashCleanup> self(this);
    // Copies taken on the main thread; undoFinished() works out the new state from the outcome.
    QVDispatchUserInitiated([self, items = lastTrashMapping_, nodes = lastTrashNodes_, awaiting = awaitingUnmark_,
                             movedSizes = movedSizes_, handovers = handovers_, store,
                             figures = QVSourceFigures(store, folderSnapshotSettings())]() mutable {
        figures.checkBeforeChange();
        UndoOutcome outcome = moveBack(items, nodes, awaiting, movedSizes, handovers, store);
        // The stored figures are only brought up to date when something came back and its marks
        // went.
        if (!outcome.restored.empty() && !outcome.unmarkError)
            figures.storeAfterChange();
        QVDispatchMain([self, outcome = std::move(outcome)]() mutable {
            if (self)
                self->undoFinished(std::move(outcome));
        });
    });
}

QVTrashCleanup::UndoOutcome QVTrashCleanup::moveBack(const std::vector<QVTrashedItem> &items,
                                                     const QVScanNodeList &nodes,
                                                     const QVScanNodeList &awaitingUnmark,
                                                     const QVScanStore::MovedSizes &movedSizes,
                                                     const std::vector<QVScanStore::NameHandover> &handovers,
                                                     const std::shared_ptr<QVScanStore> &store)
{
    UndoOutcome outcome;
    // Each item is tried on its own, so one failure does not stop the rest.
    for (const QVTrashedItem &item : items) {
        QVError error;
        if (QVTrash::restore(item, &error)) {
            outcome.restored.insert(QVStandardizePath(item.originalPath));
        } else {
            outcome.kept.push_back(item);
            ++outcome.failures;
        }
    }
    // Synced for every item tried, restored or not.
    QVTrash::syncFolders(items);
    // Only the marks this cleanup made are taken away, and only for the
    // items that are back.
    QVScanNodeList unmark = awaitingUnmark;
    for (const QVScanNodePtr &node : nodes) {
        if (outcome.restored.count(standardized(node)))
            unmark.push_back(node);
    }
    std::vector<std::string> unmarkPaths;
    for (const QVScanNodePtr &node : unmark)
        unmarkPaths.push_back(standardized(node));
    if (store && !unmark.empty()) {
        QVError error;
        if (!store->setNodes(unmark, false, &error, movedSizes, QVOtherNameHandover::within(handovers, unmarkPaths)))
            outcome.unmarkError = error.localizedDescription.isEmpty()
                ? QVError{QVSQLiteErrorDomain, error.code, databaseError}
                : error;
    }
    return outcome;
}

void QVTrashCleanup::undoFinished(UndoOutcome outcome)
{
    setBusy(false);
    QVScanNodeList stillMarked;
    // The same split as moveBack(): restored nodes join the pending unmarks, and the rest stay
    // marked for a later undo.
    QVScanNodeList unmark = awaitingUnmark_;
    for (const QVScanNodePtr &node : lastTrashNodes_) {
        if (outcome.restored.count(standardized(node)))
            unmark.push_back(node);
        else
            stillMarked.push_back(node);
    }
    // Items whose marks could not be taken away wait for another try.
    awaitingUnmark_ = outcome.unmarkError ? unmark : QVScanNodeList();
    lastTrashNodes_ = stillMarked;
    // Only the items not restored stay, so another undo retries just those.
    lastTrashMapping_ = outcome.kept;
    forgetUnneededMovedSizes();
    reload();
    showUndoResult(outcome.failures, outcome.unmarkError);
}

void QVTrashCleanup::showUndoResult(size_t failures, const std::optional<QVError> &unmarkError)
{
    QWidget *window = this->window();
    if (!window)
        return;
    auto *alert = new QVAlert;
    // Built for both cases: "1 item could not…" or, for 3, "3 items could not…".
    const QString notRestored =
        failures == 1 ? QStringLiteral("1 item could not be restored because its original location is unavailable or "
                                       "already contains an item with the same name.")
                      : QStringLiteral("%1 items could not be restored because their original location is unavailable "
                                       "or already contains an item with the same name.")
                            .arg(failures);
    if (unmarkError) {
        alert->setAlertStyle(QVAlert::Style::Warning);
        alert->setMessageText(failures == 0 ? QStringLiteral("Items restored, but the saved scan could not be updated")
                                            : QStringLiteral("Some items could not be restored"));
        QString text = failures == 0 ? QString() : notRestored + QLatin1Char(' ');
        text += QStringLiteral("The restored items may not show in the scan until it is updated. %1")
                    .arg(unmarkError->localizedDescription);
        alert->setInformativeText(text);
        // "Try Again" runs the undo again; with every item restored, that only tries the pending
        // unmarks.
        alert->addButton(QStringLiteral("Try Again"));
        alert->addButton(QStringLiteral("OK"));
        QPointer<QVTrashCleanup> self(this);
        alert->beginSheetModal(window, [self](int button) {
            if (self && button == 0)
                self->undoLastCleanup();
        });
        return;
    }
    // Without an unmark error, the only question is whether every item came back.
    if (failures == 0) {
        alert->setAlertStyle(QVAlert::Style::Informational);
        alert->setMessageText(QStringLiteral("Cleanup undone"));
        alert->setInformativeText(QStringLiteral("The items were returned to their original locations."));
    } else {
        alert->setAlertStyle(QVAlert::Style::Warning);
        alert->setMessageText(QStringLiteral("Some items could not be restored"));
        alert->setInformativeText(notRestored);
    }
    alert->addButton(QStringLiteral("OK"));
    alert->beginSheetModal(window, nullptr);
}
