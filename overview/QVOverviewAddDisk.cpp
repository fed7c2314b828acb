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

#include <algorithm>

void QVOverviewViewController::availableVolumeURLsForAdding(
    std::function<void(std::vector<std::string>)> completion)
{
    std::vector<std::string> mounted;
    // Listed paths are standardized, non-absolute ones are skipped, and duplicates keep their
    // first position.
    for (const std::string &listed : listedVolumePaths()) {
        const std::string path = QVStandardizePath(listed);
        if (!path.empty() && path[0] == '/' && std::find(mounted.begin(), mounted.end(), path) == mounted.end())
            mounted.push_back(path);
    }
    // A removed disk is offered whatever else is listed.
    std::vector<std::string> asked;
    // Disks removed from the overview are not asked about; they are offered regardless.
    for (const std::string &path : mounted)
        if (!isURLRemovedFromOverview(path))
            asked.push_back(path);
    QPointer<QVOverviewViewController> self(this);
    // findListedPaths answers one bool per asked path, and the answer is read by each path's index
    // in asked.
    findListedPaths(asked, volumeRowPaths(),
                    [self, mounted, asked, completion = std::move(completion)](std::vector<bool> listed) {
                        if (!self)
                            return;
                        std::vector<std::string> offered;
                        for (const std::string &path : mounted) {
                            const auto index = std::find(asked.begin(), asked.end(), path) - asked.begin();
                            // A path missing from asked (a removed disk) gives an index equal to
                            // the size, so it is offered. Every other path is offered only when it
                            // is not listed.
                            if (size_t(index) == asked.size() || !listed[size_t(index)])
                                offered.push_back(path);
                        }
                        self->sortVolumesForAdding(offered);
                        completion(std::move(offered));
                    });
}

void QVOverviewViewController::sortVolumesForAdding(std::vector<std::string> &paths) const
{
    // The known figures' name is used when present and non-empty, else the last path component.
    auto nameOf = [this](const std::string &path) {
        auto figures = volumeFiguresByPath_.find(path);
        if (figures != volumeFiguresByPath_.end() && figures->second.known && !figures->second.name.empty())
            return figures->second.name;
        return QVLastPathComponent(path);
    };
    std::stable_sort(paths.begin(), paths.end(), [&](const std::string &a, const std::string &b) {
        // The root disk sorts first. The sort is stable, so disks with equal names keep their
        // listed order.
        if ((a == "/") != (b == "/"))
            return a == "/";
        return QVCompareNames(nameOf(a), nameOf(b)) < 0;
    });
}

bool QVOverviewViewController::raiseAddHardDiskSheet()
{
    if (!addHardDiskSheet_)
        return false;
    // The open sheet is brought to the front instead of opening a second one.
    addHardDiskSheet_->raise();
    addHardDiskSheet_->activateWindow();
    return true;
}

void QVOverviewViewController::addHardDisk(QObject *)
{
    if (raiseAddHardDiskSheet())
        return;
    QPointer<QVOverviewViewController> self(this);
    // The disks are gathered asynchronously before any sheet appears, and nothing is shown once
    // the controller is gone.
    availableVolumeURLsForAdding([self](std::vector<std::string> disks) {
        if (self)
            self->presentAddHardDiskSheet(disks);
    });
}

void QVOverviewViewController::presentAddHardDiskSheet(const std::vector<std::string> &disks)
{
    // A second press while the disks were being asked about finds the
    // sheet of the first.
    if (raiseAddHardDiskSheet())
        return;
    QWidget *host = window();
    // If the window is missing or already has a sheet, the request only beeps.
    if (!host || QVAttachedSheet(host)) {
        QVBeep();
        return;
    }
    // With nothing to offer, an informational alert is shown instead of the sheet.
    if (disks.empty()) {
        auto *alert = new QVAlert;
        alert->setAlertStyle(QVAlert::Style::Informational);
        alert->setMessageText(QStringLiteral("All available hard disks have already been added."));
        alert->addButton(QStringLiteral("OK"));
        alert->beginSheetModal(host, nullptr);
        return;
    }
    auto *controller = new QVAddDiskViewController(disks, this);
    QDialog *sheet = QVNewSheetShowing(controller->view(), QStringLiteral("Add Hard Disk"), QSize(560, 410));
    sheet->setMinimumSize(560, 410);
    addHardDiskSheet_ = sheet;
    // Both pointers are set before the handlers and probes below can read them.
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
        // Each offered disk is probed. Its figures are cached for later naming and unlock checks,
        // and passed to the sheet's controller while that controller exists.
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
    // The pointers are cleared before done, so the finished handler finds the sheet no longer
    // current and does not dismiss again.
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
    // An empty path adds nothing.
    if (path.empty())
        return;
    // A choice made in the sheet counts only while that sheet is still up
    // when the answer comes: Cancel meanwhile, or a second Open, adds nothing.
    const bool fromSheet = addHardDiskSheet_ != nullptr;
    QPointer<QDialog> sheet = addHardDiskSheet_;
    QPointer<QVOverviewViewController> self(this);
    isVolumeURLAlreadyAdded(path, [self, fromSheet, sheet, path](bool added) {
        if (!self || (fromSheet && (!sheet || self->addHardDiskSheet_ != sheet)))
            return;
        self->finishAddingVolumeURL(path, added);
    });
}

void QVOverviewViewController::finishAddingVolumeURL(const std::string &path, bool alreadyAdded)
{
    // For a disk already added, the sheet closes and an alert says so.
    if (alreadyAdded) {
        dismissAddHardDiskSheet();
        presentAlreadyAddedAlertForURL(path, QStringLiteral("hard disk"));
        return;
    }
    // As with the check above, the answer counts only while the sheet the
    // choice was made in is still up.
    const bool fromSheet = addHardDiskSheet_ != nullptr;
    QPointer<QDialog> sheet = addHardDiskSheet_;
    QPointer<QVOverviewViewController> self(this);
    // The chosen path is passed as both the path to grant and the path to store under.
    retainVolumeAccessForURL(path, path, [self, fromSheet, sheet, path](bool retained, const QVError &error) {
        if (fromSheet && (!sheet || self->addHardDiskSheet_ != sheet))
            return;
        self->finishGrantingAddedVolume(path, retained, error);
    });
}

void QVOverviewViewController::finishGrantingAddedVolume(const std::string &path, bool retained, const QVError &error)
{
    if (retained) {
        // The disk is unmarked as removed before the reload, so the reload lists it.
        setURLRemovedFromOverview(path, false);
        dismissAddHardDiskSheet();
        reloadVolumes();
        return;
    }
    // On failure the sheet also closes, and a warning shows the error's text, or a generic line
    // when it has none.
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
