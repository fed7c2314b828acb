// QVScanBrowserViewController: the summary export. The save sheet and the
// export it starts are QVSummaryExporter's (reports/); these are the
// browser's forwarders to it.

#include "browser/QVScanBrowserViewController.h"

#include "reports/QVSummaryExporter.h"

#include <QWidget>

void QVScanBrowserViewController::exportReport(QObject *)
{
    if (!summaryExporter_)
        summaryExporter_ = new QVSummaryExporter(this);
    summaryExporter_->exportReport(sheetHostWindow(), currentNode(), rootNode());
}

void QVScanBrowserViewController::exportFormatChanged(QObject *)
{
    if (summaryExporter_)
        summaryExporter_->exportFormatChanged();
}

QVExportSavePanel *QVScanBrowserViewController::exportSavePanel() const
{
    return summaryExporter_ ? summaryExporter_->exportSavePanel() : nullptr;
}

QComboBox *QVScanBrowserViewController::exportFormatPopup() const
{
    return summaryExporter_ ? summaryExporter_->exportFormatPopup() : nullptr;
}
