// The overview's access grants: the stored grants of disks and folders,
// whether a disk may be scanned, and the Unlock Disk sheet.

#include "overview/QVOverviewViewController.h"

#include "appearance/QVColors.h"
#include "overview/QVURLButton.h"
#include "overview/QVVolumeUnlockDropView.h"
#include "platform/QVBookmark.h"
#include "platform/QVMountProbe.h"
#include "platform/QVPath.h"
#include "platform/QVVolumeInfo.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVFileManager.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVSheet.h"
#include "settings/QVSettingsFile.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <unistd.h>

namespace {

// Builds the centred, top-aligned, word-wrapping labels used for the Unlock Disk panel's title and
// message.
QLabel *makePanelLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color)
{
    QLabel *label = QVMakeStyledLabel(text, pixelSize, weight, color);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// Why this user may not list or enter `path`, as the system words it.
QString accessRefusal(const std::string &path)
{
    // When access for reading and searching succeeds, ENOTDIR is reported. Otherwise the errno
    // left by the failed access call is used, read in the same expression before anything can
    // change it.
    const int reason = ::access(path.c_str(), R_OK | X_OK) == 0 ? ENOTDIR : errno;
    return QStringLiteral("the system did not activate access to this disk. (%1)").arg(QVErrnoDescription(reason));
}

void showAlert(QWidget *host, const QString &message, const QString &informative)
{
    // Without a host window, the alert is reduced to a beep.
    if (!host) {
        QVBeep();
        return;
    }
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Warning);
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->addButton(QStringLiteral("OK"));
    alert->beginSheetModal(host, nullptr);
}

// What the file system answered about a grant: its data, or why there is none.
struct AccessGrant {
    QByteArray data;
    QVError error;
};

// The grant of the item at `path`, asked on the calling thread (blocks on a
// dead mount): the item examined, then this user's access to it.
AccessGrant askForGrant(const std::string &path, QVBookmark::Kind kind)
{
    AccessGrant grant;
    grant.data = QVBookmark::create(path, kind, &grant.error);
    // An empty result means no grant. If a grant is created but access to it cannot be started,
    // the data is cleared and the error becomes code 1 in the volume access domain.
    if (!grant.data.isEmpty() && !QVBookmark::startAccessing(path)) {
        grant.data.clear();
        grant.error = QVError{QVVolumeAccessErrorDomain, 1, accessRefusal(path)};
    }
    return grant;
}

} // namespace

// MARK: Whether a disk may be scanned

bool QVOverviewViewController::hasFullDiskAccess() const
{
    // Without a provider, full disk access is assumed.
    return fullDiskAccessProvider_ ? fullDiskAccessProvider_() : true;
}

bool QVOverviewViewController::isVolumeUnlocked(const std::string &url) const
{
    const std::string path = QVStandardizePath(url);
    // A disk unlocked by a grant in this run counts as unlocked, whatever its figures say.
    if (unlockedVolumeURLs_.count(path))
        return true;
    auto figures = volumeFiguresByPath_.find(path);
    // A disk whose figures have not arrived (or never will) is tried: the
    // scan itself reports what it cannot read.
    if (figures == volumeFiguresByPath_.end() || !figures->second.known)
        return true;
    // Once figures are known, their readable flag decides.
    return figures->second.readable;
}

bool QVOverviewViewController::hasCompleteVolumeAccess(const std::string &url) const
{
    return isVolumeUnlocked(url) && hasFullDiskAccess();
}

void QVOverviewViewController::updatePermissionButtonVisibility()
{
    if (!configurePermissionsButton_)
        return;
    bool anyUnlocked = false;
    for (const auto &[path, button] : volumeButtonsByPath_)
        anyUnlocked = anyUnlocked || isVolumeUnlocked(path);
    // The button is hidden only when full disk access is granted and at least one listed disk is
    // unlocked.
    configurePermissionsButton_->setVisible(!(hasFullDiskAccess() && anyUnlocked));
}

void QVOverviewViewController::configurePermissions(QObject *)
{
    // Without a handler, nothing happens.
    if (showSettingsHandler_)
        showSettingsHandler_();
}

// MARK: Stored grants

void QVOverviewViewController::restoreVolumeBookmarks()
{
    // The true argument sends results into unlockedVolumeURLs_ and refreshes the disk buttons
    // afterwards.
    restoreBookmarks(QVVolumeSecurityBookmarksKey, true);
}

void QVOverviewViewController::restoreFolderBookmarks()
{
    restoreBookmarks(QVFolderSecurityBookmarksKey, false);
}

// Keys are stored standardized and values that are no grant are dropped at
// once, as neither needs the file system. Whether each grant still holds
// is asked on the probe pool: a granted folder on a dead network mount must
// not hold up the launch. A grant whose item does not answer in time stays
// stored and unused in this run.
void QVOverviewViewController::restoreBookmarks(const char *key, bool volumes)
{
    const QString settingsKey = QLatin1String(key);
    const QVSettingsFile::PathDictionary stored = defaults_.pathDictionaryForKey(settingsKey);
    QVSettingsFile::PathDictionary grants;
    for (const auto &[storedPath, value] : stored) {
        const std::string path = QVStandardizePath(storedPath);
        // Values that are not byte arrays and keys that standardize to empty are dropped. If two
        // stored keys standardize to the same path, emplace keeps the first in map order and
        // discards the other.
        if (value.typeId() == QMetaType::QByteArray && !path.empty())
            grants.emplace(path, value);
    }
    // The settings are rewritten only when something was dropped or re-keyed.
    if (grants != stored)
        defaults_.setPathDictionary(grants, settingsKey);
    if (grants.empty())
        return;
    std::vector<std::string> paths;
    for (const auto &grant : grants)
        paths.push_back(grant.first);
    // finishRestoringBookmarks lowers this count again, so it tells how many restores are still
    // waiting for their checks.
    ++grantRestoresUnderWay_;
    QPointer<QVOverviewViewController> self(this);
    // The grants are captured by value, and finishRestoringBookmarks matches each check to its
    // path by index.
    QVMountProbe::ask<StoredGrantCheck>(
        paths, [grants](const std::string &path) { return checkStoredGrant(path, grants.at(path).toByteArray()); },
        volumeProbeTimeout_,
        [self, settingsKey, volumes, paths, grants](std::vector<std::optional<StoredGrantCheck>> checks) {
            // If the controller was destroyed meanwhile, the checks are discarded.
            if (self)
                self->finishRestoringBookmarks(settingsKey, volumes, paths, grants, checks);
        });
}

void QVOverviewViewController::finishRestoringBookmarks(const QString &key, bool volumes,
                                                        const std::vector<std::string> &paths,
                                                        const QVSettingsFile::PathDictionary &asked,
                                                        const std::vector<std::optional<StoredGrantCheck>> &checks)
{
    std::map<std::string, std::string> &unlocked = volumes ? unlockedVolumeURLs_ : unlockedFolderURLs_;
    // Grants made while the question was out stay as they are.
    QVSettingsFile::PathDictionary current = defaults_.pathDictionaryForKey(key);
    bool dropped = false;
    for (size_t index = 0; index < paths.size(); ++index) {
        const std::string &path = paths[index];
        // A check that did not answer in time leaves the grant stored and the location locked.
        if (!checks[index])
            continue;
        if (!checks[index]->holds) {
            auto entry = current.find(path);
            // A failing grant is erased only while the stored value still equals the one checked,
            // so a grant replaced during the check survives.
            if (entry != current.end() && entry->second == asked.at(path)) {
                current.erase(entry);
                dropped = true;
            }
        } else if (!checks[index]->resolvedPath.empty()) {
            unlocked.emplace(path, checks[index]->resolvedPath);
        }
    }
    if (dropped)
        defaults_.setPathDictionary(current, key);
    --grantRestoresUnderWay_;
    considerStartupAccessPrompt();
    // Folder restores, and restores that finish before the view has loaded, stop here.
    if (!volumes || !isViewLoaded())
        return;
    updatePermissionButtonVisibility();
    for (const auto &[path, button] : volumeButtonsByPath_)
        if (button)
            refreshVolumeButton(button);
}

QVOverviewViewController::StoredGrantCheck QVOverviewViewController::checkStoredGrant(const std::string &path,
                                                                                      const QByteArray &data)
{
    QVError error;
    const auto resolution = QVBookmark::resolve(data, &error);
    // A disk that is not plugged in now keeps its grant for when it is.
    if (!resolution)
        return {QVBookmark::isNotMountedError(error), std::string()};
    // A stale grant, one that now resolves to a different standardized path, or one whose access
    // cannot be started counts as not holding, and finishRestoringBookmarks then drops it.
    if (resolution->stale || QVStandardizePath(resolution->path) != path
        || !QVBookmark::startAccessing(resolution->path))
        return {false, std::string()};
    // The resolved path is kept as given, not standardized, as the unlocked value.
    return {true, resolution->path};
}

void QVOverviewViewController::retainFolderAccessForURL(const std::string &url, std::function<void()> completion)
{
    const std::string path = QVStandardizePath(url);
    // An empty path or an already unlocked folder calls completion at once, before this method
    // returns.
    if (path.empty() || unlockedFolderURLs_.count(path)) {
        completion();
        return;
    }
    QPointer<QVOverviewViewController> self(this);
    QVMountProbe::ask<AccessGrant>(
        {path}, [](const std::string &asked) { return askForGrant(asked, QVBookmark::Kind::Folder); },
        volumeProbeTimeout_, [self, path, completion = std::move(completion)](std::vector<std::optional<AccessGrant>> grant) {
            if (!self)
                return;
            // A timeout or a failed grant still calls completion, with nothing stored, so the
            // caller cannot tell either apart from success.
            if (grant.front() && !grant.front()->data.isEmpty()) {
                self->storeGrant(QVFolderSecurityBookmarksKey, path, grant.front()->data);
                self->unlockedFolderURLs_[path] = path;
            }
            completion();
        });
}

void QVOverviewViewController::storeGrant(const char *key, const std::string &path, const QByteArray &data)
{
    QVSettingsFile::PathDictionary stored = defaults_.pathDictionaryForKey(QLatin1String(key));
    // The whole dictionary is read, changed and written back, and any earlier grant for the path
    // is replaced.
    stored[path] = data;
    defaults_.setPathDictionary(stored, QLatin1String(key));
}

void QVOverviewViewController::retainVolumeAccessForURL(const std::string &url, const std::string &expectedPath,
                                                        VolumeGrantCompletion completion)
{
    const std::string path = QVStandardizePath(url);
    QPointer<QVOverviewViewController> self(this);
    QVMountProbe::ask<AccessGrant>(
        {path}, [](const std::string &asked) { return askForGrant(asked, QVBookmark::Kind::Disk); },
        volumeProbeTimeout_,
        [self, path, expectedPath, completion = std::move(completion)](std::vector<std::optional<AccessGrant>> grant) {
            // If the controller is gone, completion is never called.
            if (!self)
                return;
            // A disk that did not answer in time is not granted; the caller
            // words that as the system not granting access.
            if (!grant.front() || grant.front()->data.isEmpty()) {
                completion(false, grant.front() ? grant.front()->error : QVError{});
                return;
            }
            // The grant is stored under expectedPath, the disk's own path, while the path actually
            // asked, possibly a dropped item's mount point, becomes the unlocked value.
            self->storeGrant(QVVolumeSecurityBookmarksKey, expectedPath, grant.front()->data);
            self->unlockedVolumeURLs_[expectedPath] = path;
            self->updatePermissionButtonVisibility();
            completion(true, QVError{});
        });
}

// MARK: Unlock Disk

void QVOverviewViewController::beginUnlockForVolumeButton(QVURLButton *button)
{
    // Only one unlock panel exists at a time; further requests while it is open are ignored.
    if (unlockPanel_ || !button)
        return;
    const std::string path = QVStandardizePath(button->URL());
    // A disk that is already unlocked but lacks full disk access gets the Full Disk Access alert
    // instead of the panel.
    if (isVolumeUnlocked(path) && !hasFullDiskAccess()) {
        showFullDiskAccessRequiredForVolumeButton(button);
        return;
    }
    QWidget *host = window();
    // If the window already has a sheet attached, the request only beeps.
    if (!host || QVAttachedSheet(host)) {
        QVBeep();
        return;
    }
    // acceptDroppedVolumeURL checks drops against this button.
    unlockingVolumeButton_ = button;
    // The file manager shows the disk so that it can be dragged from there.
    QVFileManager::revealItems({path});

    auto *panel = new QDialog;
    panel->setWindowTitle(QStringLiteral("Unlock Disk"));
    panel->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    panel->setFixedSize(480, 310);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QVBackgroundColor());
    panel->setPalette(palette);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 18, 0, 14);
    layout->setSpacing(0);
    auto *title = makePanelLabel(QStringLiteral("Unlock this disk for a complete scan"), 19, QFont::Medium,
                                 QVPrimaryTextColor());
    auto *message = makePanelLabel(QStringLiteral("File Manager is showing the disk for you. Drag its disk icon from "
                                                  "File Manager onto the target below."),
                                   13, QFont::Normal, QVSecondaryTextColor());
    auto *target = new QVVolumeUnlockDropView;
    target->setExpectedVolumeURL(path);
    target->setFixedHeight(150);
    QPointer<QVOverviewViewController> self(this);
    // The drop is forwarded only while the controller is alive.
    target->didDropVolume = [self](const std::string &url) {
        if (self)
            self->acceptDroppedVolumeURL(url);
    };
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setAutoDefault(false);
    // Because the connection uses this as its context, it ends when the controller is destroyed.
    connect(cancel, &QPushButton::clicked, this, [this, cancel] { cancelUnlock(cancel); });
    layout->addWidget(title);
    title->setContentsMargins(20, 0, 20, 0);
    layout->addSpacing(7);
    message->setContentsMargins(48, 0, 48, 0);
    layout->addWidget(message);
    layout->addSpacing(12);
    auto *targetRow = new QHBoxLayout;
    targetRow->setContentsMargins(42, 0, 42, 0);
    targetRow->addWidget(target);
    layout->addLayout(targetRow);
    layout->addSpacing(10);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    unlockPanel_ = panel;
    // The handler clears state only if this panel is still the current one. finishUnlock clears
    // the state before calling done, so in that case the panel is only deleted.
    connect(panel, &QDialog::finished, panel, [self, panel] {
        if (self && self->unlockPanel_ == panel) {
            self->unlockPanel_ = nullptr;
            self->unlockingVolumeButton_ = nullptr;
        }
        panel->deleteLater();
    });
    QVBeginSheet(panel, host);
}

void QVOverviewViewController::showFullDiskAccessRequiredForVolumeButton(QVURLButton *)
{
    QWidget *host = nullptr;
    // makeOverviewAlert also fills in the host. When it returns null, nothing is shown.
    QVAlert *alert = makeOverviewAlert(&host);
    if (!alert)
        return;
    alert->setAlertStyle(QVAlert::Style::Warning);
    alert->setMessageText(QStringLiteral("Full Disk Access is required"));
    alert->setInformativeText(QStringLiteral("Quorvane will not scan this disk while protected folders would be omitted "
                                             "or reported as zero. Grant Full Disk Access, relaunch Quorvane, and then "
                                             "scan again."));
    alert->addButton(QStringLiteral("Open Full Disk Access\u2026"));
    alert->addButton(QStringLiteral("Cancel"));
    QPointer<QVOverviewViewController> self(this);
    alert->beginSheetModal(host, [self](int index) {
        // Only answer 0 opens the settings, and only while the controller and the handler both
        // exist.
        if (self && index == 0 && self->openFullDiskAccessSettingsHandler_)
            self->openFullDiskAccessSettingsHandler_();
    });
}

void QVOverviewViewController::cancelUnlock(QObject *)
{
    finishUnlock();
}

void QVOverviewViewController::finishUnlock()
{
    // State is cleared before done so that the panel's finished handler finds it no longer
    // current.
    QPointer<QDialog> panel = unlockPanel_;
    unlockPanel_ = nullptr;
    unlockingVolumeButton_ = nullptr;
    if (panel)
        panel->done(QDialog::Rejected);
}

QWidget *QVOverviewViewController::unlockAlertHost() const
{
    // Alerts are attached to the unlock panel while it is open, and to the window otherwise.
    return unlockPanel_ ? static_cast<QWidget *>(unlockPanel_.data()) : window();
}

void QVOverviewViewController::acceptDroppedVolumeURL(const std::string &url)
{
    QPointer<QVURLButton> button = unlockingVolumeButton_;
    // A drop with no unlock under way, or after the button is gone, does nothing.
    if (!button)
        return;
    // Any item of the disk stands for the disk. Its disk is asked off the
    // main thread: an item on a disk that never answers stands for itself.
    const std::string item = QVStandardizePath(url);
    QPointer<QVOverviewViewController> self(this);
    QVMountProbe::ask<std::string>({item}, QVVolumeInfo::mountPointOf, volumeProbeTimeout_,
                                   [self, button, item](std::vector<std::optional<std::string>> mountPoint) {
                                       // The answer is ignored if the controller or button is
                                       // gone, or if the unlock was cancelled or moved to another
                                       // button meanwhile.
                                       if (!self || !button || self->unlockingVolumeButton_ != button)
                                           return;
                                       // A timeout or an empty mount point means the dropped
                                       // item's own path is compared. An item inside a silent disk
                                       // therefore fails as a different disk.
                                       const std::string dropped = mountPoint.front().value_or(std::string());
                                       self->grantDroppedVolume(button, dropped.empty() ? item : dropped);
                                   });
}

void QVOverviewViewController::releaseDroppedVolumeButton(QVURLButton *button)
{
    // While the panel is still open, the button stays recorded so that another drop can be tried.
    if (unlockingVolumeButton_ == button && !unlockPanel_)
        unlockingVolumeButton_ = nullptr;
}

void QVOverviewViewController::grantDroppedVolume(QPointer<QVURLButton> button, const std::string &dropped)
{
    // The caller checked that the button is live before calling.
    const std::string expected = QVStandardizePath(button->URL());
    if (dropped != expected) {
        QVBeep();
        const std::string name = QVLastPathComponent(expected);
        showAlert(unlockAlertHost(), QStringLiteral("That is a different disk"),
                  QStringLiteral("Drag %1 from the file manager window onto the target.")
                      .arg(name.empty() || name == "/" ? QStringLiteral("the selected disk") : QVDisplayString(name)));
        releaseDroppedVolumeButton(button);
        return;
    }
    QPointer<QVOverviewViewController> self(this);
    // Here dropped equals expected, so the grant is stored under the same path it unlocks.
    retainVolumeAccessForURL(dropped, expected, [self, button](bool retained, const QVError &error) {
        // Cancelled while the disk was asked: the sheet is gone, nothing more to do.
        if (self && button && self->unlockingVolumeButton_ == button)
            self->finishGrantingDroppedVolume(button, retained, error);
    });
}

void QVOverviewViewController::finishGrantingDroppedVolume(QPointer<QVURLButton> button, bool retained,
                                                           const QVError &error)
{
    if (!retained) {
        showAlert(unlockAlertHost(), QStringLiteral("Unable to Unlock Disk"),
                  error.localizedDescription.isEmpty() ? QStringLiteral("the system did not grant access to this disk.")
                                                       : error.localizedDescription);
        releaseDroppedVolumeButton(button);
        return;
    }
    // The path is read while the button is known to be live. finishUnlock closes the panel, and
    // the button is checked again afterwards.
    const std::string expected = QVStandardizePath(button->URL());
    finishUnlock();
    if (!button)
        return;
    // With full disk access, the disk is scanned at once. Without it, the row is titled Unlock and
    // the alert explains why.
    if (hasFullDiskAccess()) {
        setVolumeRowTitle(button, QStringLiteral("Scan"));
        scanURL(expected, button);
    } else {
        setVolumeRowTitle(button, QStringLiteral("Unlock"));
        showFullDiskAccessRequiredForVolumeButton(button);
    }
}
