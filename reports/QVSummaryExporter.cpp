/*
 * Runs the summary export from the user's side. exportReport opens a save panel as a sheet on the
 * window and keeps the subject and scan root until the panel ends. sheetEnded reads the panel's
 * choice and hands it to startExport. startExport writes on a user-initiated queue and reports
 * back on the main thread. Only one save panel is open at a time, and a failed export is shown as
 * an alert sheet.
 */
#include "reports/QVSummaryExporter.h"

#include "platform/QVDispatch.h"
#include "platform/QVStandardPaths.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVSheet.h"
#include "reports/QVExportSavePanel.h"
#include "reports/QVRunningExports.h"

#include <QComboBox>

QVSummaryExporter::QVSummaryExporter(QObject *parent) : QObject(parent) {}

QVSummaryExporter::~QVSummaryExporter()
{
    // A panel still open when the exporter goes is deleted here; the guarded pointer gives null if
    // the panel is already gone.
    delete savePanel_.data();
}

std::vector<QVExportFormat> QVSummaryExporter::availableFormats()
{
    return {QVExportFormat::CSV, QVExportFormat::JSON, QVExportFormat::PDF};
}

void QVSummaryExporter::exportReport(QWidget *window, const QVScanNodePtr &subject, const QVScanNodePtr &scanRoot)
{
    // A request made while a panel is open, or made without a window or subject, is ignored.
    if (savePanel_ || !window || !subject)
        return;
    window_ = window;
    subject_ = subject;
    scanRoot_ = scanRoot;
    savePanel_ = new QVExportSavePanel(QVHomeDirectory(), availableFormats());
    connect(savePanel_, &QDialog::finished, this, &QVSummaryExporter::sheetEnded);
    QVBeginSheet(savePanel_, window);
}

QVExportSavePanel *QVSummaryExporter::exportSavePanel() const
{
    return savePanel_.data();
}

QComboBox *QVSummaryExporter::exportFormatPopup() const
{
    return savePanel_ ? savePanel_->formatPopup() : nullptr;
}

void QVSummaryExporter::exportFormatChanged()
{
    if (savePanel_)
        savePanel_->formatChanged();
}

void QVSummaryExporter::sheetEnded(int result)
{
    // What the sheet says is read before the sheet goes.
    QVExportSavePanel *panel = savePanel_.data();
    // An accepted panel with an empty path is treated like a cancelled one.
    const bool confirmed = result == QDialog::Accepted && panel && !panel->chosenPath().empty();
    const std::string target = panel ? panel->chosenPath() : std::string();
    const QVExportFormat format = panel ? panel->format() : QVExportFormat::CSV;
    // Moving the nodes out releases the exporter's hold on them; the export task captures its own
    // copies.
    const QVScanNodePtr subject = std::move(subject_);
    const QVScanNodePtr scanRoot = std::move(scanRoot_);
    // Clearing savePanel_ first lets a new export start at once, and deleteLater keeps the panel
    // alive until this handler has returned.
    savePanel_ = nullptr;
    if (panel)
        panel->deleteLater();
    if (confirmed)
        startExport(subject, scanRoot, target, format, window_);
}

void QVSummaryExporter::startExport(const QVScanNodePtr &subject, const QVScanNodePtr &scanRoot,
                                    const std::string &target, QVExportFormat format, QWidget *window,
                                    std::function<void(QVSummaryExport::Outcome, const QVError &)> finished)
{
    // The ticket supplies the export's cancellation flag, and capturing it keeps it alive until
    // the write returns.
    const std::shared_ptr<QVRunningExports::Ticket> ticket = QVRunningExports::begin();
    // A guarded pointer, so a window closed during the export gets no alert.
    QPointer<QWidget> alertWindow(window);
    QVDispatchUserInitiated([subject, scanRoot, target, format, ticket, alertWindow, finished = std::move(finished)] {
        QVError error;
        const QVSummaryExport::Outcome outcome =
            QVSummaryExport::write(subject, scanRoot, target, format, ticket->cancelled(), &error);
        QVDispatchMain([outcome, error, alertWindow, finished] {
            if (outcome == QVSummaryExport::Outcome::Failed && alertWindow)
                showFailure(alertWindow, error);
            if (finished)
                finished(outcome, error);
        });
    });
}

void QVSummaryExporter::showFailure(QWidget *window, const QVError &error)
{
    auto *alert = new QVAlert;
    alert->setMessageText(QStringLiteral("The report could not be exported."));
    alert->setInformativeText(error.localizedDescription.isEmpty() ? QStringLiteral("Unknown error")
                                                                   : error.localizedDescription);
    // On top of whatever sheet the window shows meanwhile.
    QWidget *host = window;
    // Descends through the attached sheets to the topmost one, so the alert is placed on it.
    while (QDialog *sheet = QVAttachedSheet(host))
        host = sheet;
    alert->beginSheetModal(host, {});
}
