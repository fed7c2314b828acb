// Scans started from the overview: one per location, several at a time,
// their progress in the rows and in the application's tile, and the Tools
// menu with the folder chooser.

#include "overview/QVOverviewViewController.h"

#include "appearance/QVColors.h"
#include "engine/QVDirectoryScanner.h"
#include "overview/QVHoverProgressIndicator.h"
#include "overview/QVOverviewRowView.h"
#include "overview/QVURLButton.h"
#include "platform/QVPath.h"
#include "settings/QVStoredScanSettings.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVMenuPlacement.h"
#include "platform/gui/QVLauncherProgress.h"
#include "platform/gui/QVFolderChooser.h"
#include "platform/gui/QVSheet.h"

#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// A shown fraction never reaches 1 before its scan has ended.
constexpr double shownProgressLimit = 0.995;

// Builds the status text for the number of running scans. For example, 1 gives "1 scan running in
// background" and 3 gives "3 scans running in background".
QString runningScansText(size_t count)
{
    return QStringLiteral("%1 scan%2 running in background").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace


void QVOverviewViewController::scanURL(const std::string &url, QVURLButton *volumeButton)
{
    // Scans are keyed by the standardized path. An empty result, or a path that is already being
    // scanned, is ignored.
    const std::string path = QVStandardizePath(url);
    if (path.empty() || scannersByPath_.count(path))
        return;
    // A disk whose volume is not fully readable is not scanned. The unlock flow starts instead,
    // and no scan entry is recorded.
    if (volumeButton && !hasCompleteVolumeAccess(path)) {
        beginUnlockForVolumeButton(volumeButton);
        return;
    }
    // The begin handler fires only on the step from no scans to one, so it is checked before the
    // new entry is added.
    if (scannersByPath_.empty() && scanDidBeginHandler_)
        scanDidBeginHandler_();
    // A null button means a folder row. The folder is remembered, and its stale and checking marks
    // are cleared, because this scan replaces the result they were about.
    if (!volumeButton) {
        rememberFolderURL(path);
        staleFolderPaths_.erase(path);
        checkingFolderPaths_.erase(path);
    }
    std::unique_ptr<QVDirectoryScanner> owned = std::make_unique<QVDirectoryScanner>();
    QVDirectoryScanner *scanner = owned.get();
    // A folder row's folder is measured as a folder wherever it is mounted
    // (/home on a partition of its own), so it can be checked for changes.
    scanner->setScansAsFolder(!volumeButton);
    // The scanner, its serial and its progress are all recorded before the look starts, so the
    // look's callback and any cancel can find them.
    scannersByPath_[path] = std::move(owned);
    scanSerialsByPath_[path] = ++lastScanSerial_;
    scanProgressByPath_[path] = 0;

    uint64_t estimate = 0;
    if (volumeButton) {
        const uint64_t total = volumeButton->totalBytes();
        const uint64_t available = volumeButton->availableBytes();
        // The estimate is the used space. For example, a total of 500 GB with 200 GB available
        // gives 300 GB. When available is not below total, the estimate is 1 rather than 0,
        // because 0 would mean no estimate.
        estimate = total > available ? total - available : 1;
        // Only paths in estimatedScanPaths_ count toward the tile's mean.
        estimatedScanPaths_.insert(path);
    }
    QPointer<QVURLButton> button(volumeButton);
    if (volumeButton) {
        if (QVHoverProgressIndicator *gauge = volumeButton->gauge()) {
            // The gauge's value from before the scan is kept by path. The gauge then shows the
            // scan's fraction from 0 to 1, with moving stripes.
            volumeIdleValuesByPath_[path] = gauge->doubleValue();
            gauge->setIndeterminate(false);
            gauge->setMinValue(0);
            gauge->setMaxValue(1);
            gauge->setDoubleValue(0);
            gauge->setFillColor(QVSystemBlueColor());
            gauge->startStripeAnimation();
        }
        // The used-space label is hidden while the gauge shows scan progress.
        if (volumeButton->usedLabel())
            volumeButton->usedLabel()->hide();
    }
    refreshLocationRow(path);
    showRunningScanStatus();
    // The shared progress bar and cancel button are hidden. Each scan's progress goes to its row,
    // the status text and the tile.
    progress_->hide();
    cancelButton_->hide();
    // The tile gets the mean of the estimated scans, or nullopt when only folder scans run.
    showDockProgress(meanEstimatedProgress());

    startWalkOnceLocationAnswers(path, scanner, button, estimate);
}

void QVOverviewViewController::startWalkOnceLocationAnswers(const std::string &path, QVDirectoryScanner *scanner,
                                                            QPointer<QVURLButton> button, uint64_t estimate)
{
    QPointer<QVOverviewViewController> self(this);
    askWhetherLocationAnswers(path, [self, path, scanner, button, estimate](bool answered) {
        if (!self)
            return;
        auto running = self->scannersByPath_.find(path);
        // This is ignored unless the scanner is still the one held for the path. A scan that was
        // cancelled and ended, or replaced by a new scan, must not start walking on a late answer.
        if (running == self->scannersByPath_.end() || running->second.get() != scanner)
            return;
        if (scanner->cancellationRequested()) {
            // Cancelled while the look was pending, so the scan ends as cancelled without walking.
            self->scanEnded(path, scanner, button, nullptr, std::nullopt, true);
            return;
        }
        if (!answered) {
            // The location did not answer in time. The scan ends with that error, and the walk,
            // which would wait on it indefinitely, is never started.
            self->scanEnded(path, scanner, button, nullptr, folderDidNotAnswer(path), false);
            return;
        }
        // The settings as they are now shape this scan from start to end.
        scanner->scanURL(
            path, QVReadScanSettings(self->defaults_), estimate,
            [self, path, scanner](uint64_t, uint64_t, double fraction) {
                if (self)
                    self->scanProgressed(path, scanner, fraction);
            },
            [self, path, scanner, button](QVScanNodePtr root, std::optional<QVError> error, bool cancelled) {
                if (self)
                    self->scanEnded(path, scanner, button, std::move(root), error, cancelled);
            });
    });
}

std::optional<double> QVOverviewViewController::meanEstimatedProgress() const
{
    // Scans without an estimate have no fraction to add: averaging their 0
    // in would hold the tile at 0 % for as long as they run.
    double sum = 0;
    size_t count = 0;
    for (const std::string &path : estimatedScanPaths_) {
        auto progress = scanProgressByPath_.find(path);
        if (progress == scanProgressByPath_.end())
            continue;
        sum += progress->second;
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    // For example, disk scans at 0.3 and 0.5 give 0.4, and a folder scan running alongside does
    // not change that.
    return sum / double(count);
}

void QVOverviewViewController::scanProgressed(const std::string &path, const QVDirectoryScanner *scanner,
                                              double fraction)
{
    auto running = scannersByPath_.find(path);
    if (running == scannersByPath_.end() || running->second.get() != scanner)
        return;
    // A negative fraction means there is no estimate. Only the -1 activity value is emitted, and
    // neither the stored progress nor the tile changes.
    if (fraction < 0) {
        emit scanProgressShown(QVDisplayString(path), -1);
        return;
    }
    // Progress never goes back and stays below the limit until scanEnded fills the gauge. For
    // example, a stored 0.4 with a new fraction of 0.35 keeps 0.4, and 1.0 shows 0.995.
    const double value = std::min(shownProgressLimit, std::max(fraction, scanProgressByPath_[path]));
    scanProgressByPath_[path] = value;
    // The gauge is reached through whatever button is now shown for the path, if there is one.
    if (QVURLButton *button = volumeButtonForPath(path))
        if (QVHoverProgressIndicator *gauge = button->gauge())
            gauge->setDoubleValue(value);
    showDockProgress(meanEstimatedProgress());
    emit scanProgressShown(QVDisplayString(path), value);
}

void QVOverviewViewController::scanEnded(const std::string &path, const QVDirectoryScanner *scanner,
                                         QPointer<QVURLButton> button, QVScanNodePtr root,
                                         const std::optional<QVError> &error, bool cancelled)
{
    // An abandoned scanner's own end arrives after its scan was already ended as cancelled. It is
    // only released here, so the scan is not ended twice.
    if (releaseAbandonedScanner(scanner))
        return;
    auto running = scannersByPath_.find(path);
    if (running == scannersByPath_.end() || running->second.get() != scanner)
        return;
    // A location the user removed meanwhile keeps no result: nothing is
    // shown, saved or offered for it.
    const bool success = root && !error && !cancelled && !isLocationBeingRemoved(path);
    // The button captured at start may be gone by now. Its gauge is filled to 1 only on success,
    // and its stripes stop either way.
    QVHoverProgressIndicator *gauge = button ? button->gauge() : nullptr;
    if (gauge) {
        if (success)
            gauge->setDoubleValue(1.0);
        gauge->stopStripeAnimation();
    }
    // The scanner, serial, progress and estimate mark are all dropped before any handler runs. A
    // scanner that is still walking is held in abandonedScanners_ until its own end comes through
    // releaseAbandonedScanner.
    std::unique_ptr<QVDirectoryScanner> ended = std::move(running->second);
    scannersByPath_.erase(running);
    scanSerialsByPath_.erase(path);
    if (ended->isScanning())
        abandonedScanners_.push_back(std::move(ended));
    scanProgressByPath_.erase(path);
    estimatedScanPaths_.erase(path);
    if (success) {
        // A successful result becomes the folder's result by path and the cached root. It also
        // clears the folder's stale mark.
        folderResultsByPath_[path] = root;
        cachedRoot_ = root;
        staleFolderPaths_.erase(path);
        if (scanCompletedHandler_)
            scanCompletedHandler_(root);
    }
    // While other scans still run, the tile and the count are updated.
    if (!scannersByPath_.empty()) {
        showDockProgress(meanEstimatedProgress());
        showRunningScanStatus();
    } else {
        // When this was the last scan, the tile is removed and the status shows how it ended, left
        // empty on success. The end handler gets whether this last scan succeeded.
        clearDockProgress();
        statusLabel_->setText(cancelled ? QStringLiteral("Scan cancelled")
                                        : (error ? error->localizedDescription : QString()));
        if (scanDidEndHandler_)
            scanDidEndHandler_(success);
    }
    refreshLocationRow(path);
    // The disk's space has changed as much as the scan saw: read it anew.
    if (button && volumeButtonForPath(path) == button.data())
        probeVolume(path);
}

// Only the row of the location whose state changed is brought up to date:
// with many folders listed, rebuilding them all would stall the window.
void QVOverviewViewController::refreshLocationRow(const std::string &path)
{
    if (QVURLButton *button = volumeButtonForPath(path))
        refreshVolumeButton(button);
    else
        refreshFolderRow(path);
}

void QVOverviewViewController::showRunningScanStatus()
{
    statusLabel_->setText(runningScansText(scannersByPath_.size()));
}

void QVOverviewViewController::cancelScan(QObject *)
{
    std::vector<std::string> running;
    for (const auto &[path, scanner] : scannersByPath_)
        running.push_back(path);
    for (const std::string &path : running)
        cancelScanAtPath(path);
}

void QVOverviewViewController::cancelScanAtPath(const std::string &path)
{
    auto running = scannersByPath_.find(path);
    if (running == scannersByPath_.end())
        return;
    running->second->cancel();
    // The serial, not the scanner, identifies this scan for the timer. A newer scan of the same
    // path has another serial and is left alone.
    const uint64_t serial = scanSerialsByPath_[path];
    QPointer<QVOverviewViewController> self(this);
    // After the volume probe timeout, a scan whose walk is still going is ended as cancelled, and
    // its scanner is abandoned.
    QTimer::singleShot(volumeProbeTimeout_, this, [self, path, serial] {
        if (self)
            self->endScanIfStillRunning(path, serial);
    });
}

void QVOverviewViewController::endScanIfStillRunning(const std::string &path, uint64_t serial)
{
    auto running = scannersByPath_.find(path);
    auto current = scanSerialsByPath_.find(path);
    if (running == scannersByPath_.end() || current == scanSerialsByPath_.end() || current->second != serial)
        return;
    // A scan whose location has not answered yet ends when it answers or
    // its time runs out.
    if (!running->second->isScanning())
        return;
    // The button currently shown for the path is passed, since the one captured at start is not
    // kept here.
    scanEnded(path, running->second.get(), volumeButtonForPath(path), nullptr, std::nullopt, true);
}

bool QVOverviewViewController::releaseAbandonedScanner(const QVDirectoryScanner *scanner)
{
    auto abandoned = std::find_if(abandonedScanners_.begin(), abandonedScanners_.end(),
                                  [scanner](const auto &held) { return held.get() == scanner; });
    if (abandoned == abandonedScanners_.end())
        return false;
    abandonedScanners_.erase(abandoned);
    return true;
}

// MARK: The tile

void QVOverviewViewController::showDockProgress(std::optional<double> progress)
{
    // The tile object is created on first use, and clearDockProgress deletes it when the last scan
    // ends.
    if (!launcherProgress_)
        launcherProgress_ = new QVLauncherProgress(this);
    launcherProgress_->showProgress(progress);
}

void QVOverviewViewController::clearDockProgress()
{
    if (!launcherProgress_)
        return;
    launcherProgress_->clear();
    // Deleted and reset, so the next scan creates a fresh one.
    delete launcherProgress_;
    launcherProgress_ = nullptr;
}

// MARK: Tools

void QVOverviewViewController::showOverviewToolsMenu(QObject *sender)
{
    auto *menu = new QMenu(view());
    // The menu deletes itself when closed, so each click builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Scan Folder\u2026"), this, [this, menu] { scanFolder(menu); });
    menu->addAction(QStringLiteral("Scan History\u2026"), this, [this, menu] { showScanHistory(menu); });
    // The menu appears below the button that was clicked; if the sender is not a widget, it
    // appears at the view's top-left corner.
    if (auto *anchor = qobject_cast<QWidget *>(sender))
        QVPopUpMenuBelow(menu, anchor);
    else
        menu->popup(view()->mapToGlobal(QPoint(0, 0)));
}

void QVOverviewViewController::scanFolder(QObject *)
{
    QWidget *host = window();
    // Only one sheet can be attached to a window. With no window, or with a sheet already showing,
    // the call only beeps.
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
    connect(panel, &QFileDialog::finished, panel, [self, panel](int result) {
        // deleteLater is deferred, so the panel goes away whatever the result, and its chosen
        // paths can still be read below.
        panel->deleteLater();
        if (!self || result != QDialog::Accepted || panel->chosenPaths().empty())
            return;
        // Only the first chosen path is used. It is added as a row, not scanned.
        const std::string path = QVStandardizePath(panel->chosenPaths().front());
        self->addFolderUnlessAlreadyAdded(path);
    });
    QVBeginSheet(panel, host);
}
