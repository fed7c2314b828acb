/*
 * Runs Add Hard Disk from the offer to the grant. begin gathers the mounted paths, asks in the
 * background which are already disk rows, then presents a sheet with the rest while each disk is
 * probed for its figures. An Open goes through complete, then finishAdding, which asks for lasting
 * access, then finishGranting, which closes the sheet and reports. Each background answer holds a
 * QPointer to the flow, and answers after a choice also hold the sheet it was made in, so
 * stillCounts drops them once that sheet is gone.
 */
#include "overview/QVAddHardDiskFlow.h"

#include "overview/QVAddDiskViewController.h"
#include "overview/QVOverviewAlerts.h"
#include "overview/QVOverviewDisks.h"
#include "overview/QVOverviewGrants.h"
#include "overview/QVSameFileLookup.h"
#include "platform/QVPath.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVSheet.h"

#include <algorithm>

QVAddHardDiskFlow::QVAddHardDiskFlow(QVOverviewDisks &disks, QVOverviewGrants &grants, Hooks hooks, QObject *parent)
    : QObject(parent), disks_(disks), grants_(grants), hooks_(std::move(hooks))
{
}

void QVAddHardDiskFlow::availableDisks(std::function<void(std::vector<std::string>)> completion)
{
    std::vector<std::string> mounted;
    for (const std::string &listed : disks_.listedPaths()) {
        // Only absolute paths are kept, and paths that standardise the same are offered once.
        const std::string path = QVStandardizePath(listed);
        if (!path.empty() && path[0] == '/' && std::find(mounted.begin(), mounted.end(), path) == mounted.end())
            mounted.push_back(path);
    }
    // A removed disk is offered whatever else is listed.
    std::vector<std::string> asked;
    for (const std::string &path : mounted)
        if (!hooks_.isRemoved(path))
            asked.push_back(path);
    // The lookup answers later, when the flow may be gone, so the callback holds a QPointer rather
    // than this.
    QPointer<QVAddHardDiskFlow> self(this);
    QVSameFileLookup::findListed(asked, hooks_.diskRowPaths(), disks_.probeTimeout(),
                                 [self, mounted, asked, completion = std::move(completion)](std::vector<bool> listed) {
                                     if (!self)
                                         return;
                                     std::vector<std::string> offered;
                                     for (const std::string &path : mounted) {
                                         // A path that was not asked about (a removed disk) is
                                         // offered outright. An asked path is offered only when
                                         // the lookup did not find it listed.
                                         const auto index = std::find(asked.begin(), asked.end(), path) - asked.begin();
                                         if (size_t(index) == asked.size() || !listed[size_t(index)])
                                             offered.push_back(path);
                                     }
                                     self->disks_.sortForAdding(offered);
                                     completion(std::move(offered));
                                 });
}

QVAddDiskViewController *QVAddHardDiskFlow::controller() const
{
    return controller_.data();
}

bool QVAddHardDiskFlow::raise()
{
    if (!sheet_)
        return false;
    sheet_->raise();
    sheet_->activateWindow();
    return true;
}

void QVAddHardDiskFlow::begin()
{
    if (raise())
        return;
    QPointer<QVAddHardDiskFlow> self(this);
    availableDisks([self](std::vector<std::string> disks) {
        if (self)
            self->present(disks);
    });
}

void QVAddHardDiskFlow::present(const std::vector<std::string> &disks)
{
    // A second press while the disks were being asked about finds the
    // sheet of the first.
    if (raise())
        return;
    QWidget *host = QVOverviewAlerts::freeHost(hooks_.window());
    if (disks.empty()) {
        QVOverviewAlerts::showAllDisksAdded(host); // beeps when there is no host
        return;
    }
    // A sheet needs a free host window; without one there is only a beep.
    if (!host) {
        QVBeep();
        return;
    }
    auto *controller = new QVAddDiskViewController(disks, this);
    QDialog *sheet = QVNewSheetShowing(controller->view(), QStringLiteral("Add Hard Disk"), QSize(560, 410));
    sheet->setMinimumSize(560, 410);
    // Both are stored before the handlers are set and the sheet begins, so raise, dismiss and
    // stillCounts all see this sheet as the current one.
    sheet_ = sheet;
    controller_ = controller;
    QPointer<QVAddHardDiskFlow> self(this);
    controller->openHandler = [self](const std::string &url) {
        if (self)
            self->complete(url);
    };
    controller->cancelHandler = [self] {
        if (self)
            self->dismiss();
    };
    // Closing the window any other way is a Cancel too.
    connect(sheet, &QDialog::finished, this, [self, sheet] {
        // A finished signal from an older, replaced sheet must not dismiss the new one.
        if (self && self->sheet_ == sheet)
            self->dismiss();
    });
    // Probe answers can come after the sheet has closed; the weak pointer drops figures that
    // arrive once the controller is deleted.
    QPointer<QVAddDiskViewController> weakController(controller);
    for (const std::string &path : disks) {
        disks_.probe(path, [weakController, path](const QVVolumeFigures &figures) {
            if (weakController)
                weakController->setVolumeFigures(path, figures);
        });
    }
    QVBeginSheet(sheet, host);
}

void QVAddHardDiskFlow::dismiss()
{
    // The members are cleared before done(). done() emits finished, and its handler then finds
    // sheet_ no longer equal to this sheet, so dismiss does not run twice.
    QPointer<QDialog> sheet = sheet_;
    QPointer<QVAddDiskViewController> controller = controller_;
    sheet_ = nullptr;
    controller_ = nullptr;
    if (sheet) {
        sheet->done(QDialog::Rejected);
        sheet->deleteLater();
    }
    if (controller)
        controller->deleteLater();
}

bool QVAddHardDiskFlow::stillCounts(bool fromSheet, const QPointer<QDialog> &sheet) const
{
    // A choice made with no sheet up always counts. A choice made in a sheet counts while that
    // same sheet is still current. For example, Cancel clears sheet_, so a later answer is
    // dropped.
    return !fromSheet || (sheet && sheet_ == sheet);
}

void QVAddHardDiskFlow::complete(const std::string &url)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty())
        return;
    const bool fromSheet = sheet_ != nullptr;
    QPointer<QDialog> sheet = sheet_;
    QPointer<QVAddHardDiskFlow> self(this);
    hooks_.isAlreadyAdded(path, [self, fromSheet, sheet, path](bool added) {
        if (self && self->stillCounts(fromSheet, sheet))
            self->finishAdding(path, added);
    });
}

void QVAddHardDiskFlow::finishAdding(const std::string &path, bool alreadyAdded)
{
    if (alreadyAdded) {
        // A disk already on the overview closes the sheet and goes to the hook, with no grant
        // asked for.
        dismiss();
        hooks_.presentAlreadyAdded(path);
        return;
    }
    const bool fromSheet = sheet_ != nullptr;
    QPointer<QDialog> sheet = sheet_;
    QPointer<QVAddHardDiskFlow> self(this);
    grants_.retainVolumeAccess(path, path, [self, fromSheet, sheet, path](bool retained, const QVError &error) {
        if (self && self->stillCounts(fromSheet, sheet))
            self->finishGranting(path, retained, error);
    });
}

void QVAddHardDiskFlow::finishGranting(const std::string &path, bool retained, const QVError &error)
{
    // The sheet closes whatever the outcome, and a failure's alert goes to the window.
    dismiss();
    if (retained)
        hooks_.added(path);
    else
        QVOverviewAlerts::showUnableToAddHardDisk(hooks_.window(), error);
}
