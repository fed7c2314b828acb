// What the overview does with its locations: access and Unlock Disk, Add
// Hard Disk, adding folders ("already added" under any spelling), stars,
// and the row menu with its actions. The work is done by the grants, the
// folder lists and the two flows; this wires them to the rows.

#include "overview/QVOverviewViewController.h"

#include "overview/QVActionMenuButton.h"
#include "overview/QVFavoriteButton.h"
#include "overview/QVOverviewAlerts.h"
#include "overview/QVOverviewRowMenu.h"
#include "overview/QVSameFileLookup.h"
#include "platform/QVPath.h"
#include "platform/gui/QVFileManager.h"
#include "platform/gui/QVMenuPlacement.h"

#include <QMenu>
#include <QPushButton>
#include <QTimer>

// MARK: Access

void QVOverviewViewController::updatePermissionButtonVisibility()
{
    // The bottom bar and its button exist only once the view is loaded, so before that there is
    // nothing to update. The button is hidden only when Full Disk Access is granted and at least
    // one disk row is unlocked. For example, with access granted but no disk unlocked, the button
    // stays visible.
    QPushButton *button = configurePermissionsButton();
    if (!button)
        return;
    bool anyUnlocked = false;
    for (const std::string &path : rows_.diskRowPaths())
        anyUnlocked = anyUnlocked || isVolumeUnlocked(path);
    button->setVisible(!(hasFullDiskAccess() && anyUnlocked));
}

// This only forwards to the Settings handler the delegate installed. With no handler installed,
// nothing happens.
void QVOverviewViewController::configurePermissions(QObject *)
{
    if (showSettingsHandler_)
        showSettingsHandler_();
}

void QVOverviewViewController::setFullDiskAccessProvider(std::function<bool()> provider)
{
    grants_.setFullDiskAccessProvider(std::move(provider));
}

void QVOverviewViewController::retainFolderAccessForURL(const std::string &url, std::function<void()> completion)
{
    grants_.retainFolderAccess(url, std::move(completion));
}

void QVOverviewViewController::retainVolumeAccessForURL(const std::string &url, const std::string &expectedPath,
                                                        VolumeGrantCompletion completion)
{
    grants_.retainVolumeAccess(url, expectedPath, std::move(completion));
}

void QVOverviewViewController::beginUnlockForVolumeButton(QVURLButton *button)
{
    // A null button is ignored. The flow is given the standardized path, which is the key every
    // table uses.
    if (button)
        unlock_.begin(button, QVStandardizePath(button->URL()));
}

void QVOverviewViewController::showFullDiskAccessRequiredForVolumeButton(QVURLButton *)
{
    unlock_.showFullDiskAccessRequired();
}

void QVOverviewViewController::cancelUnlock(QObject *)
{
    unlock_.cancel();
}

void QVOverviewViewController::acceptDroppedVolumeURL(const std::string &url)
{
    unlock_.acceptDroppedURL(url);
}

void QVOverviewViewController::unlockedVolume(const std::string &path)
{
    // The row is refreshed first so that it shows the new grant before anything else happens.
    // Without Full Disk Access, the disk is not scanned and the flow explains what is still
    // needed.
    refreshVolumeRow(path);
    if (hasFullDiskAccess())
        startScan(path, QVOverviewScanRunner::Kind::Disk);
    else
        unlock_.showFullDiskAccessRequired();
}

// MARK: Add Hard Disk

void QVOverviewViewController::addHardDisk(QObject *)
{
    addHardDisk_.begin();
}

void QVOverviewViewController::availableVolumeURLsForAdding(std::function<void(std::vector<std::string>)> completion)
{
    addHardDisk_.availableDisks(std::move(completion));
}

// MARK: Folder lists

std::vector<std::string> QVOverviewViewController::readKnownFolderPaths(const QVSettingsFile &defaults)
{
    // These are the same dropping and deduplicating rules the folder lists apply, read from the
    // known-folder key.
    return QVOverviewFolderLists::readPathList(defaults, QVKnownFolderPathsKey);
}

// A removed location may be added again, under any spelling.
void QVOverviewViewController::isURLListed(const std::string &url, const std::vector<std::string> &listed,
                                           std::function<void(bool)> completion)
{
    // An empty path, or one already marked removed, answers false at once, on the caller's turn
    // and without touching the file system. Callers must therefore accept a completion that runs
    // either immediately or later.
    const std::string path = QVStandardizePath(url);
    if (path.empty() || isURLRemovedFromOverview(path))
        completion(false);
    else
        QVSameFileLookup::findListed(path, listed, disks_.probeTimeout(), std::move(completion));
}

void QVOverviewViewController::isFolderURLAlreadyAdded(const std::string &url, std::function<void(bool)> completion)
{
    // Only the listed folders are compared, not the disks.
    isURLListed(url, lists_.listedFolderPaths(), std::move(completion));
}

void QVOverviewViewController::isVolumeURLAlreadyAdded(const std::string &url, std::function<void(bool)> completion)
{
    // Only disks that have a row right now count, so a mounted disk without a row answers false.
    isURLListed(url, rows_.diskRowPaths(), std::move(completion));
}

void QVOverviewViewController::addFolderUnlessAlreadyAdded(const std::string &url)
{
    // The path is standardized once so that the alert, the grant and the list entry all use the
    // same spelling.
    const std::string path = QVStandardizePath(url);
    // The answer arrives on a later turn, and by then the controller may be gone. Each step
    // therefore checks the weak pointer first.
    QPointer<QVOverviewViewController> self(this);
    isFolderURLAlreadyAdded(path, [self, path](bool added) {
        if (!self)
            return;
        if (added) {
            self->presentAlreadyAddedAlertForURL(path, QStringLiteral("folder"));
            return;
        }
        // The folder joins the list only after its access grant has been retained. The rows are
        // rebuilt in that completion, not before.
        self->retainFolderAccessForURL(path, [self, path] {
            if (!self)
                return;
            self->rememberFolderURL(path);
            self->refreshCachedRow();
        });
    });
}

void QVOverviewViewController::presentAlreadyAddedAlertForURL(const std::string &url, const QString &itemType)
{
    QPointer<QVOverviewViewController> self(this);
    // One turn later: the caller's own sheet (a chooser) has ended by then.
    QTimer::singleShot(0, this, [self, url, itemType] {
        // The URL and item type were copied into the lambda, so the alert does not depend on the
        // caller's strings still existing.
        QVOverviewAlerts::showAlreadyAdded(QVOverviewAlerts::freeHost(self ? self->window() : nullptr), url, itemType);
    });
}

void QVOverviewViewController::setURLFavorite(const std::string &url, bool favorite)
{
    // The rows are rebuilt only when the lists report a change. Setting the same star state twice
    // does no work.
    if (lists_.setFavorite(url, favorite))
        refreshCachedRow();
}

void QVOverviewViewController::toggleFavoriteButton(QVFavoriteButton *button)
{
    // The new state is read from the stored list, not from how the button looks.
    if (button)
        setURLFavorite(button->URL(), !isFavoriteURL(button->URL()));
}

// MARK: The row menu

QVOverviewViewController::RowLocation QVOverviewViewController::rowLocation(const QVActionMenuButton *button) const
{
    // The button must not be null here. Only its path and kind are copied, so the result stays
    // valid after the row itself is gone.
    return {QVStandardizePath(button->URL()), button->isDiskRow()};
}

QMenu *QVOverviewViewController::rowActionsMenu(QVActionMenuButton *button)
{
    const RowLocation location = rowLocation(button);
    // This is a snapshot taken when the menu is built: whether the location is scanning, starred,
    // and has a shown result.
    const QVOverviewRowMenu::State state{location.path, location.isDisk, isScanningPath(location.path),
                                         isFavoriteURL(location.path), results_.resultAt(location.path) != nullptr};
    QPointer<QVOverviewViewController> self(this);
    // The location is captured by value and the controller weakly. A choice made after the
    // controller is destroyed is dropped.
    return QVOverviewRowMenu::make(state, this, [self, location](QVOverviewRowMenu::Action action) {
        if (self)
            self->rowMenuChose(location, action);
    });
}

void QVOverviewViewController::rowMenuChose(const RowLocation &location, QVOverviewRowMenu::Action action)
{
    switch (action) {
    case QVOverviewRowMenu::Action::Rescan:
        rescanLocation(location);
        break;
    case QVOverviewRowMenu::Action::ToggleFavorite:
        // The star is flipped from its state at the moment of choosing, which may differ from the
        // state the menu was built with.
        setURLFavorite(location.path, !isFavoriteURL(location.path));
        break;
    case QVOverviewRowMenu::Action::ShowInFileManager:
        // An empty path reveals nothing.
        if (!location.path.empty())
            QVFileManager::revealItems({location.path});
        break;
    case QVOverviewRowMenu::Action::GetInfo:
        showInfoOfLocation(location);
        break;
    case QVOverviewRowMenu::Action::Forget:
        // Forgetting happens only when a result is shown now and the delegate has installed its
        // handler. The delegate receives the result itself.
        if (QVScanNodePtr root = results_.resultAt(location.path); root && forgetResultHandler_)
            forgetResultHandler_(root);
        break;
    case QVOverviewRowMenu::Action::Remove:
        // The removal question carries the name the user sees, such as "Startup Disk" for the
        // root.
        remove_.ask(location.path, location.isDisk, locationDisplayName(location));
        break;
    }
}

void QVOverviewViewController::showRowActions(QVActionMenuButton *button)
{
    if (!button)
        return;
    QMenu *menu = rowActionsMenu(button);
    // rowActionsMenu leaves ownership with its caller. This makes the menu delete itself once it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QVPopUpMenuBelow(menu, button);
}

void QVOverviewViewController::rescanFromRowMenu(QVActionMenuButton *button)
{
    // Each of these per-action methods goes through rowMenuChose, so the menu and the direct calls
    // behave the same.
    rowMenuChose(rowLocation(button), QVOverviewRowMenu::Action::Rescan);
}

void QVOverviewViewController::toggleFavoriteFromRowMenu(QVActionMenuButton *button)
{
    rowMenuChose(rowLocation(button), QVOverviewRowMenu::Action::ToggleFavorite);
}

void QVOverviewViewController::showInFinderFromRowMenu(QVActionMenuButton *button)
{
    rowMenuChose(rowLocation(button), QVOverviewRowMenu::Action::ShowInFileManager);
}

void QVOverviewViewController::getInfoFromRowMenu(QVActionMenuButton *button)
{
    rowMenuChose(rowLocation(button), QVOverviewRowMenu::Action::GetInfo);
}

void QVOverviewViewController::forgetFromRowMenu(QVActionMenuButton *button)
{
    rowMenuChose(rowLocation(button), QVOverviewRowMenu::Action::Forget);
}

void QVOverviewViewController::removeFromRowMenu(QVActionMenuButton *button)
{
    rowMenuChose(rowLocation(button), QVOverviewRowMenu::Action::Remove);
}

void QVOverviewViewController::rescanLocation(const RowLocation &location)
{
    // A folder is scanned directly. A disk is looked up by its current row, and if the disk no
    // longer has a row, nothing happens.
    if (!location.isDisk)
        startScan(location.path, QVOverviewScanRunner::Kind::Folder);
    else if (QVURLButton *disk = volumeButtonForPath(location.path)) { // the disk's row as it is now
        // Without complete access, the Unlock Disk sheet opens instead of a scan starting.
        if (hasCompleteVolumeAccess(location.path))
            startScan(location.path, QVOverviewScanRunner::Kind::Disk);
        else
            beginUnlockForVolumeButton(disk);
    }
}

void QVOverviewViewController::showInfoOfLocation(const RowLocation &location)
{
    if (location.path.empty())
        return;
    QPointer<QVOverviewViewController> self(this);
    // A failure is reported only while the controller still exists, as an alert hosted on its
    // window.
    QVFileManager::showItemProperties({location.path}, [self](std::optional<QString> failure) {
        if (self && failure)
            QVOverviewAlerts::showUnableToShowInfo(QVOverviewAlerts::freeHost(self->window()), *failure);
    });
}

// MARK: Remove

QString QVOverviewViewController::locationDisplayName(const RowLocation &location) const
{
    // The name comes from the disk's known name, then from the last path component. If that is
    // empty or "/", the text "Startup Disk" is used. So the disk at "/" with no known name shows
    // "Startup Disk".
    std::string name = location.isDisk ? disks_.knownName(location.path) : std::string();
    if (name.empty())
        name = QVLastPathComponent(location.path);
    return (name.empty() || name == "/") ? QStringLiteral("Startup Disk") : QVDisplayString(name);
}

bool QVOverviewViewController::isLocationBeingRemoved(const std::string &path) const
{
    // This covers both a removal still being asked about or carried out, and a location already
    // marked removed.
    return remove_.isRemoving(path) || isURLRemovedFromOverview(path);
}

void QVOverviewViewController::removedLocation(const std::string &path, bool disk)
{
    // The location is marked removed first, so that results, saves and prompts arriving late are
    // dropped. Then the lists, freshness checks and results forget it. Disks are listed again from
    // scratch, while folders only have their rows refreshed.
    setURLRemovedFromOverview(path, true);
    lists_.forgetLocation(path);
    freshness_.forget(path);
    results_.forgetLocation(path);
    if (disk)
        reloadVolumes();
    else
        refreshCachedRow();
}
