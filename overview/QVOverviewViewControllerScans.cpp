// Scans started from the overview, shown: each in its location's row, all
// of them in the status line and, as the mean of those with an estimate,
// in the application's tile. The walks themselves are the scan runner's.
// Also the Tools menu with the folder chooser.

#include "overview/QVOverviewViewController.h"

#include "overview/QVDiskRowView.h"
#include "platform/QVPath.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVLauncherProgress.h"
#include "platform/gui/QVFolderChooser.h"
#include "platform/gui/QVMenuPlacement.h"
#include "platform/gui/QVSheet.h"

#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

// The volume button only decides the kind: with one the scan is a disk scan, without one a folder
// scan.
void QVOverviewViewController::scanURL(const std::string &url, QVURLButton *volumeButton)
{
    startScan(QVStandardizePath(url), volumeButton ? QVOverviewScanRunner::Kind::Disk
                                                   : QVOverviewScanRunner::Kind::Folder);
}

void QVOverviewViewController::startScan(const std::string &path, QVOverviewScanRunner::Kind kind)
{
    const bool disk = kind == QVOverviewScanRunner::Kind::Disk;
    // An empty path, or one already scanning, is ignored, so one location never runs two scans.
    if (path.empty() || isScanningPath(path))
        return;
    // A disk without complete access goes to the unlock flow with its row's button instead of
    // scanning.
    if (disk && !hasCompleteVolumeAccess(path)) {
        beginUnlockForVolumeButton(volumeButtonForPath(path));
        return;
    }
    // The begin handler is called before scans_.start, and only when no scan is running. A second
    // scan started while one runs does not call it.
    if (runningScanCount() == 0 && scanDidBeginHandler_)
        scanDidBeginHandler_();
    // A folder scan remembers the folder and clears its freshness marks before it starts.
    if (!disk) {
        rememberFolderURL(path);
        freshness_.clearMarks(path);
    }
    // Only disks pass an estimate taken from disks_; folders pass 0.
    scans_.start(path, kind, disk ? disks_.scanEstimate(path) : 0);
    if (QVDiskRowView *row = disk ? rows_.diskRow(path) : nullptr) {
        // The gauge value is saved before showScanStarted changes it, so that diskRowState can
        // show it once after the scan ends.
        volumeIdleValuesByPath_[path] = row->gaugeValue();
        row->showScanStarted();
    }
    refreshLocationRow(path);
    showRunningScanStatus();
    // The controller's own progress indicator and cancel button are hidden. Progress shows in the
    // rows, the status line and the tile instead.
    progressIndicator()->hide();
    cancelButton()->hide();
    showDockProgress(scans_.meanEstimatedProgress());
}

void QVOverviewViewController::scanProgressed(const std::string &path, double shown)
{
    // A negative value carries no progress: the rows and the tile are left as they are, but the
    // signal is still emitted.
    if (shown >= 0) {
        if (QVDiskRowView *row = rows_.diskRow(path))
            row->showScanProgress(shown);
        showDockProgress(scans_.meanEstimatedProgress());
    }
    emit scanProgressShown(QVDisplayString(path), shown);
}

void QVOverviewViewController::scanEnded(const std::string &path, const QVOverviewScanRunner::Outcome &outcome)
{
    // A location the user removed meanwhile keeps no result: nothing is
    // shown, saved or offered for it.
    const bool success = outcome.root && !outcome.error && !outcome.cancelled && !isLocationBeingRemoved(path);
    // Only a disk scan has a row to update here. For a folder scan `row` is null, and the probe at
    // the end is skipped.
    QVDiskRowView *row = outcome.kind == QVOverviewScanRunner::Kind::Disk ? rows_.diskRow(path) : nullptr;
    if (row)
        row->showScanEnded(success);
    if (success) {
        // A successful root becomes both the location's result and the cached root, and its stale
        // mark is cleared.
        results_.setResult(path, outcome.root);
        results_.setCachedRoot(outcome.root);
        freshness_.clearStale(path);
        if (scanCompletedHandler_)
            scanCompletedHandler_(outcome.root);
    }
    // While other scans still run, the tile and the status line go on showing them. After the last
    // one, the tile is cleared and the status line shows this scan's cancellation or error, or
    // nothing. The end handler is then given this scan's success.
    if (runningScanCount() != 0) {
        showDockProgress(scans_.meanEstimatedProgress());
        showRunningScanStatus();
    } else {
        clearDockProgress();
        statusLabel()->setText(outcome.cancelled ? QStringLiteral("Scan cancelled")
                                                 : (outcome.error ? outcome.error->localizedDescription : QString()));
        if (scanDidEndHandler_)
            scanDidEndHandler_(success);
    }
    // The row is redrawn on failure and on cancellation too, so that it leaves its scanning look.
    // The probe that follows runs only if the same row object is still listed.
    refreshLocationRow(path);
    // The disk's space has changed as much as the scan saw: read it anew.
    if (row && rows_.diskRow(path) == row)
        probeVolume(path);
}

void QVOverviewViewController::showRunningScanStatus()
{
    // With 1 scan the text reads "1 scan running in background"; with 3 it reads "3 scans running
    // in background".
    const size_t count = runningScanCount();
    statusLabel()->setText(
        QStringLiteral("%1 scan%2 running in background").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")));
}

void QVOverviewViewController::cancelScan(QObject *)
{
    // The sender is ignored; every running scan is cancelled.
    scans_.cancelAll();
}

// MARK: The tile

void QVOverviewViewController::showDockProgress(std::optional<double> progress)
{
    // The tile progress is created on first use with the controller as parent. clearDockProgress
    // deletes it, so the next scan creates a new one.
    if (!launcherProgress_)
        launcherProgress_ = new QVLauncherProgress(this);
    launcherProgress_->showProgress(progress);
}

void QVOverviewViewController::clearDockProgress()
{
    if (!launcherProgress_)
        return;
    launcherProgress_->clear();
    delete launcherProgress_;
    launcherProgress_ = nullptr;
}

// MARK: Tools

void QVOverviewViewController::showOverviewToolsMenu(QObject *sender)
{
    // The menu is parented to the view and deletes itself when closed. Each action passes the menu
    // as the sender.
    auto *menu = new QMenu(view());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Scan Folder\u2026"), this, [this, menu] { scanFolder(menu); });
    menu->addAction(QStringLiteral("Scan History\u2026"), this, [this, menu] { showScanHistory(menu); });
    // The menu drops below the sender when that is a widget; otherwise it opens at the view's
    // top-left corner.
    if (auto *anchor = qobject_cast<QWidget *>(sender))
        QVPopUpMenuBelow(menu, anchor);
    else
        menu->popup(view()->mapToGlobal(QPoint(0, 0)));
}

void QVOverviewViewController::scanFolder(QObject *)
{
    QWidget *host = window();
    // With no window, or with a sheet already attached to it, the request only beeps.
    if (!host || QVAttachedSheet(host)) {
        QVBeep();
        return;
    }
    auto *panel = new QVFolderChooser(host);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    panel->setWindowTitle(QStringLiteral("Scan Folder"));
    panel->setMessage(QStringLiteral("Choose a folder to add. Scanning starts when you click its Scan button."));
    panel->setAccessibleName(QStringLiteral("Scan Folder"));
    QPointer<QVOverviewViewController> self(this);
    // The chooser is always deleted later. The path is used only if the dialog was accepted and
    // the controller still exists, and only the first chosen path counts. It is added to the
    // overview here, not scanned.
    connect(panel, &QFileDialog::finished, panel, [self, panel](int result) {
        panel->deleteLater();
        if (!self || result != QDialog::Accepted || panel->chosenPaths().empty())
            return;
        const std::string path = QVStandardizePath(panel->chosenPaths().front());
        self->addFolderUnlessAlreadyAdded(path);
    });
    QVBeginSheet(panel, host);
}
