// QVScanBrowserViewController: the reports that look back over the retained
// scans. Each report is a class of its own (reports/); these are the
// browser's forwarders to them.

#include "browser/QVScanBrowserViewController.h"

#include "cleanup/QVExcludedPaths.h"
#include "engine/store/QVRetainedScans.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "reports/QVCleanupPlan.h"
#include "reports/QVGrowthBaselines.h"
#include "reports/QVGuidedCleanupViewController.h"
#include "reports/QVScanHistoryViewController.h"
#include "reports/QVStorageGrowthViewController.h"
#include "reports/QVStorageHealth.h"
#include "reports/QVStorageHealthViewController.h"
#include "reports/QVVisualTableReportViewController.h"

namespace {

// Sheet sizes for each history report, passed to the sheet presenter when the report is shown.
constexpr QSize scanHistorySize(780, 570);
constexpr QSize storageGrowthSize(820, 610);
constexpr QSize guidedCleanupSize(800, 590);
constexpr QSize storageHealthSize(760, 600);

// Shared error page for Storage Growth and Storage Health, shown when reading the retained scans
// fails.
std::unique_ptr<QVSheetController> scanHistoryErrorPage(const QString &title, const std::optional<QVError> &error)
{
    return std::make_unique<QVVisualTableReportViewController>(QVVisualTableReport::scanHistoryErrorPage(title, error));
}

} // namespace

void QVScanBrowserViewController::showScanHistory(QObject *)
{
    // The scan as it was handed over: its store and date are the saved
    // scan's, whatever the shown root's presentation.
    const QVScanNodePtr &root = rootNode_;
    if (!root)
        return;
    // A root without a store gives the history controller std::nullopt instead of a store URL.
    const std::shared_ptr<QVScanStore> store = root->scanStore();
    auto controller = std::make_unique<QVScanHistoryViewController>(
        root->url(), QVDisplayString(root->name()), store ? std::optional<std::string>(store->url()) : std::nullopt,
        root->scanDate());
    // The history sheet is given the browser's retained-scan handlers as they are at the moment
    // the sheet opens.
    controller->setRetainedScansHandlers(retainedScansHandlers_);
    presentVisualReportController(std::move(controller), QStringLiteral("Scan History"), scanHistorySize);
}

// Builds the comparison key for a node. An aggregate node, a group, is judged by its parent
// folder. The key is marked as presented only when that folder is the shown scan root and the
// presentation presents a volume. For example, a group at a disk's root is marked presented, but
// the same group one folder down is not.
QVComparedItem QVScanBrowserViewController::comparedItem(const QVScanNode &node) const
{
    // A group stands in its folder: at a disk's root, both are presented.
    const QVScanNode *folder = node.isAggregate() ? parentOf(node) : &node;
    // A null folder, such as a group with no parent, is never marked presented.
    const bool presented = folder && folder == scanRoot_.get() && presentation_ && presentation_->presentsVolume();
    return QVComparedItem::of(node, presented);
}

void QVScanBrowserViewController::showStorageGrowth(QObject *)
{
    const QVScanNodePtr node = currentNode();
    if (!node || !rootNode_)
        return;
    // The scan's date goes to the comparison as a value: the browser's
    // nodes are never given one.
    const std::optional<double> scanDate = rootNode_->scanDate();
    // The identity comes from rootNode_, the saved scan, while the compared item is resolved
    // against the shown tree.
    const QVGrowthQuery query{QVScanIdentity::ofRoot(rootNode_), comparedItem(*node)};
    const QString name = QVDisplayString(node->name());
    QPointer<QVScanBrowserViewController> self(this);
    presentLazyVisualReportWithTitle(
        QStringLiteral("Storage Growth"), QStringLiteral("Reading retained scans and comparing this location over time."),
        storageGrowthSize,
        [node, scanDate, query](const QVCancellationFlag &cancelled) {
            // The producer captures only values and the cancellation flag, not the browser, so it
            // does not depend on the browser still existing.
            return QVProduceStorageGrowth(node, scanDate, query, QVRetainedScanURLs(), cancelled);
        },
        [self, name, query](QVStorageGrowthData data) -> std::unique_ptr<QVSheetController> {
            // Returning null means no sheet is shown when the browser has gone away.
            if (!self)
                return nullptr;
            // The error page replaces the report only when there are no baselines at all; if some
            // baselines came back with an error, the growth report is still shown.
            if (data.history.baselines.empty() && data.history.error)
                return scanHistoryErrorPage(QStringLiteral("Storage Growth"), data.history.error);
            auto growth = std::make_unique<QVStorageGrowthViewController>(
                std::move(data.now), name, query, std::move(data.history.baselines), std::move(data.first));
            growth->setMoveHandler(self->moveHandler());
            growth->setCleanupHandler([self] {
                if (!self)
                    return;
                // The growth sheet is closed first because Guided Cleanup is presented from the
                // same browser.
                self->sheetPresenter().endSheet();
                // On a later turn, once the ended sheet has left its slot.
                QVDispatchMain([self] {
                    if (self)
                        self->showGuidedCleanup(nullptr);
                });
            });
            return growth;
        },
        QVSheetPresenter::ProducerReads::History);
}

// The queued paths are copied now and passed to the plan as excluded paths, so anything already in
// the Delete Queue is left out of the cleanup groups.
void QVScanBrowserViewController::showGuidedCleanup(QObject *)
{
    const QVScanNodePtr node = currentNode();
    if (!node)
        return;
    const std::vector<std::string> excluded = collectedPaths();
    QPointer<QVScanBrowserViewController> self(this);
    presentLazyVisualReportWithTitle(
        QStringLiteral("Guided Cleanup"), QStringLiteral("Preparing explainable cleanup groups for review."),
        guidedCleanupSize,
        [node, excluded](const QVCancellationFlag &cancelled) {
            QVCleanupPlanItems plan = QVGatherCleanupPlan(node, QVExcludedPaths(excluded), cancelled);
            return std::make_pair(QVBuildCleanupGroups(plan.files, plan.reasons), plan.error);
        },
        [self, node](std::pair<std::vector<QVCleanupGroup>, std::optional<QVError>> plan)
            -> std::unique_ptr<QVSheetController> {
            if (!self)
                return nullptr;
            // Any error in the plan replaces the whole report with an error page; groups gathered
            // before the error are not shown.
            if (plan.second)
                return std::make_unique<QVVisualTableReportViewController>(QVCleanupPlanErrorReport(*plan.second));
            auto guided = std::make_unique<QVGuidedCleanupViewController>(node, std::move(plan.first));
            guided->setMoveHandler(self->moveHandler());
            return guided;
        });
}

void QVScanBrowserViewController::showStorageHealth(QObject *)
{
    // The whole scan, whatever folder is shown.
    const QVScanNodePtr shown = scanRoot_;
    const QVScanNodePtr scanned = rootNode_;
    if (!shown || !scanned)
        return;
    presentLazyVisualReportWithTitle(
        QStringLiteral("Storage Health"), QStringLiteral("Opening the dashboard while Quorvane checks retained scan history."),
        storageHealthSize,
        [shown, scanned](const QVCancellationFlag &) {
            return QVGatherStorageHealth(shown, scanned, QVRetainedScanURLs());
        },
        [](QVStorageHealthData data) -> std::unique_ptr<QVSheetController> {
            // A history error alone is enough to replace the dashboard with the error page.
            if (data.historyError)
                return scanHistoryErrorPage(QStringLiteral("Storage Health"), data.historyError);
            return std::make_unique<QVStorageHealthViewController>(std::move(data));
        },
        QVSheetPresenter::ProducerReads::History);
}
