// The overview's Add Hard Disk sheet: which mounted disks it offers and
// what choosing one does.

#include "overview/QVOverviewViewController.h"

#include "overview/QVAddDiskViewController.h"
#include "platform/QVNameCollator.h"
#include "platform/QVPath.h"
#include "platform/QVVolumeInfo.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVSheet.h"

#include <QDialog>
#include <QVBoxLayout>

#include <algorithm>

std::vector<std::string> QVOverviewViewController::availableVolumeURLsForAdding() const
{
    std::vector<std::string> offered;
    for (const std::string &listed : listedVolumePaths()) {
        const std::string path = QVStandardizePath(listed);
        if (!path.empty() && path[0] == '/' && !isVolumeURLAlreadyAdded(path)
            && std::find(offered.begin(), offered.end(), path) == offered.end())
            offered.push_back(path);
    }
    auto nameOf = [this](const std::string &path) {
        auto figures = volumeFiguresByPath_.find(path);
        if (figures != volumeFiguresByPath_.end() && figures->second.known && !figures->second.name.empty())
            return figures->second.name;
        return QVLastPathComponent(path);
    };
    std::stable_sort(offered.begin(), offered.end(), [&](const std::string &a, const std::string &b) {
        if ((a == "/") != (b == "/"))
            return a == "/";
        return QVCompareNames(nameOf(a), nameOf(b)) < 0;
    });
    return offered;
}

void QVOverviewViewController::addHardDisk(QObject *)
{
    if (addHardDiskSheet_) {
        addHardDiskSheet_->raise();
        addHardDiskSheet_->activateWindow();
        return;
    }
    QWidget *host = window();
    if (!host || QVAttachedSheet(host)) {
        QVBeep();
        return;
    }
    const std::vector<std::string> disks = availableVolumeURLsForAdding();
    if (disks.empty()) {
        auto *alert = new QVAlert;
        alert->setAlertStyle(QVAlert::Style::Informational);
        alert->setMessageText(QStringLiteral("All available hard disks have already been added."));
        alert->addButton(QStringLiteral("OK"));
        alert->beginSheetModal(host, nullptr);
        return;
    }
    auto *controller = new QVAddDiskViewController(disks, this);
    auto *sheet = new QDialog;
    sheet->setWindowTitle(QStringLiteral("Add Hard Disk"));
    sheet->setMinimumSize(560, 410);
    sheet->resize(560, 410);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    addHardDiskSheet_ = sheet;
    addHardDiskController_ = controller;
    QPointer<QVOverviewViewController> self(this);
    controller->openHandler = [self](const std::string &url) {
        if (self)
            self->completeAddingVolumeURL(url);
    };
    controller->cancelHandler = [self] {
        if (self)
            self->dismissAddHardDiskSheet();
    };
    // Closing the window any other way is a Cancel too.
    connect(sheet, &QDialog::finished, this, [self, sheet] {
        if (self && self->addHardDiskSheet_ == sheet)
            self->dismissAddHardDiskSheet();
    });
    QPointer<QVAddDiskViewController> weakController(controller);
    for (const std::string &path : disks) {
        QVVolumeProbe::probe(
            path,
            [self, weakController, path](const QVVolumeFigures &figures) {
                if (self)
                    self->volumeFiguresByPath_[path] = figures;
                if (weakController)
                    weakController->setVolumeFigures(path, figures);
            },
            volumeProbeTimeout_, volumeReader_);
    }
    QVBeginSheet(sheet, host);
}

QVAddDiskViewController *QVOverviewViewController::addHardDiskController() const
{
    return addHardDiskController_.data();
}

void QVOverviewViewController::dismissAddHardDiskSheet()
{
    QPointer<QDialog> sheet = addHardDiskSheet_;
    QPointer<QVAddDiskViewController> controller = addHardDiskController_;
    addHardDiskSheet_ = nullptr;
    addHardDiskController_ = nullptr;
    if (sheet) {
        sheet->done(QDialog::Rejected);
        sheet->deleteLater();
    }
    if (controller)
        controller->deleteLater();
}

void QVOverviewViewController::completeAddingVolumeURL(const std::string &url)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty())
        return;
    if (isVolumeURLAlreadyAdded(path)) {
        dismissAddHardDiskSheet();
        presentAlreadyAddedAlertForURL(path, QStringLiteral("hard disk"));
        return;
    }
    QVError error;
    if (retainVolumeAccessForURL(path, path, &error)) {
        setURLRemovedFromOverview(path, false);
        dismissAddHardDiskSheet();
        reloadVolumes();
        return;
    }
    dismissAddHardDiskSheet();
    QWidget *host = window();
    if (!host) {
        QVBeep();
        return;
    }
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Warning);
    alert->setMessageText(QStringLiteral("Unable to Add Hard Disk"));
    alert->setInformativeText(error.localizedDescription.isEmpty()
                                  ? QStringLiteral("the system did not grant access to this disk.")
                                  : error.localizedDescription);
    alert->addButton(QStringLiteral("OK"));
    alert->beginSheetModal(host, nullptr);
}
