// The overview's stored lists (added, starred and removed locations), the
// "already added" test, and the menu every row offers with its actions.

#include "overview/QVOverviewViewController.h"

#include "engine/QVDirectoryScanner.h"
#include "overview/QVActionMenuButton.h"
#include "overview/QVFavoriteButton.h"
#include "overview/QVResultButton.h"
#include "overview/QVURLButton.h"
#include "platform/QVFileOperations.h"
#include "platform/QVMountProbe.h"
#include "platform/QVPath.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVMenuPlacement.h"
#include "platform/gui/QVPlainText.h"
#include "platform/gui/QVFileManager.h"
#include "platform/gui/QVSheet.h"
#include "settings/QVSettingsFile.h"

#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

void appendOnce(std::vector<std::string> &paths, const std::string &path)
{
    if (std::find(paths.begin(), paths.end(), path) == paths.end())
        paths.push_back(path);
}

bool contains(const std::vector<std::string> &paths, const std::string &path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The path with every symbolic link resolved; the standardized path itself
// when it cannot be resolved (a missing item).
std::string resolvedPath(const std::string &path)
{
    const std::string resolved = QVResolveSymlinks(path);
    return resolved.empty() ? QVStandardizePath(path) : resolved;
}

// What tells one file from another: its device and inode (when it could be
// read) and its path with symbolic links resolved.
struct FileIdentity {
    bool statted = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;
};

// Blocks on a mount that does not answer.
FileIdentity readFileIdentity(const std::string &path)
{
    FileIdentity identity;
    struct stat facts {};
    if (::stat(path.c_str(), &facts) == 0) {
        identity.statted = true;
        identity.device = facts.st_dev;
        identity.inode = facts.st_ino;
    }
    identity.resolved = resolvedPath(path);
    return identity;
}

bool isSameFile(const FileIdentity &a, const FileIdentity &b)
{
    if (a.statted && b.statted && a.device == b.device && a.inode == b.inode)
        return true;
    return a.resolved == b.resolved;
}

bool isDiskRow(const QVActionMenuButton *button)
{
    return qobject_cast<QVURLButton *>(button->primaryButton()) != nullptr;
}

// The row's result: a disk row's result is its main button's.
QVScanNodePtr rowResult(const QVActionMenuButton *button)
{
    if (auto *disk = qobject_cast<QVURLButton *>(button->primaryButton()))
        return disk->rootNode();
    return button->rootNode();
}

QString folderName(const std::string &path)
{
    const std::string last = QVLastPathComponent(path);
    return QVDisplayString(last.empty() ? path : last);
}

} // namespace

// MARK: Stored lists

std::vector<std::string> QVOverviewViewController::readPathList(const QVSettingsFile &defaults, const char *key)
{
    std::vector<std::string> paths;
    for (const std::string &entry : defaults.pathEntriesForKey(QString::fromLatin1(key))) {
        const std::string path = QVStandardizePath(entry);
        if (!path.empty() && path[0] == '/')
            appendOnce(paths, path);
    }
    return paths;
}

// Every byte of each path is kept: a folder whose name is not UTF-8 must
// come back as itself, not as the text it is shown with.
void QVOverviewViewController::storePathList(const char *key, const std::vector<std::string> &paths)
{
    defaults_.setPathArray(paths, QString::fromLatin1(key));
}

std::vector<std::string> QVOverviewViewController::favoriteFolderPaths() const
{
    return readPathList(defaults_, QVFavoriteFolderPathsKey);
}

std::vector<std::string> QVOverviewViewController::removedOverviewPaths() const
{
    return readPathList(defaults_, QVRemovedOverviewPathsKey);
}

bool QVOverviewViewController::isURLRemovedFromOverview(const std::string &url) const
{
    const std::string path = QVStandardizePath(url);
    return !path.empty() && contains(removedOverviewPaths(), path);
}

void QVOverviewViewController::setURLRemovedFromOverview(const std::string &url, bool removed)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty())
        return;
    std::vector<std::string> paths = removedOverviewPaths();
    if (removed)
        appendOnce(paths, path);
    else
        std::erase(paths, path);
    storePathList(QVRemovedOverviewPathsKey, paths);
}

void QVOverviewViewController::rememberFolderURL(const std::string &url)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty())
        return;
    if (isURLRemovedFromOverview(path))
        setURLRemovedFromOverview(path, false);
    if (addKnownFolderPath(path))
        storeKnownFolderPaths();
}

// MARK: Already added

void QVOverviewViewController::findListedPaths(const std::vector<std::string> &paths,
                                               const std::vector<std::string> &candidates,
                                               std::function<void(std::vector<bool>)> completion)
{
    std::vector<bool> listed(paths.size());
    std::vector<size_t> unknown;
    for (size_t index = 0; index < paths.size(); ++index) {
        listed[index] = contains(candidates, paths[index]);
        if (!listed[index])
            unknown.push_back(index);
    }
    if (unknown.empty() || candidates.empty()) {
        completion(listed);
        return;
    }
    // The unknown paths first, then every candidate; each is asked on its
    // own so that one dead disk leaves the others' answers intact.
    std::vector<std::string> asked;
    for (size_t index : unknown)
        asked.push_back(paths[index]);
    asked.insert(asked.end(), candidates.begin(), candidates.end());
    QVMountProbe::ask<FileIdentity>(
        asked, readFileIdentity, volumeProbeTimeout_,
        [listed, unknown, completion = std::move(completion)](
            std::vector<std::optional<FileIdentity>> identities) mutable {
            const auto firstCandidate = identities.begin() + std::ptrdiff_t(unknown.size());
            for (size_t position = 0; position < unknown.size(); ++position) {
                const std::optional<FileIdentity> &path = identities[position];
                listed[unknown[position]] = path && std::any_of(firstCandidate, identities.end(), [&](const auto &candidate) {
                                             return candidate && isSameFile(*path, *candidate);
                                         });
            }
            completion(listed);
        });
}

void QVOverviewViewController::isFolderURLAlreadyAdded(const std::string &url, std::function<void(bool)> completion)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty() || isURLRemovedFromOverview(path)) {
        completion(false);
        return;
    }
    std::vector<std::string> candidates = knownFolderPaths_;
    for (const std::string &favorite : favoriteFolderPaths())
        appendOnce(candidates, favorite);
    findListedPaths({path}, candidates,
                    [completion = std::move(completion)](std::vector<bool> listed) { completion(listed.front()); });
}

void QVOverviewViewController::addFolderUnlessAlreadyAdded(const std::string &url)
{
    const std::string path = QVStandardizePath(url);
    QPointer<QVOverviewViewController> self(this);
    isFolderURLAlreadyAdded(path, [self, path](bool added) {
        if (!self)
            return;
        if (added) {
            self->presentAlreadyAddedAlertForURL(path, QStringLiteral("folder"));
            return;
        }
        self->retainFolderAccessForURL(path, [self, path] {
            if (!self)
                return;
            self->rememberFolderURL(path);
            self->refreshCachedRow();
        });
    });
}

std::vector<std::string> QVOverviewViewController::volumeRowPaths() const
{
    std::vector<std::string> paths;
    for (const auto &entry : volumeButtonsByPath_)
        paths.push_back(entry.first);
    return paths;
}

void QVOverviewViewController::isVolumeURLAlreadyAdded(const std::string &url, std::function<void(bool)> completion)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty() || isURLRemovedFromOverview(path)) {
        completion(false);
        return;
    }
    findListedPaths({path}, volumeRowPaths(),
                    [completion = std::move(completion)](std::vector<bool> listed) { completion(listed.front()); });
}

void QVOverviewViewController::presentAlreadyAddedAlertForURL(const std::string &url, const QString &itemType)
{
    std::string name = QVLastPathComponent(url);
    if (name.empty())
        name = url;
    const QString shownName = name.empty() ? QStringLiteral("This item") : QStringLiteral("\u201C%1\u201D").arg(QVDisplayString(name));
    const QString type = itemType.isEmpty() ? QStringLiteral("item") : itemType;
    QPointer<QVOverviewViewController> self(this);
    // One turn later: the caller's own sheet (a chooser) has ended by then.
    QTimer::singleShot(0, this, [self, shownName, type] {
        QWidget *host = self ? self->window() : nullptr;
        if (!host || QVAttachedSheet(host)) {
            QVBeep();
            return;
        }
        auto *alert = new QVAlert;
        alert->setAlertStyle(QVAlert::Style::Informational);
        alert->setMessageText(QStringLiteral("%1 is already added").arg(shownName));
        alert->setInformativeText(QStringLiteral("Choose a different %1.").arg(type));
        alert->addButton(QStringLiteral("OK"));
        alert->beginSheetModal(host, nullptr);
    });
}

// MARK: Stars

bool QVOverviewViewController::isFavoriteURL(const std::string &url) const
{
    return contains(favoriteFolderPaths(), QVStandardizePath(url));
}

void QVOverviewViewController::setURLFavorite(const std::string &url, bool favorite)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty())
        return;
    std::vector<std::string> paths = favoriteFolderPaths();
    if (favorite)
        appendOnce(paths, path);
    else
        std::erase(paths, path);
    storePathList(QVFavoriteFolderPathsKey, paths);
    refreshCachedRow();
}

void QVOverviewViewController::toggleFavoriteButton(QVFavoriteButton *button)
{
    if (button)
        setURLFavorite(button->URL(), !isFavoriteURL(button->URL()));
}

// MARK: The row menu

// Rows are built anew whenever a scan ends or the window becomes active, so
// a menu or a question may outlive the row it was opened from: what they do
// is bound to the row's location, never to its widgets.
QVOverviewViewController::RowLocation QVOverviewViewController::rowLocation(const QVActionMenuButton *button) const
{
    return {QVStandardizePath(button->URL()), isDiskRow(button)};
}

QVScanNodePtr QVOverviewViewController::resultOfLocation(const RowLocation &location) const
{
    auto result = folderResultsByPath_.find(location.path);
    return result != folderResultsByPath_.end() ? result->second : nullptr;
}

QMenu *QVOverviewViewController::rowActionsMenu(QVActionMenuButton *button)
{
    auto *menu = new QMenu;
    menu->setAccessibleName(QStringLiteral("Row actions"));
    const RowLocation location = rowLocation(button);
    QPointer<QVOverviewViewController> self(this);
    auto add = [&](const QString &title, void (QVOverviewViewController::*action)(const RowLocation &)) {
        QAction *item = menu->addAction(title);
        connect(item, &QAction::triggered, this, [self, location, action] {
            if (self)
                (self.data()->*action)(location);
        });
        return item;
    };
    add(QStringLiteral("Rescan"), &QVOverviewViewController::rescanLocation)->setEnabled(!isScanningPath(location.path));
    menu->addSeparator();
    if (!location.isDisk) {
        // The folder's name is text: an "&" in it shows, it is no mnemonic.
        add(QStringLiteral("%1 \u201C%2\u201D")
                .arg(isFavoriteURL(location.path) ? QStringLiteral("Unstar") : QStringLiteral("Star"),
                     QVLiteralMenuText(folderName(location.path))),
            &QVOverviewViewController::toggleFavoriteOfLocation);
    }
    add(QStringLiteral("Show in File Manager"), &QVOverviewViewController::showLocationInFileManager);
    add(QStringLiteral("Get Info"), &QVOverviewViewController::showInfoOfLocation);
    menu->addSeparator();
    add(QStringLiteral("Forget Scan Result"), &QVOverviewViewController::forgetResultOfLocation)
        ->setEnabled(rowResult(button) != nullptr);
    add(QStringLiteral("Remove"), &QVOverviewViewController::askToRemoveLocation);
    return menu;
}

void QVOverviewViewController::showRowActions(QVActionMenuButton *button)
{
    if (!button)
        return;
    QMenu *menu = rowActionsMenu(button);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QVPopUpMenuBelow(menu, button);
}

void QVOverviewViewController::rescanFromRowMenu(QVActionMenuButton *button)
{
    rescanLocation(rowLocation(button));
}

void QVOverviewViewController::toggleFavoriteFromRowMenu(QVActionMenuButton *button)
{
    toggleFavoriteOfLocation(rowLocation(button));
}

void QVOverviewViewController::showInFinderFromRowMenu(QVActionMenuButton *button)
{
    showLocationInFileManager(rowLocation(button));
}

void QVOverviewViewController::getInfoFromRowMenu(QVActionMenuButton *button)
{
    showInfoOfLocation(rowLocation(button));
}

void QVOverviewViewController::forgetFromRowMenu(QVActionMenuButton *button)
{
    forgetResultOfLocation(rowLocation(button));
}

void QVOverviewViewController::removeFromRowMenu(QVActionMenuButton *button)
{
    askToRemoveLocation(rowLocation(button));
}

void QVOverviewViewController::rescanLocation(const RowLocation &location)
{
    if (!location.isDisk) {
        scanURL(location.path);
        return;
    }
    // The disk's row as it is now (the one the menu came from may be gone).
    QVURLButton *disk = volumeButtonForPath(location.path);
    if (!disk)
        return;
    if (hasCompleteVolumeAccess(location.path))
        scanURL(location.path, disk);
    else
        beginUnlockForVolumeButton(disk);
}

void QVOverviewViewController::toggleFavoriteOfLocation(const RowLocation &location)
{
    setURLFavorite(location.path, !isFavoriteURL(location.path));
}

void QVOverviewViewController::showLocationInFileManager(const RowLocation &location)
{
    if (!location.path.empty())
        QVFileManager::revealItems({location.path});
}

void QVOverviewViewController::showInfoOfLocation(const RowLocation &location)
{
    if (location.path.empty())
        return;
    QPointer<QVOverviewViewController> self(this);
    QVFileManager::showItemProperties({location.path}, [self](std::optional<QString> failure) {
        if (!self || !failure)
            return;
        QWidget *host = nullptr;
        QVAlert *alert = self->makeOverviewAlert(&host);
        if (!alert)
            return;
        alert->setAlertStyle(QVAlert::Style::Warning);
        alert->setMessageText(QStringLiteral("Unable to Show Info"));
        alert->setInformativeText(failure->isEmpty()
                                      ? QStringLiteral("File Manager could not display information for this item.")
                                      : *failure);
        alert->addButton(QStringLiteral("OK"));
        alert->beginSheetModal(host, nullptr);
    });
}

void QVOverviewViewController::forgetResultOfLocation(const RowLocation &location)
{
    if (QVScanNodePtr root = resultOfLocation(location); root && forgetResultHandler_)
        forgetResultHandler_(root);
}

// MARK: Remove

QString QVOverviewViewController::locationDisplayName(const RowLocation &location) const
{
    std::string name;
    if (location.isDisk) {
        auto figures = volumeFiguresByPath_.find(location.path);
        if (figures != volumeFiguresByPath_.end() && figures->second.known)
            name = figures->second.name;
    }
    if (name.empty())
        name = QVLastPathComponent(location.path);
    return (name.empty() || name == "/") ? QStringLiteral("Startup Disk") : QVDisplayString(name);
}

bool QVOverviewViewController::isLocationBeingRemoved(const std::string &path) const
{
    return removingPaths_.count(path) != 0 || isURLRemovedFromOverview(path);
}

void QVOverviewViewController::askToRemoveLocation(const RowLocation &location)
{
    if (location.path.empty())
        return;
    QWidget *host = window();
    if (!host || QVAttachedSheet(host)) {
        QVBeep();
        return;
    }
    const QString name = locationDisplayName(location);
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Warning);
    alert->setMessageText(QStringLiteral("Are you sure you want to remove %1?").arg(name));
    alert->setInformativeText(QStringLiteral("Every saved scan of this item is deleted, including those in Scan "
                                             "History."));
    alert->addButton(QStringLiteral("Yes"));
    alert->addButton(QStringLiteral("Cancel"));
    QPointer<QVOverviewViewController> self(this);
    alert->beginSheetModal(host, [self, location, name](int index) {
        if (self && index == 0)
            self->removeLocation(location, name);
    });
}

void QVOverviewViewController::removeLocation(const RowLocation &location, const QString &name)
{
    const std::string path = location.path;
    const bool disk = location.isDisk;
    // The scan stops first, and what it still hands in is dropped, so no
    // new saved scan of the location can appear while its scans are deleted.
    removingPaths_.insert(path);
    cancelScanAtPath(path);
    QPointer<QVOverviewViewController> self(this);
    auto finish = [self, path, disk, name](std::optional<QVError> error) {
        if (!self)
            return;
        self->removingPaths_.erase(path);
        if (error) {
            QWidget *host = nullptr;
            QVAlert *alert = self->makeOverviewAlert(&host);
            if (!alert)
                return;
            alert->setAlertStyle(QVAlert::Style::Warning);
            alert->setMessageText(QStringLiteral("Unable to Remove %1").arg(name));
            alert->setInformativeText(error->localizedDescription.isEmpty()
                                          ? QStringLiteral("Quorvane could not remove all saved scans for this item.")
                                          : error->localizedDescription);
            alert->addButton(QStringLiteral("OK"));
            alert->beginSheetModal(host, nullptr);
            return;
        }
        self->setURLRemovedFromOverview(path, true);
        self->forgetLocationState(path);
        if (disk)
            self->reloadVolumes();
        else
            self->refreshCachedRow();
    };
    if (removeScansForURLHandler_)
        removeScansForURLHandler_(path, std::move(finish));
    else
        finish(std::nullopt);
}

void QVOverviewViewController::forgetLocationState(const std::string &path)
{
    std::erase(knownFolderPaths_, path);
    storeKnownFolderPaths();
    std::vector<std::string> favorites = favoriteFolderPaths();
    std::erase(favorites, path);
    storePathList(QVFavoriteFolderPathsKey, favorites);
    staleFolderPaths_.erase(path);
    checkingFolderPaths_.erase(path);
    userCheckingFolderPaths_.erase(path);
    lastFreshnessCheckByPath_.erase(path);
    folderResultsByPath_.erase(path);
    if (cachedRoot_ && QVStandardizePath(cachedRoot_->url()) == path)
        cachedRoot_ = nullptr;
}
