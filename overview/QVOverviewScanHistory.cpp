// QVOverviewViewController: the Scan History sheet.

#include "overview/QVOverviewViewController.h"

#include "platform/gui/QVBeep.h"
#include "platform/gui/QVSheet.h"
#include "reports/QVScanHistoryViewController.h"

#include <QDialog>
#include <QWidget>

namespace {

constexpr QSize scanHistorySize(780, 570);

} // namespace

void QVOverviewViewController::showScanHistory(QObject *)
{
    QWidget *window = view_ ? view_->window() : nullptr;
    if (!window || window == view_ || scanHistoryWindow_)
        return;
    if (QVAttachedSheet(window)) {
        QVBeep();
        return;
    }
    auto *controller = new QVScanHistoryViewController(std::nullopt, std::nullopt, std::nullopt, std::nullopt, this);
    QDialog *sheet = QVNewSheetShowing(controller->view(), QStringLiteral("Scan History"), scanHistorySize);
    scanHistoryWindow_ = sheet;
    scanHistoryController_ = controller;
    QPointer<QDialog> weakSheet(sheet);
    controller->setCloseHandler([weakSheet] {
        if (weakSheet)
            weakSheet->done(QDialog::Accepted);
    });
    connect(sheet, &QDialog::finished, this, [this, sheet, controller] {
        scanHistoryWindow_ = nullptr;
        scanHistoryController_ = nullptr;
        sheet->deleteLater();
        controller->deleteLater();
    });
    QVBeginSheet(sheet, window);
}

QDialog *QVOverviewViewController::scanHistoryWindow() const
{
    return scanHistoryWindow_.data();
}

QVScanHistoryViewController *QVOverviewViewController::scanHistoryController() const
{
    return scanHistoryController_.data();
}
