// QVScanBrowserViewController: the File-Type Breakdown and Scan Issues
// reports, shown in the browser's sheet slot. The reports are classes of
// their own (reports/); these are the browser's forwarders to them.

#include "browser/QVScanBrowserViewController.h"

#include "reports/QVFileTypeReportViewController.h"
#include "reports/QVScanIssuesReport.h"
#include "reports/QVVisualTableReportViewController.h"

namespace {

constexpr QSize fileTypesSize(800, 590);
constexpr QSize scanIssuesSize(820, 590);

} // namespace

void QVScanBrowserViewController::showFileTypes(QObject *)
{
    if (!currentNode())
        return;
    auto report = std::make_unique<QVFileTypeReportViewController>(currentNode());
    report->setMoveHandler(moveHandler());
    presentVisualReportController(std::move(report), QStringLiteral("File-Type Breakdown"), fileTypesSize);
}

void QVScanBrowserViewController::showScanIssues(QObject *)
{
    const std::vector<QVScanIssue> issues = scanRoot_ ? scanRoot_->scanIssues() : std::vector<QVScanIssue>();
    presentVisualReportController(std::make_unique<QVVisualTableReportViewController>(QVScanIssuesReport(issues)),
                                  QStringLiteral("Scan Issues"), scanIssuesSize);
}
