// QVScanBrowserViewController: the reports that look back over the retained
// scans. Each report is a class of its own (reports/); these are the
// browser's forwarders to them.

#include "browser/QVScanBrowserViewController.h"

#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "reports/QVScanHistoryViewController.h"

namespace {

constexpr QSize scanHistorySize(780, 570);

} // namespace

void QVScanBrowserViewController::showScanHistory(QObject *)
{
    // The scan as it was handed over: its store and date are the saved
    // scan's, whatever the shown root's presentation.
    const QVScanNodePtr &root = rootNode_;
    if (!root)
        return;
    const std::shared_ptr<QVScanStore> store = root->scanStore();
    auto controller = std::make_unique<QVScanHistoryViewController>(
        root->url(), QVDisplayString(root->name()), store ? std::optional<std::string>(store->url()) : std::nullopt,
        root->scanDate());
    controller->setRetainedScansHandlers(retainedScansHandlers_);
    presentVisualReportController(std::move(controller), QStringLiteral("Scan History"), scanHistorySize);
}
