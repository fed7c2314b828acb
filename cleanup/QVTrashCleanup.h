#pragma once
// Moving the Delete Queue to the Trash, and Undo Cleanup: the only way the
// program removes the user's files, guarded in layers.
//
//  1. The Delete button asks first ("Delete 3 files?", with what deleting
//     frees: QVCleanupSavings); what is queued at the moment the user
//     chooses "Delete" is what may move.
//  2. A scan just finished may still be being saved: the cleanup waits for
//     its database (looking every 0.25 s, giving up after 60 s), so the
//     moved items can be marked in it.
//  3. On a pool, every item that was confirmed and is still queued passes
//     the safety check (QVDeletionSafetyCheck): one refused for where it
//     is (a protected place, a link on its way out of the scan...) stops
//     everything and is named with the reason; one gone since the scan
//     stays queued and named, and the others go on. Then each moves to
//     the Trash (QVTrash), reached from the scanned folder through the
//     folders the scan found (a folder on the way that is a symbolic link
//     now, or another folder, stops it), and only when
//     what bears its name is still the item the scan found: the same
//     folder, or a file of the same kind, size and modification date; a
//     folder moves only while no disk is mounted inside it (the mount table
//     is watched for changes through the whole run, looked at again
//     after each folder moved, and once more at the end of the run, when
//     an item that took a disk along goes back). Items left where they
//     are stay queued, and the status says which and why.
//     The items that moved are marked deleted in the scan's database in one
//     transaction, each taking its size off the folders above it; a
//     hard-linked file counted in it whose other name stays in the scan
//     counts at that name now (QVOtherNameHandover), as a new scan would
//     count it.
//     When the scanned folder was as the scan saw it just before the move,
//     the scan's figures of the folder are brought up to date afterwards
//     (QVSourceFigures), so the overview does not take the cleaned scan for
//     one whose folder changed.
//  4. Back on the main thread the moved items leave the tree shown and
//     the queue (items that failed to move stay in it; none could be taken
//     back while they moved), the tree is read again with the current
//     folder kept, and a sheet tells what happened and offers Undo Cleanup.
//
// Undo moves the items back only where their place is free, the folders on
// the way back are still those they were taken from, and the Trash still
// holds exactly what was moved, and takes the marks away again; what could
// not be undone stays recorded, so Undo can be tried again. Marks an Undo
// could not take away are taken away with the next cleanup's marks, or by
// Undo again.
//
// The record of the last cleanup lives as long as the browser. Main thread
// only; the file and database work runs on the user-initiated pool and
// finishes even when the browser goes away meanwhile.

#include "cleanup/QVCleanupSavings.h"
#include "cleanup/QVDeleteQueue.h"
#include "cleanup/QVDeletionSafetyCheck.h"
#include "engine/QVScanNode.h"
#include "engine/QVScanSettings.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVError.h"
#include "platform/QVTrash.h"
#include "platform/gui/QVAlert.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QVDeleteQueueController;
class QWidget;

class QVTrashCleanup : public QObject {
    Q_OBJECT
public:
    // An item that moved to the Trash, as the tree shown holds it, and the
    // bytes of it that still count where they were (other names of
    // hard-linked files that a scan saved before it kept those names
    // cannot place).
    struct MovedNode {
        QVScanNodePtr node;
        uint64_t keptBytes = 0;
        // The files counted in it that now count at another name of theirs
        // (QVOtherNameHandover::applyToTree()).
        std::vector<QVScanStore::NameHandover> handedOver;
    };

    struct BrowserHooks {
        // The window the sheets are shown on; null when the browser has none.
        std::function<QWidget *()> window;
        // The path of the scanned folder.
        std::function<std::string()> scanRootPath;
        // The scan's database, null while the scan is still being saved.
        std::function<std::shared_ptr<QVScanStore>()> scanStore;
        // Reads the tree anew keeping the current folder.
        std::function<void()> reloadSnapshot;
        // Takes the moved items out of the tree shown, before they leave
        // the queue (the tree read anew comes later, or never).
        std::function<void(const std::vector<MovedNode> &moved)> detachMovedNodes;
        // The settings the scanned folder is snapshotted with to keep the
        // scan's figures of it true (see QVSourceFigures); none for a
        // disk's scan, or when the browser was given none.
        std::function<std::optional<QVScanSettings>()> folderSnapshotSettings;
    };

    QVTrashCleanup(QVDeleteQueueController &queue, BrowserHooks hooks, QObject *parent = nullptr);
    ~QVTrashCleanup() override;

    // The Delete button: measures what deleting the queued items frees (on
    // a pool), then asks whether to move them to the Trash. Nothing for an
    // empty queue, while the question is up or being prepared, while a
    // cleanup runs, or without a window.
    void deleteCollectedItems();
    // Waits for the scan's database, checks and moves the confirmed items
    // that are still queued (the whole queue when nothing was confirmed
    // through the question).
    void moveCollectedItemsToTrash();
    // The safety check of one item, against the places as they are now.
    bool isSafeDeletionURL(const std::string &path) const;
    // The sheet after a move: `count` items moved, `failures` could not.
    void showCleanupResult(size_t count, const std::optional<QVError> &snapshotError, size_t failures = 0);
    // Moves the last cleanup's items back.
    void undoLastCleanup();
    // The result sheet's "View Trash": opens the Trash in the file manager,
    // or, where nothing can open it, says so and where the moved items are.
    void viewTrash();

    QVAlert *deleteConfirmationAlert() const { return deleteConfirmationAlert_; }
    uint64_t snapshotWaitAttempts() const { return snapshotWaitAttempts_; }
    // The last cleanup: every item still in the Trash, where it was and
    // where it is.
    const std::vector<QVTrashedItem> &lastTrashMapping() const { return lastTrashMapping_; }
    // The database's nodes that cleanup marked deleted (none when the
    // marking failed), and those Undo put back but could not unmark yet.
    const QVScanNodeList &lastTrashNodes() const { return lastTrashNodes_; }
    const QVScanNodeList &nodesAwaitingUnmark() const { return awaitingUnmark_; }
    // A move or an undo is under way (waiting for the database included).
    bool isBusy() const { return busy_; }

    // How long the cleanup waits between two looks for the database, and
    // how many looks it takes before it gives up (241 over 60 s).
    static constexpr int waitIntervalMilliseconds = 250;
    static constexpr uint64_t lastWaitAttempt = 240;
    // For tests: a shorter wait between the looks.
    void setWaitInterval(int milliseconds) { waitInterval_ = milliseconds; }
    // For tests: runs on the pool before each item of a cleanup moves,
    // with the item's path, so a test can change the disks between moves.
    void setBeforeEachMove(std::function<void(const std::string &path)> hook) { beforeEachMove_ = std::move(hook); }

    // Texts of the status line.
    static QString waitingText() { return QStringLiteral("Finishing the saved scan before cleanup\u2026"); }
    static QString gaveUpText() { return QStringLiteral("Cleanup stopped because the saved scan could not be updated."); }
    // The item at `path` refused for `refusal` stopped the cleanup.
    static QString refusedText(const std::string &path, QVDeletionSafetyCheck::Refusal refusal);
    static QString movingText() { return QStringLiteral("Moving items to Trash\u2026"); }
    static QString measuringText() { return QStringLiteral("Measuring the space the cleanup frees\u2026"); }
    // How long the measure before the question may take unsaid.
    static constexpr int measuringNoticeDelayMilliseconds = 400;

    // What a move did, for the main thread.
    struct MoveOutcome {
        // An item the safety check refused stopped everything: nothing
        // moved, and `refusal` says which item and why.
        bool refused = false;
        QString refusal;
        std::vector<QVTrashedItem> moved;
        std::vector<QVError> failures;
        QVScanNodeList marked;
        std::optional<QVError> snapshotError;
        // By the standardized path of a moved item: the bytes of it that
        // still count where they were (see MovedNode; items that keep none
        // are not listed).
        std::map<std::string, uint64_t> keptBytes;
        // What the marks took out of the folders above the marked rows,
        // where it is less than their sizes.
        QVScanStore::MovedSizes movedSizes;
        // The files the marks counted at another name.
        std::vector<QVScanStore::NameHandover> handovers;
        // Made by matchMovedNodes(), off the main thread: the moved items'
        // standardized paths, and the queued nodes among them with the
        // bytes other names keep of each.
        QVDeleteQueue::PathSet movedPaths;
        std::vector<MovedNode> movedNodes;
    };
    // What the move of `node`, below the scanned folder at `scanRootPath`,
    // compares with: what the scan found of the item (the folders on the
    // way are added from the database by moveToTrash()).
    static QVTrashRequest trashRequest(const QVScanNode &node, const std::string &scanRootPath);
    // The work of a move, on the calling thread: what the scan found of the
    // folders on the way read from `store`, the check, the moves (each
    // after `beforeEachMove`, when given), the look for disks mounted in
    // what moved, the marks.
    static MoveOutcome moveToTrash(std::vector<QVTrashRequest> requests, const std::string &scanRootPath,
                                   const std::shared_ptr<QVScanStore> &store,
                                   const std::function<void(const std::string &path)> &beforeEachMove = {});

private:
    struct UndoOutcome {
        std::vector<QVTrashedItem> kept;
        std::set<std::string> restored;
        size_t failures = 0;
        std::optional<QVError> unmarkError;
    };
    static UndoOutcome moveBack(const std::vector<QVTrashedItem> &items, const QVScanNodeList &nodes,
                                const QVScanNodeList &awaitingUnmark, const QVScanStore::MovedSizes &movedSizes,
                                const std::vector<QVScanStore::NameHandover> &handovers,
                                const std::shared_ptr<QVScanStore> &store);
    // The marks of `found` (the rows of `moved`, in the same order) take
    // this much out of the folders above them where it is less than their
    // sizes.
    static QVScanStore::MovedSizes movedSizesOf(const QVScanNodeList &found, const std::vector<QVTrashedItem> &moved,
                                                const std::map<std::string, uint64_t> &keptBytes);
    std::optional<QVScanSettings> folderSnapshotSettings() const;
    // Checks `requests` with the places as they are now for a scan of
    // `scanRootPath`: keeps those that pass; an item gone or no longer
    // reached is left out and named in `outcome`'s failures; any other
    // refusal stops everything (`outcome` refused, and false).
    static bool keepSafeRequests(std::vector<QVTrashRequest> &requests, const std::string &scanRootPath,
                                 MoveOutcome &outcome);

    QWidget *window() const;
    void measureSavings();
    void askToDelete(const std::vector<std::string> &measured, const std::vector<QVCleanupSavings::KeptFile> &kept);
    void styleConfirmationButtons(QVAlert &alert) const;
    std::vector<QVTrashRequest> confirmedStillQueued() const;
    void setBusy(bool busy);
    // Takes away marks an earlier Undo left (`nodes`); whether it did.
    static bool takeMarksAway(const QVScanNodeList &nodes, const QVScanStore::MovedSizes &movedSizes,
                              const std::vector<QVScanStore::NameHandover> &handovers,
                              const std::shared_ptr<QVScanStore> &store);
    // Keeps of movedSizes_ only what the marks still recorded need.
    void forgetUnneededMovedSizes();
    // Fills the outcome's movedPaths and movedNodes from `candidates`.
    static void matchMovedNodes(MoveOutcome &outcome, const QVScanNodeList &candidates);
    void moveFinished(MoveOutcome outcome, bool unmarkedAwaiting);
    // The second half of a move that moved items: the queue lets them go,
    // the scan is read anew and the result is shown.
    void finishMove(const MoveOutcome &outcome, size_t attempted);
    void undoFinished(UndoOutcome outcome);
    void reload();
    void showUndoResult(size_t failures, const std::optional<QVError> &unmarkError);

    QVDeleteQueueController &queue_;
    BrowserHooks hooks_;
    QPointer<QVAlert> deleteConfirmationAlert_;
    uint64_t snapshotWaitAttempts_ = 0;
    int waitInterval_ = waitIntervalMilliseconds;
    std::optional<std::set<std::string>> confirmedPaths_;
    std::vector<QVTrashedItem> lastTrashMapping_;
    QVScanNodeList lastTrashNodes_;
    QVScanNodeList awaitingUnmark_;
    // What the marks of lastTrashNodes_ and awaitingUnmark_ took out of the
    // folders above them, where less than their sizes: taking a mark away
    // gives back the same.
    QVScanStore::MovedSizes movedSizes_;
    // The files those marks counted at another name: taking a mark away
    // takes that name's row away again.
    std::vector<QVScanStore::NameHandover> handovers_;
    bool busy_ = false;
    // The space deleting frees is being measured before the question.
    bool measuring_ = false;
    bool measuringNoticeShown_ = false;
    // Raised when the cleanup goes: a measure still running stops.
    QVCancellationFlag lifetime_;
    std::function<void(const std::string &path)> beforeEachMove_;
};
