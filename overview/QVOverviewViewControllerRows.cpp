// The overview's disk and folder rows: each shows the state worked out for
// its location from the controller's parts, and what the rows' main buttons
// do.

#include "overview/QVOverviewViewController.h"

#include "overview/QVActionMenuButton.h"
#include "overview/QVDiskRowState.h"
#include "overview/QVDiskRowView.h"
#include "overview/QVOverviewAlerts.h"
#include "overview/QVResultButton.h"
#include "platform/QVPath.h"

// MARK: Texts of the row states

QVOverviewViewController::FolderStatus QVOverviewViewController::folderStatus(bool scanning, bool checking, bool stale,
                                                                              bool undated)
{
    // The controller's three text helpers only forward their flags to the row-state types, which
    // choose the status or title.
    return QVFolderRowState::statusFor(scanning, checking, stale, undated);
}

QString QVOverviewViewController::folderButtonTitle(bool scanning, bool userChecking, bool hasResult)
{
    return QVFolderRowState::titleFor(scanning, userChecking, hasResult);
}

QString QVOverviewViewController::volumeButtonTitle(bool completeAccess, bool hasResult, bool scanning)
{
    return QVDiskRowState::titleFor(completeAccess, hasResult, scanning);
}

// MARK: Disk rows

void QVOverviewViewController::reloadVolumes()
{
    // The disk rows are rebuilt from scratch out of disks_'s listed paths, and any path removed
    // from the overview is skipped.
    rows_.clearDiskRows();
    for (const std::string &path : disks_.listedPaths())
        if (!isURLRemovedFromOverview(path))
            addVolumeRow(path);
    // Each new row is drawn first with the figures known before its probe answers.
    // refreshCachedRow then stores the cached result and redraws every disk and folder row.
    refreshCachedRow();
    updatePermissionButtonVisibility();
}

void QVOverviewViewController::addVolumeRow(const std::string &url)
{
    // The row is keyed by the standardized path, the same key results_, the scans and the
    // idle-gauge map use. The row is drawn at once and drawn again when probeVolume's figures
    // arrive.
    const std::string path = QVStandardizePath(url);
    rows_.addDiskRow(path, diskRowState(path));
    probeVolume(path);
}

QVDiskRowState QVOverviewViewController::diskRowState(const std::string &path)
{
    // The idle gauge value starts empty; only the saved value below fills it.
    QVDiskRowState::Facts facts{path,           disks_.figures(path),          results_.resultAt(path),
                                isScanningPath(path), hasCompleteVolumeAccess(path), std::nullopt};
    // The value saved when the disk's scan started is put back once; from
    // then on the gauge follows the disk's figures as read.
    auto idle = volumeIdleValuesByPath_.find(path);
    // The value is saved by startScan just before the row shows its scan. Erasing it means only
    // the first state built after the scan ends gets it; for example, a saved 0.4 is shown once,
    // and later states use disks_.figures.
    if (!facts.scanning && idle != volumeIdleValuesByPath_.end()) {
        facts.idleGaugeValue = idle->second;
        volumeIdleValuesByPath_.erase(idle);
    }
    return QVDiskRowState::make(facts);
}

void QVOverviewViewController::probeVolume(const std::string &path)
{
    // The figures handed in are not used: refreshVolumeRow builds the state again from disks_. The
    // permission button and the startup access prompt are then re-evaluated, since both can depend
    // on what the probe found.
    disks_.probe(path, [this, path](const QVVolumeFigures &) {
        refreshVolumeRow(path);
        updatePermissionButtonVisibility();
        considerStartupAccessPrompt();
    });
}

void QVOverviewViewController::refreshVolumeRow(const std::string &path)
{
    // A path with no disk row, such as one removed meanwhile, is ignored.
    if (QVDiskRowView *row = rows_.diskRow(path))
        row->showState(diskRowState(path));
}

void QVOverviewViewController::refreshVolumeRows()
{
    for (const std::string &path : rows_.diskRowPaths())
        refreshVolumeRow(path);
}

// The checks run in a fixed order. A running scan is cancelled first. Next, missing access starts
// the unlock. Next, an existing result is shown. Only then is a new disk scan started. So a disk
// that has a result opens it instead of rescanning.
void QVOverviewViewController::scanVolumeButton(QVURLButton *button)
{
    const std::string path = QVStandardizePath(button->URL());
    if (isScanningPath(path)) {
        scans_.cancel(path);
        return;
    }
    if (!hasCompleteVolumeAccess(path)) {
        beginUnlockForVolumeButton(button);
        return;
    }
    if (QVScanNodePtr root = results_.resultAt(path)) {
        if (showResultHandler_)
            showResultHandler_(root);
        return;
    }
    startScan(path, QVOverviewScanRunner::Kind::Disk);
}

// MARK: Refresh

void QVOverviewViewController::refreshCachedRow()
{
    // Before the view is loaded there are no rows to refresh.
    if (!isViewLoaded())
        return;
    const QVScanNodePtr cached = cachedRoot();
    // A cached root is entered into results_ under its standardized path, unless its location was
    // removed from the overview. A root that is not a volume root is also remembered as a folder
    // URL.
    if (cached && !isURLRemovedFromOverview(cached->url())) {
        results_.setResult(QVStandardizePath(cached->url()), cached);
        if (!cached->isVolumeRoot())
            rememberFolderURL(cached->url());
    }
    refreshVolumeRows();
    // The folder rows are replaced as one list of states, one per path in lists_.folderRowPaths().
    std::vector<QVFolderRowState> states;
    for (const std::string &path : lists_.folderRowPaths())
        states.push_back(folderRowState(path, results_.resultAt(path)));
    rows_.showFolderRows(states);
}

void QVOverviewViewController::refreshLocationRow(const std::string &path)
{
    // Only a path that has a disk row counts as a disk. Every other path goes the folder way,
    // which can rebuild the whole folder list.
    if (rows_.diskRow(path))
        refreshVolumeRow(path);
    else
        refreshFolderRow(path);
}

// MARK: Folder rows

QVFolderRowState QVOverviewViewController::folderRowState(const std::string &url, QVScanNodePtr root) const
{
    // The row state joins the result with the scan flag and the freshness flags, all looked up
    // under the standardized path.
    const std::string path = QVStandardizePath(url);
    return QVFolderRowState::make({path, std::move(root), isScanningPath(path), freshness_.isChecking(path),
                                   freshness_.isStale(path), freshness_.isUserChecking(path), isFavoriteURL(path)});
}

QVActionMenuButton *QVOverviewViewController::actionMenuButtonForURL(const std::string &url, QVScanNodePtr root,
                                                                      QAbstractButton *primaryButton)
{
    // The slot reaches the menu button through a QPointer and skips showRowActions once that is
    // null. With `this` as the context object, the connection ends when the controller is
    // destroyed.
    auto *button =
        QVActionMenuButton::create(url, std::move(root), primaryButton, qobject_cast<QVURLButton *>(primaryButton));
    QPointer<QVActionMenuButton> weak(button);
    connect(button, &QPushButton::clicked, this, [this, weak] {
        if (weak)
            showRowActions(weak);
    });
    return button;
}

void QVOverviewViewController::addFolderRowForURL(const std::string &url, QVScanNodePtr root)
{
    rows_.addFolderRow(folderRowState(url, std::move(root)));
}

void QVOverviewViewController::refreshFolderRow(const std::string &path)
{
    // Before the view is loaded, nothing is shown and nothing is rebuilt.
    if (!isViewLoaded())
        return;
    // Not listed yet: the list itself changes.
    if (!rows_.showFolderRowState(folderRowState(path, results_.resultAt(path))))
        refreshCachedRow();
}

// The steps are tried in order. A running scan is cancelled. A folder with no result is scanned. A
// result that is stale or has no scan date leads to the changed-folder choice. Otherwise the
// folder is checked, unless a user check is already running, in which case the click does nothing.
void QVOverviewViewController::folderPrimaryButton(QVResultButton *button)
{
    const std::string path = QVStandardizePath(button->URL());
    if (isScanningPath(path)) {
        scans_.cancel(path);
        return;
    }
    QVScanNodePtr root = results_.resultAt(path);
    if (!root) {
        startScan(path, QVOverviewScanRunner::Kind::Folder);
        return;
    }
    if (freshness_.isStale(path) || !root->scanDate()) {
        presentChangedFolderChoiceForRoot(root, path);
        return;
    }
    if (!freshness_.isUserChecking(path))
        checkFolderForUser(path, std::move(root));
}

void QVOverviewViewController::checkFolderForUser(const std::string &path, QVScanNodePtr root)
{
    // The row's button is disabled and titled "Checking…", and every
    // refresh of the row keeps it so until the check answers.
    freshness_.setUserChecking(path, true);
    refreshFolderRow(path);
    QPointer<QVOverviewViewController> self(this);
    // The callback clears the flag and redraws the row before deciding. A changed folder, or one
    // that could not be examined, gets the same choice as a stale one. An unchanged folder opens
    // its result directly. The QPointer drops the answer if the controller is gone.
    validateCachedFolderRoot(root, [self, path, root](bool changed, bool examined) {
        if (!self)
            return;
        self->freshness_.setUserChecking(path, false);
        self->refreshFolderRow(path);
        if (changed || !examined)
            self->presentChangedFolderChoiceForRoot(root, path);
        else if (self->showResultHandler_)
            self->showResultHandler_(root);
    });
}

void QVOverviewViewController::presentChangedFolderChoiceForRoot(QVScanNodePtr root, const std::string &url)
{
    QPointer<QVOverviewViewController> self(this);
    QVOverviewAlerts::askWhetherFolderChanged(QVOverviewAlerts::freeHost(window()), [self, root, url](int choice) {
        if (!self)
            return;
        // Choice 0 rescans the folder, and scanURL with no button makes it a folder scan. Choice 1
        // opens the stored root. Any other choice does nothing.
        if (choice == 0)
            self->scanURL(url);
        else if (choice == 1 && self->showResultHandler_)
            self->showResultHandler_(root);
    });
}
