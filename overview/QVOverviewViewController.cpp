#include "overview/QVOverviewViewController.h"

#include "appearance/QVColors.h"
#include "appearance/QVToolsButtons.h"
#include "engine/QVDirectoryScanner.h"
#include "overview/QVOverviewDocumentView.h"
#include "overview/QVOverviewRowView.h"
#include "overview/QVScanDropView.h"
#include "platform/QVFileFacts.h"
#include "platform/QVMountProbe.h"
#include "platform/QVPath.h"
#include "settings/QVStoredScanSettings.h"
#include "settings/QVSettingsFile.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVLauncherProgress.h"
#include "platform/gui/QVDroppedPath.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVSheet.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>

namespace {

// A freshness check completed this recently is not repeated on activation.
constexpr double freshnessRecheckSeconds = 10.0;

double currentTime()
{
    timespec time {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// A bottom bar button is 28 tall and `width` wide, or wider where its
// title needs.
void setBarButtonSize(QPushButton *button, int width)
{
    button->setFixedSize(std::max(width, button->sizeHint().width()), 28);
}

QPushButton *makeBarButton(const QString &title, int width)
{
    auto *button = new QPushButton(title);
    button->setAccessibleName(title);
    setBarButtonSize(button, width);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

QVOverviewViewController::QVOverviewViewController(QObject *parent)
    : QVOverviewViewController(QVSettingsFile::standard(), parent)
{
}

QVOverviewViewController::QVOverviewViewController(QVSettingsFile &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults)
{
}

QVOverviewViewController::~QVOverviewViewController()
{
    // A walk still running would hold up the end of the process.
    for (auto &[path, scanner] : scannersByPath_)
        scanner->cancel();
    delete view_.data();
}

QWidget *QVOverviewViewController::view()
{
    if (!view_)
        loadView();
    return view_.data();
}

QWidget *QVOverviewViewController::window() const
{
    return view_ ? view_->window() : nullptr;
}

// MARK: View tree

void QVOverviewViewController::loadView()
{
    auto *root = new QVScanDropView;
    root->setObjectName(QStringLiteral("overview"));
    root->resize(860, 520);
    QVSetBackgroundColor(root, QVBackgroundColor());
    QPointer<QVOverviewViewController> self(this);
    root->scanDropHandler = [self](const std::string &url) {
        if (self)
            self->scanDroppedURL(url);
    };
    view_ = root;
    // Its first showing is when the start-up unlock question is considered.
    root->installEventFilter(this);

    auto *title = new QLabel(QStringLiteral("Quorvane"), root);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QVStyleLabel(title, 16, QFont::Medium, QVPrimaryTextColor());

    auto *document = new QVOverviewDocumentView;
    rows_ = new QVBoxLayout(document);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    rows_->addStretch(1);
    rowsScrollView_ = new QScrollArea(root);
    rowsScrollView_->setFrameShape(QFrame::NoFrame);
    rowsScrollView_->setWidgetResizable(true);
    rowsScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QVSetBackgroundColor(rowsScrollView_->viewport(), QVOverviewRowView::listBackgroundColor());
    rowsScrollView_->setWidget(document);

    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(16);
    layout->addWidget(rowsScrollView_, 1);
    buildBottomBar(root);
    layout->addWidget(bottomBar_);

    knownFolderPaths_ = readKnownFolderPaths(defaults_);
    restoreVolumeBookmarks();
    restoreFolderBookmarks();
    updatePermissionButtonVisibility();
    reloadVolumes();
    installSavedRoots(restoredScanRoots_);
}

void QVOverviewViewController::buildBottomBar(QWidget *root)
{
    bottomBar_ = new QWidget(root);
    bottomBar_->setFixedHeight(58);
    QVSetBackgroundColor(bottomBar_, QVPanelBackgroundColor());
    auto *outer = new QVBoxLayout(bottomBar_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *separator = new QFrame;
    separator->setFixedHeight(1);
    QVSetBackgroundColor(separator, QVSeparatorColor());
    outer->addWidget(separator);
    auto *barContent = new QWidget;
    barContent->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *bar = new QHBoxLayout(barContent);
    bar->setContentsMargins(30, 0, 20, 0);
    bar->setSpacing(0);
    outer->addWidget(barContent, 1);

    configurePermissionsButton_ = new QPushButton(QStringLiteral("Configure Permissions"));
    configurePermissionsButton_->setAccessibleName(configurePermissionsButton_->text());
    configurePermissionsButton_->setFixedSize(180, 28);
    configurePermissionsButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #FF453A; border: none; border-radius: 6px; color: white; font-size: 13px;"
        " font-weight: 500; }"));
    statusLabel_ = new QLabel;
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setAccessibleDescription(QStringLiteral("Status"));
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QVSetTextColor(statusLabel_, QVSecondaryTextColor());
    progress_ = new QProgressBar;
    progress_->setRange(0, 0);
    progress_->setFixedWidth(180);
    progress_->setAccessibleName(QStringLiteral("Scan progress"));
    progress_->hide();
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
    cancelButton_->setAccessibleName(cancelButton_->text());
    cancelButton_->hide();
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelScan(cancelButton_); });

    addHardDiskButton_ = makeBarButton(QStringLiteral("Add Hard Disk"), 112);
    connect(addHardDiskButton_, &QPushButton::clicked, this, [this] { addHardDisk(addHardDiskButton_); });
    connect(configurePermissionsButton_, &QPushButton::clicked, this,
            [this] { configurePermissions(configurePermissionsButton_); });
    const QVToolsButtons tools = QVMakeToolsButtons();
    toolsButton_ = tools.tools;
    setBarButtonSize(toolsButton_, 92);
    toolsMenuButton_ = tools.menu;
    toolsMenuButton_->setFixedSize(27, 28);
    connect(toolsButton_, &QPushButton::clicked, this, [this] { showOverviewToolsMenu(toolsButton_); });
    connect(toolsMenuButton_, &QPushButton::clicked, this, [this] { showOverviewToolsMenu(toolsMenuButton_); });

    // The gap after the button goes with it when it is hidden.
    auto *permissionAndStatus = new QHBoxLayout;
    permissionAndStatus->setSpacing(12);
    permissionAndStatus->addWidget(configurePermissionsButton_);
    permissionAndStatus->addWidget(statusLabel_, 1);
    bar->addLayout(permissionAndStatus, 1);
    bar->addWidget(progress_);
    bar->addSpacing(10);
    bar->addWidget(cancelButton_);
    bar->addSpacing(16);
    bar->addWidget(addHardDiskButton_);
    bar->addSpacing(10);
    bar->addWidget(toolsButton_);
    bar->addSpacing(1);
    bar->addWidget(toolsMenuButton_);
}

bool QVOverviewViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type first: while the view is being destroyed it still
    // sends events here, and reading view_ then would cast a plain QWidget
    // to the drop view it no longer is.
    if (event->type() == QEvent::Show && watched == view_.data())
        viewDidAppear();
    return QObject::eventFilter(watched, event);
}

void QVOverviewViewController::viewDidAppear()
{
    updatePermissionButtonVisibility();
    if (presentedStartupAccessPrompt_)
        return;
    presentedStartupAccessPrompt_ = true;
    QVURLButton *button = volumeButtonForPath("/");
    if (!button && !volumeButtonsByPath_.empty())
        button = volumeButtonsByPath_.front().second.data();
    if (!button)
        return;
    // Whether the disk can be read is known once its figures have come (or
    // its time ran out) and the stored grants have been checked.
    startupAccessPromptPath_ = QVStandardizePath(button->URL());
    considerStartupAccessPrompt();
}

void QVOverviewViewController::considerStartupAccessPrompt()
{
    if (!startupAccessPromptPath_ || isRestoringGrants())
        return;
    const std::string path = *startupAccessPromptPath_;
    auto figures = volumeFiguresByPath_.find(path);
    if (figures == volumeFiguresByPath_.end())
        return;
    startupAccessPromptPath_.reset();
    QVURLButton *button = volumeButtonForPath(path);
    const bool allowed = hasFullDiskAccess() || !unlockedVolumeURLs_.empty();
    if (!button || !allowed || hasCompleteVolumeAccess(path))
        return;
    QPointer<QVURLButton> target(button);
    QTimer::singleShot(0, this, [this, target] {
        if (target)
            beginUnlockForVolumeButton(target);
    });
}

// MARK: Saved results

void QVOverviewViewController::setCachedRoot(QVScanNodePtr root)
{
    cachedRoot_ = std::move(root);
    if (!isViewLoaded())
        return;
    if (cachedRoot_)
        installSavedRoots({cachedRoot_});
    else
        refreshCachedRow();
}

void QVOverviewViewController::restoreCachedScanRoots(QVScanNodeList roots)
{
    restoredScanRoots_ = std::move(roots);
    // The rows are built with the view; until then the roots wait here.
    if (isViewLoaded())
        installSavedRoots(restoredScanRoots_);
}

void QVOverviewViewController::forgetCachedScanRoot(QVScanNodePtr root)
{
    if (!root)
        return;
    std::erase(restoredScanRoots_, root);
    if (root == cachedRoot_)
        cachedRoot_ = nullptr;
    const std::string path = QVStandardizePath(root->url());
    auto shown = folderResultsByPath_.find(path);
    if (shown == folderResultsByPath_.end() || shown->second != root)
        return;
    folderResultsByPath_.erase(shown);
    staleFolderPaths_.erase(path);
    if (isViewLoaded())
        refreshLocationRow(path);
}

void QVOverviewViewController::installSavedRoots(const QVScanNodeList &roots)
{
    restoredScanRoots_ = roots;
    if (!isViewLoaded() || roots.empty())
        return;
    QVScanNodeList folderRoots;
    bool listChanged = false;
    for (const QVScanNodePtr &root : roots) {
        if (!root)
            continue;
        const std::string url = root->url();
        if (url.empty() || isURLRemovedFromOverview(url))
            continue;
        const std::string path = QVStandardizePath(url);
        auto existing = folderResultsByPath_.find(path);
        if (existing != folderResultsByPath_.end() && existing->second && existing->second->scanDate()
            && root->scanDate() && *existing->second->scanDate() >= *root->scanDate())
            continue;
        folderResultsByPath_[path] = root;
        if (!root->isVolumeRoot()) {
            // The list is stored once, after every root is in.
            listChanged = addKnownFolderPath(path) || listChanged;
            folderRoots.push_back(root);
        }
    }
    if (listChanged)
        storeKnownFolderPaths();
    refreshCachedRow();
    for (const QVScanNodePtr &root : folderRoots)
        validateCachedFolderRoot(root, nullptr);
}

// MARK: Drops

void QVOverviewViewController::scanDroppedURL(const std::string &url)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty()) {
        QVBeep();
        return;
    }
    QPointer<QVOverviewViewController> self(this);
    QVMountProbe::ask<bool>({path}, QVIsDroppableFolder, volumeProbeTimeout_,
                            [self, path](std::vector<std::optional<bool>> isFolder) {
                                if (!self)
                                    return;
                                if (isFolder.front().value_or(false))
                                    self->scanDroppedDirectory(path);
                                else
                                    QVBeep();
                            });
}

void QVOverviewViewController::scanDroppedDirectory(const std::string &path)
{
    const std::vector<std::string> disks = listedVolumePaths();
    const bool isDisk = std::find(disks.begin(), disks.end(), path) != disks.end();
    if (!isDisk) {
        addFolderUnlessAlreadyAdded(path);
        return;
    }
    QPointer<QVOverviewViewController> self(this);
    isVolumeURLAlreadyAdded(path, [self, path](bool added) {
        if (!self)
            return;
        if (added)
            self->presentAlreadyAddedAlertForURL(path, QStringLiteral("hard disk"));
        else
            self->scanDroppedVolume(path);
    });
}

void QVOverviewViewController::scanDroppedVolume(const std::string &path)
{
    // Dropping a disk that was removed from the list brings it back.
    setURLRemovedFromOverview(path, false);
    QVURLButton *button = volumeButtonForPath(path);
    if (!button) {
        reloadVolumes();
        button = volumeButtonForPath(path);
    }
    if (!button) {
        QVBeep();
        return;
    }
    if (hasCompleteVolumeAccess(path)) {
        scanURL(path, button);
        return;
    }
    // The dropped disk itself is the grant.
    unlockingVolumeButton_ = button;
    acceptDroppedVolumeURL(path);
}

// MARK: Freshness of saved folder results

void QVOverviewViewController::validateCachedFolderRoot(QVScanNodePtr root, FreshnessCompletion completion)
{
    if (!root || root->isVolumeRoot() || root->url().empty() || !root->scanDate()) {
        if (completion)
            completion(false, false);
        return;
    }
    const std::string path = QVStandardizePath(root->url());
    // Snapshots walk the whole folder and cannot be stopped, so they must
    // not pile up: a caller that finds a check running waits for its answer.
    if (checkingFolderPaths_.count(path)) {
        if (completion)
            freshnessWaitersByPath_[path].push_back({std::move(root), std::move(completion)});
        return;
    }
    startFreshnessCheck(path, std::move(root), std::move(completion));
}

void QVOverviewViewController::startFreshnessCheck(const std::string &path, QVScanNodePtr root,
                                                   FreshnessCompletion completion)
{
    // The last walk of this folder has not answered yet: a new one would
    // only wait beside it.
    if (overdueSnapshotPaths_.count(path)) {
        lastFreshnessCheckByPath_[path] = currentTime();
        if (completion)
            completion(false, false);
        return;
    }
    checkingFolderPaths_.insert(path);
    refreshFolderRow(path);
    // Answered once: by the snapshot, or by the time running out first. A
    // snapshot that comes after its time still sets the folder's mark. The
    // timer holds the result only until the answer: a result held for the
    // whole time would keep its scan database open after the row let go
    // of it.
    struct Pending {
        bool answered = false;
        QVScanNodePtr root;
        FreshnessCompletion completion;
    };
    auto pending = std::make_shared<Pending>(Pending{false, root, completion});
    QPointer<QVOverviewViewController> self(this);
    SnapshotHandler handler = [self, path, root, pending](uint64_t fingerprint, uint64_t itemCount,
                                                          std::optional<QVError> error) {
        if (!self)
            return;
        if (pending->answered) {
            self->lateSnapshotAnswered(path, root, fingerprint, itemCount, error);
            return;
        }
        pending->answered = true;
        pending->root = nullptr;
        const FreshnessCompletion completion = std::move(pending->completion);
        self->freshnessCheckAnswered(path, root, completion, fingerprint, itemCount, error);
    };
    captureFolderSnapshot(root->url(), std::move(handler));
    QTimer::singleShot(freshnessCheckTimeout_, this, [this, path, pending] {
        if (pending->answered)
            return;
        pending->answered = true;
        const QVScanNodePtr timedOut = std::move(pending->root);
        const FreshnessCompletion completion = std::move(pending->completion);
        overdueSnapshotPaths_.insert(path);
        freshnessCheckAnswered(path, timedOut, completion, 0, 0, folderDidNotAnswer(path));
    });
}

void QVOverviewViewController::captureFolderSnapshot(const std::string &url, SnapshotHandler answered)
{
    if (snapshotCapturer_) {
        snapshotCapturer_(url, std::move(answered));
        return;
    }
    // A folder on a mount that does not answer (a dead network mount) gets
    // no walk, which would wait on it for ever.
    const QVScanSettings settings = QVReadScanSettings(defaults_);
    askWhetherLocationAnswers(url, [url, settings, answered = std::move(answered)](bool reached) {
        if (reached)
            QVDirectoryScanner::captureSourceSnapshotAtURL(url, settings, answered);
        else
            answered(0, 0, folderDidNotAnswer(url));
    });
}

void QVOverviewViewController::askWhetherLocationAnswers(const std::string &path,
                                                         std::function<void(bool answered)> then)
{
    // A look at the item itself, on the probe pool: whatever it finds, it
    // answered.
    auto look = [](const std::string &item) {
        QVFileFacts facts;
        QVReadFileFacts(AT_FDCWD, item.c_str(), facts);
        return true;
    };
    QVMountProbe::ask<bool>({path}, look, volumeProbeTimeout_,
                            [then = std::move(then)](std::vector<std::optional<bool>> answers) {
                                then(answers.front().has_value());
                            });
}

QVError QVOverviewViewController::folderDidNotAnswer(const std::string &path)
{
    return QVError{QString::fromLatin1(QVPOSIXErrorDomain), ETIMEDOUT,
                   QStringLiteral("\u201C%1\u201D did not answer in time.").arg(QVDisplayString(path))};
}

void QVOverviewViewController::freshnessCheckAnswered(const std::string &path, const QVScanNodePtr &root,
                                                      const FreshnessCompletion &completion, uint64_t fingerprint,
                                                      uint64_t itemCount, const std::optional<QVError> &error)
{
    checkingFolderPaths_.erase(path);
    const bool examined = !error;
    const bool changed = recordFreshness(path, root, fingerprint, itemCount, error);
    // Only this folder's row changes: with many folders, rebuilding every
    // row for each answer would stall the window.
    refreshFolderRow(path);
    if (completion)
        completion(changed, examined);
    answerFreshnessWaiters(path, root, changed, examined);
}

void QVOverviewViewController::lateSnapshotAnswered(const std::string &path, const QVScanNodePtr &root,
                                                    uint64_t fingerprint, uint64_t itemCount,
                                                    const std::optional<QVError> &error)
{
    overdueSnapshotPaths_.erase(path);
    recordFreshness(path, root, fingerprint, itemCount, error);
    if (!checkingFolderPaths_.count(path))
        refreshFolderRow(path);
}

bool QVOverviewViewController::recordFreshness(const std::string &path, const QVScanNodePtr &root,
                                               uint64_t fingerprint, uint64_t itemCount,
                                               const std::optional<QVError> &error)
{
    lastFreshnessCheckByPath_[path] = currentTime();
    auto shown = folderResultsByPath_.find(path);
    const bool current = (shown != folderResultsByPath_.end() && shown->second == root) || cachedRoot_ == root;
    const bool changed = !error && (fingerprint != root->sourceFingerprint() || itemCount != root->sourceItemCount());
    if (!error && current) {
        if (changed)
            staleFolderPaths_.insert(path);
        else
            staleFolderPaths_.erase(path);
    }
    return changed;
}

void QVOverviewViewController::answerFreshnessWaiters(const std::string &path, const QVScanNodePtr &root, bool changed,
                                                      bool examined)
{
    auto waiting = freshnessWaitersByPath_.find(path);
    if (waiting == freshnessWaitersByPath_.end())
        return;
    std::vector<FreshnessWaiter> waiters = std::move(waiting->second);
    freshnessWaitersByPath_.erase(waiting);
    for (FreshnessWaiter &waiter : waiters) {
        if (waiter.root == root)
            waiter.completion(changed, examined);
        else
            validateCachedFolderRoot(std::move(waiter.root), std::move(waiter.completion));
    }
}

void QVOverviewViewController::refreshAccessState()
{
    if (!isViewLoaded())
        return;
    updatePermissionButtonVisibility();
    refreshCachedRow();
    const double now = currentTime();
    QVScanNodeList due;
    for (const auto &[path, root] : folderResultsByPath_) {
        if (!root || checkingFolderPaths_.count(path))
            continue;
        auto last = lastFreshnessCheckByPath_.find(path);
        if (last == lastFreshnessCheckByPath_.end() || now - last->second > freshnessRecheckSeconds)
            due.push_back(root);
    }
    for (const QVScanNodePtr &root : due)
        validateCachedFolderRoot(root, nullptr);
}

// MARK: The folder list

std::vector<std::string> QVOverviewViewController::readKnownFolderPaths(const QVSettingsFile &defaults)
{
    return readPathList(defaults, QVKnownFolderPathsKey);
}

void QVOverviewViewController::storeKnownFolderPaths()
{
    storePathList(QVKnownFolderPathsKey, knownFolderPaths_);
}

bool QVOverviewViewController::addKnownFolderPath(const std::string &path)
{
    if (path.empty() || std::find(knownFolderPaths_.begin(), knownFolderPaths_.end(), path) != knownFolderPaths_.end())
        return false;
    knownFolderPaths_.push_back(path);
    return true;
}

QVAlert *QVOverviewViewController::makeOverviewAlert(QWidget **host) const
{
    *host = window();
    if (!*host || QVAttachedSheet(*host)) {
        QVBeep();
        return nullptr;
    }
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Informational);
    return alert;
}
