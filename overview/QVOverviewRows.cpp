// The disk and folder rows of the overview: how they are built, refreshed
// and what their main buttons do.

#include "overview/QVOverviewViewController.h"

#include "appearance/QVChevronIcon.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "engine/QVDirectoryScanner.h"
#include "overview/QVActionMenuButton.h"
#include "overview/QVFavoriteButton.h"
#include "overview/QVFormatVolumeCapacity.h"
#include "overview/QVHoverProgressIndicator.h"
#include "overview/QVOverviewIcons.h"
#include "overview/QVOverviewRowView.h"
#include "overview/QVResultButton.h"
#include "appearance/QVSpinner.h"
#include "overview/QVURLButton.h"
#include "platform/QVMountTable.h"
#include "platform/QVPath.h"
#include "platform/QVVolumeInfo.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVSheet.h"
#include "platform/gui/QVElidedLabel.h"
#include "platform/gui/QVLabelStyle.h"

#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Floor for the main button's width: if the widest title plus 24 px of padding comes to less than
// 62, the button is still 62 wide.
constexpr int mainButtonMinimumWidth = 62;

// Every disk name, folder name and path shown in a row goes through here, turning the std::string
// into the QString put on screen.
QString displayPath(const std::string &path)
{
    return QVDisplayString(path);
}

// The top line of a row. It elides in the middle so both the start and end of a long name stay
// visible, and it passes its clicks to the row, so a click on the name presses the row's main
// button.
QVElidedLabel *makeNameLabel()
{
    auto *label = new QVElidedLabel(Qt::ElideMiddle);
    QVStyleLabel(label, 15, QFont::Medium, QVPrimaryTextColor());
    QVOverviewRowView::passClicksToRow(label);
    return label;
}

// A folder row starts with its star; a disk row leaves that room empty so
// the icons and names of both kinds of row line up.
constexpr int rowLeftMargin = 8;
constexpr int starWidth = 18;
constexpr int starGap = 4;
// Folder rows spend this room on their margin, star and gap (8 + 18 + 4 = 30). Disk rows use all
// 30 px as their left margin, so both kinds of icon start 30 px in.
constexpr int iconInset = rowLeftMargin + starWidth + starGap;

// The second line elides at its right end. Its colour comes from the caller, because a folder's
// status colour depends on its state.
QVElidedLabel *makeSecondLine(const QColor &color)
{
    auto *label = new QVElidedLabel(Qt::ElideRight);
    QVSetTextColor(label, color);
    QVOverviewRowView::passClicksToRow(label);
    return label;
}

// The small 11 px figures under a disk's gauge. Plain-text format keeps a disk's figures from
// being read as rich text. Unlike the other texts, these labels do not pass clicks to the row.
QLabel *makeAmountLabel(Qt::Alignment alignment)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QVSetTextColor(label, QVSecondaryTextColor());
    return label;
}

// The icon is fixed at 34×34, whatever the picture's size. Its accessible name ("Disk" or
// "Folder") lets assistive tools tell the two kinds of row apart.
QLabel *makeIcon(const QPixmap &picture, const QString &name)
{
    auto *label = new QLabel;
    label->setAccessibleName(name);
    label->setFixedSize(34, 34);
    label->setPixmap(picture);
    QVOverviewRowView::passClicksToRow(label);
    return label;
}

// Wide enough for every title the button shows, never narrower than 62.
void sizeMainButton(QPushButton *button)
{
    // Each title the button can ever show is measured in the button's own font, and the width is
    // fixed to max(62, widest + 24). For example, if "Checking…" is the widest at 58 px, the
    // button is 82 wide. The fixed width keeps the row from shifting when the title changes
    // between Scan, Cancel and View.
    const QFontMetrics metrics(button->font());
    int widest = 0;
    for (const char *title : {"Scan", "View", "Unlock", "Cancel", "Checking\u2026"})
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(title)));
    button->setFixedWidth(std::max(mainButtonMinimumWidth, widest + 24));
}

// Joins name and title, as in "Backup, Scan". A null row is ignored.
void setRowAccessibleName(QVOverviewRowView *row, const QString &name, const QString &title)
{
    if (row)
        row->setAccessibleName(QStringLiteral("%1, %2").arg(name, title));
}

} // namespace

// MARK: Texts of the row states

QVOverviewViewController::FolderStatus QVOverviewViewController::folderStatus(bool scanning, bool checking, bool stale,
                                                                              bool undated)
{
    // The checks run in priority order: scanning, then checking, then stale or undated, then idle.
    // While a check runs, a folder that is already stale or undated keeps its orange colour, so
    // only the words change. For example, checking and stale together give "checking for changes…"
    // in orange.
    if (scanning)
        return {QStringLiteral("Scanning\u2026"), QVSystemBlueColor()};
    if (checking)
        return {QStringLiteral("checking for changes\u2026"),
                (stale || undated) ? QVSystemOrangeColor() : QVSecondaryTextColor()};
    if (stale || undated)
        return {QStringLiteral("Rescan recommended"), QVSystemOrangeColor()};
    return {QStringLiteral("local folder"), QVSecondaryTextColor()};
}

// Scanning overrides everything, so a scan can always be cancelled. A check started by the user
// shows "Checking…". Otherwise the title depends only on whether a saved result exists.
QString QVOverviewViewController::folderButtonTitle(bool scanning, bool userChecking, bool hasResult)
{
    if (scanning)
        return QStringLiteral("Cancel");
    if (userChecking)
        return QStringLiteral("Checking\u2026");
    return hasResult ? QStringLiteral("View") : QStringLiteral("Scan");
}

// Scanning wins over access. Without complete access the button says Unlock, even when a result
// exists, so View or Scan is offered only on a disk that can be read fully.
QString QVOverviewViewController::volumeButtonTitle(bool completeAccess, bool hasResult, bool scanning)
{
    if (scanning)
        return QStringLiteral("Cancel");
    if (!completeAccess)
        return QStringLiteral("Unlock");
    return hasResult ? QStringLiteral("View") : QStringLiteral("Scan");
}

// MARK: Disk rows

std::vector<std::string> QVOverviewViewController::listedVolumePaths() const
{
    // An installed provider replaces the mount table entirely. Otherwise each disk's mount point
    // is standardized, so it matches the keys used by the per-path maps.
    if (volumeListProvider_)
        return volumeListProvider_();
    std::vector<std::string> paths;
    for (const QVMountEntry &disk : QVMountTable::read().disks())
        paths.push_back(QVStandardizePath(disk.mountPoint));
    return paths;
}

QVURLButton *QVOverviewViewController::volumeButtonForPath(const std::string &path) const
{
    // This is a linear search over the path/button pairs. It returns null when the path is
    // unknown, and also when the button has already been destroyed, because the QPointer then
    // yields null.
    for (const auto &[buttonPath, button] : volumeButtonsByPath_)
        if (buttonPath == path)
            return button.data();
    return nullptr;
}

QVOverviewRowView *QVOverviewViewController::rowOf(QWidget *control) const
{
    // Walks up from the control through its parents and returns the nearest row, which may be the
    // control itself. It returns null when the control is not inside a row.
    for (QWidget *widget = control; widget; widget = widget->parentWidget())
        if (auto *row = qobject_cast<QVOverviewRowView *>(widget))
            return row;
    return nullptr;
}

void QVOverviewViewController::reloadVolumes()
{
    // Old rows leave the layout and are hidden at once, but are deleted only later. A click
    // handler running in one of them can therefore finish first.
    for (const QPointer<QVOverviewRowView> &row : volumeRows_) {
        if (!row)
            continue;
        rows_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // All three per-row indexes are cleared together so they stay in step with volumeRows_.
    // volumeFiguresByPath_ is kept, so a re-created row can show its last figures at once.
    volumeRows_.clear();
    volumeButtonsByPath_.clear();
    volumeRowLabelsByPath_.clear();
    // Disks the user removed from the overview get no row.
    for (const std::string &path : listedVolumePaths())
        if (!isURLRemovedFromOverview(path))
            addVolumeRow(path);
    // Rebuilds the folder rows and brings the new disk buttons up to date with results and scan
    // state.
    refreshCachedRow();
    updatePermissionButtonVisibility();
}

void QVOverviewViewController::addVolumeRow(const std::string &url)
{
    // The path is standardized once here, and every map below is keyed by this form.
    const std::string path = QVStandardizePath(url);
    auto *row = new QVOverviewRowView;
    auto *name = makeNameLabel();
    auto *detail = makeSecondLine(QVSecondaryTextColor());
    // This placeholder detail is shown until the probe answers. applyVolumeFigures then replaces
    // it with the capacity text.
    detail->setFullText(path == "/" ? QStringLiteral("startup disk") : QStringLiteral("volume"));
    name->setFullText(displayPath(QVVolumeInfo::volumeName(path, {})));
    // The gauge starts with range 0..1 and value 0, so it shows empty until refreshVolumeButton
    // sets the real range from the disk's total.
    auto *gauge = new QVHoverProgressIndicator;
    gauge->setFixedSize(220, 12);
    gauge->setMinValue(0);
    gauge->setMaxValue(1);
    gauge->setDoubleValue(0);
    gauge->setAccessibleName(QStringLiteral("Used space"));
    auto *used = makeAmountLabel(Qt::AlignLeft);
    // The used-space figure appears only while the pointer is over the gauge, or whenever the disk
    // has a result. See hoverChanged below and refreshVolumeButton.
    used->hide();
    auto *available = makeAmountLabel(Qt::AlignRight);
    auto *button = new QVURLButton;
    // The button carries the path, gauge and labels, so later refreshes reach every part of the
    // row starting from the button alone.
    button->setURL(path);
    button->setGauge(gauge);
    button->setUsedLabel(used);
    button->setAvailableLabel(available);
    // A new row has no result and no scan yet, so access alone decides between Unlock and Scan.
    const QString title = volumeButtonTitle(hasCompleteVolumeAccess(path), false, false);
    button->setText(title);
    button->setAccessibleName(title);
    sizeMainButton(button);
    // There is no result yet (nullptr). The actions button copies the main button's height.
    QVActionMenuButton *actions = actionMenuButtonForURL(path, nullptr, button);
    button->setActionMenuButton(actions);
    row->setPrimaryButton(button);
    setRowAccessibleName(row, name->fullText(), title);

    // The closures below can outlive the widgets, so they hold weak pointers and do nothing once
    // either widget is gone.
    QPointer<QVURLButton> weakButton(button);
    QPointer<QLabel> weakUsed(used);
    // Leaving the gauge hides the used figure only when there is no result. For example, with no
    // root, hover in shows it and hover out hides it. With a root, it stays visible.
    gauge->hoverChanged = [weakButton, weakUsed](bool inside) {
        if (weakButton && weakUsed)
            weakUsed->setHidden(!inside && !weakButton->rootNode());
    };
    // A gauge click goes through volumeGaugeClicked, which ignores it during a scan. Only the
    // Cancel button itself cancels.
    gauge->clickHandler = [this, weakButton] {
        if (weakButton)
            volumeGaugeClicked(weakButton);
    };
    // One handler covers every state. scanVolumeButton picks cancel, unlock, view or scan at the
    // time of the click.
    connect(button, &QPushButton::clicked, this, [this, weakButton] {
        if (weakButton)
            scanVolumeButton(weakButton);
    });

    auto *layout = new QHBoxLayout(row);
    // There is no star on a disk row, so the whole iconInset becomes margin.
    layout->setContentsMargins(iconInset, 0, 20, 0);
    layout->setSpacing(0);
    layout->addWidget(makeIcon(QVDiskPicture(), QStringLiteral("Disk")));
    layout->addSpacing(14);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The stretches above and below centre the name and detail vertically.
    texts->addStretch(1);
    texts->addWidget(name);
    texts->addWidget(detail);
    texts->addStretch(1);
    // Stretch factor 1 gives the text column all spare width, so long names elide here rather than
    // squeezing the gauge.
    layout->addLayout(texts, 1);
    layout->addSpacing(18);
    auto *gaugeColumn = new QVBoxLayout;
    gaugeColumn->setSpacing(1);
    gaugeColumn->addStretch(1);
    gaugeColumn->addWidget(gauge);
    auto *amounts = new QHBoxLayout;
    amounts->setSpacing(8);
    amounts->addWidget(used);
    amounts->addStretch(1);
    amounts->addWidget(available);
    gaugeColumn->addLayout(amounts);
    gaugeColumn->addStretch(1);
    // The holder is exactly as wide as the gauge, so the used and available figures line up with
    // the gauge's ends.
    auto *gaugeHolder = new QWidget;
    gaugeHolder->setFixedWidth(220);
    gaugeHolder->setLayout(gaugeColumn);
    gaugeColumn->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gaugeHolder);
    layout->addSpacing(18);
    layout->addWidget(button);
    layout->addSpacing(1);
    layout->addWidget(actions);

    // Inserting at the current disk count keeps disks in listing order, ahead of every folder row.
    rows_->insertWidget(int(volumeRows_.size()), row);
    volumeRows_.emplace_back(row);
    volumeButtonsByPath_.emplace_back(path, button);
    // Looked up by applyVolumeFigures and setVolumeRowTitle to update the name, the detail and the
    // spoken name.
    volumeRowLabelsByPath_[path] = {row, name, detail};
    // Figures from an earlier probe are applied straight away, so a re-created row does not sit
    // empty while the new probe runs.
    auto known = volumeFiguresByPath_.find(path);
    if (known != volumeFiguresByPath_.end())
        applyVolumeFigures(path, known->second);
    // Every added row probes its disk again, even when cached figures were just applied.
    probeVolume(path);
}

void QVOverviewViewController::probeVolume(const std::string &path)
{
    // The probe answers later. The weak self makes a late answer do nothing once the controller is
    // gone. An answer stores the figures first, then updates the row, the permission button and
    // the startup access prompt.
    QPointer<QVOverviewViewController> self(this);
    QVVolumeProbe::probe(
        path,
        [self, path](const QVVolumeFigures &figures) {
            if (!self)
                return;
            self->volumeFiguresByPath_[path] = figures;
            self->applyVolumeFigures(path, figures);
            self->updatePermissionButtonVisibility();
            self->considerStartupAccessPrompt();
        },
        volumeProbeTimeout_, volumeReader_);
}

// Does nothing when the disk has no row. The name is replaced only by a known, non-empty name. The
// detail becomes, for example, "500 GB startup disk", or "Unknown capacity" when the figures are
// not known.
void QVOverviewViewController::applyVolumeFigures(const std::string &path, const QVVolumeFigures &figures)
{
    QVURLButton *button = volumeButtonForPath(path);
    if (!button)
        return;
    const uint64_t total = figures.totalBytes;
    button->setTotalBytes(total);
    button->setAvailableBytes(figures.availableBytes);
    // Uses operator[], so a path with no entry gets a value-initialized one, whose null labels are
    // skipped below.
    const VolumeRowLabels &labels = volumeRowLabelsByPath_[path];
    if (labels.name && figures.known && !figures.name.empty())
        labels.name->setFullText(displayPath(figures.name));
    if (labels.detail) {
        const QString kind = path == "/" ? QStringLiteral("startup disk") : QStringLiteral("volume");
        labels.detail->setFullText(figures.known ? QStringLiteral("%1 %2").arg(QVFormatByteCount(total), kind)
                                                 : QStringLiteral("Unknown capacity"));
    }
    applyVolumeCapacityTexts(button);
    refreshVolumeButton(button);
}

// Used bytes are total minus available, clamped to 0 when available exceeds total. For example,
// 500 GB total and 120 GB available gives 380 GB used. Unknown figures blank both labels.
void QVOverviewViewController::applyVolumeCapacityTexts(QVURLButton *button)
{
    auto figures = volumeFiguresByPath_.find(button->URL());
    const bool known = figures != volumeFiguresByPath_.end() && figures->second.known;
    const uint64_t total = button->totalBytes();
    const uint64_t available = button->availableBytes();
    const uint64_t used = available > total ? 0 : total - available;
    if (button->usedLabel())
        button->usedLabel()->setText(known ? QStringLiteral("%1 used").arg(QVFormatVolumeCapacity(used, total)) : QString());
    if (button->availableLabel())
        button->availableLabel()->setText(known ? QVFormatVolumeCapacity(available, total) : QString());
}

// Keeps the button's text, its accessible name and the row's spoken name in agreement.
void QVOverviewViewController::setVolumeRowTitle(QVURLButton *button, const QString &title)
{
    button->setText(title);
    button->setAccessibleName(title);
    // The row speaks its button's current title, not the one it was built with.
    QVOverviewRowView *row = rowOf(button);
    const VolumeRowLabels &labels = volumeRowLabelsByPath_[button->URL()];
    if (row && labels.name)
        setRowAccessibleName(row, labels.name->fullText(), title);
}

// A disk's result lives in the same map as folder results, keyed by its path. Both the main button
// and the actions button get that root, or null.
void QVOverviewViewController::refreshVolumeButton(QVURLButton *button)
{
    const std::string &path = button->URL();
    auto result = folderResultsByPath_.find(path);
    const QVScanNodePtr root = result != folderResultsByPath_.end() ? result->second : nullptr;
    button->setRootNode(root);
    if (QVActionMenuButton *actions = button->actionMenuButton())
        actions->setRootNode(root);
    QVOverviewRowView *row = rowOf(button);
    const bool scanning = isScanningPath(path);
    // The row's scanning flag is what makes row and gauge clicks ignored, so it is set before any
    // early return.
    if (row)
        row->setScanning(scanning);
    // While scanning, only the title changes to Cancel; the gauge is left untouched until the scan
    // ends.
    if (scanning) {
        setVolumeRowTitle(button, volumeButtonTitle(true, root != nullptr, true));
        return;
    }
    QVHoverProgressIndicator *gauge = button->gauge();
    const uint64_t total = button->totalBytes();
    const uint64_t available = button->availableBytes();
    if (gauge) {
        gauge->stopStripeAnimation();
        gauge->setMinValue(0);
        // A total of 0 would give an empty range, so the maximum falls back to 1.
        gauge->setMaxValue(total == 0 ? 1 : double(total));
        // The value saved when the disk's scan started is put back once;
        // from then on the gauge follows the disk's figures as read.
        auto idle = volumeIdleValuesByPath_.find(path);
        if (idle != volumeIdleValuesByPath_.end()) {
            gauge->setDoubleValue(idle->second);
            volumeIdleValuesByPath_.erase(idle);
        } else {
            // Used bytes, clamped to 0 as in applyVolumeCapacityTexts.
            gauge->setDoubleValue(available > total ? 0 : double(total - available));
        }
        // Green marks a disk with a result, blue one without.
        gauge->setFillColor(root ? QVSystemGreenColor() : QVSystemBlueColor());
    }
    if (button->usedLabel())
        button->usedLabel()->setHidden(!root);
    setVolumeRowTitle(button, volumeButtonTitle(hasCompleteVolumeAccess(path), root != nullptr, false));
}

// A gauge click acts like a press of the main button, except during a scan or when the button is
// disabled, when it is dropped.
void QVOverviewViewController::volumeGaugeClicked(QVURLButton *button)
{
    QVOverviewRowView *row = rowOf(button);
    // While the disk is scanned only the Cancel button itself cancels.
    if ((row && row->isScanning()) || isScanningPath(button->URL()) || !button->isEnabled())
        return;
    button->click();
}

// The order matters: a scanning disk cancels even if it lacks access or has a result, and an
// existing result is shown rather than rescanned.
void QVOverviewViewController::scanVolumeButton(QVURLButton *button)
{
    const std::string path = QVStandardizePath(button->URL());
    if (isScanningPath(path)) {
        cancelScanAtPath(path);
        return;
    }
    if (!hasCompleteVolumeAccess(path)) {
        beginUnlockForVolumeButton(button);
        return;
    }
    if (QVScanNodePtr root = button->rootNode()) {
        if (showResultHandler_)
            showResultHandler_(root);
        return;
    }
    scanURL(path, button);
}

// MARK: Refresh

void QVOverviewViewController::refreshCachedRow()
{
    // Does nothing before the view exists. The cached root is entered into the results map unless
    // its location was removed, and only non-disk roots are remembered as folders.
    if (!isViewLoaded())
        return;
    if (cachedRoot_ && !isURLRemovedFromOverview(cachedRoot_->url())) {
        folderResultsByPath_[QVStandardizePath(cachedRoot_->url())] = cachedRoot_;
        if (!cachedRoot_->isVolumeRoot())
            rememberFolderURL(cachedRoot_->url());
    }
    clearFolderRows();
    for (const auto &[path, button] : volumeButtonsByPath_)
        if (button)
            refreshVolumeButton(button);
    // Favourites come first, then remembered folders not already listed, so each path gets at most
    // one row.
    std::vector<std::string> paths = favoriteFolderPaths();
    for (const std::string &path : knownFolderPaths_)
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    for (const std::string &path : paths) {
        if (isURLRemovedFromOverview(path))
            continue;
        auto result = folderResultsByPath_.find(path);
        addFolderRowForURL(path, result != folderResultsByPath_.end() ? result->second : nullptr);
    }
}

// The folder rows are all dropped and rebuilt by the caller. Only rows still alive are taken out
// of the layout.
void QVOverviewViewController::clearFolderRows()
{
    // A row may be the one whose click led here: it goes once the click is done.
    for (const QPointer<QVOverviewRowView> &row : folderRows_) {
        if (!row)
            continue;
        rows_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    folderRows_.clear();
}

// MARK: Folder rows

QString QVOverviewViewController::folderDisplayName(const std::string &url, const QVScanNodePtr &root) const
{
    // The scanned root's own name wins. Otherwise the last path component is used, and if that is
    // empty, the whole URL.
    if (root && !root->nameView().empty())
        return displayPath(root->name());
    const std::string last = QVLastPathComponent(url);
    return displayPath(last.empty() ? url : last);
}

QVActionMenuButton *QVOverviewViewController::actionMenuButtonForURL(const std::string &url, QVScanNodePtr root,
                                                                      QAbstractButton *primaryButton)
{
    // The actions button shows only a down chevron. Its accessible name and tooltip supply the
    // words it lacks.
    auto *button = new QVActionMenuButton;
    button->setIcon(QVChevronIcon(Qt::DownArrow, QVMenuChevronSize));
    button->setAccessibleName(QStringLiteral("Row actions"));
    button->setToolTip(QStringLiteral("Row actions"));
    // An image-only button is as tall as its image allows, which is not
    // the height of the titled button beside it: it takes that height.
    button->setFixedSize(27, (primaryButton ? primaryButton : button)->sizeHint().height());
    button->setURL(url);
    // A null root is allowed, as for disk rows built before any result.
    button->setRootNode(std::move(root));
    button->setPrimaryButton(primaryButton);
    QPointer<QVActionMenuButton> weak(button);
    // A click opens the row's actions through showRowActions, unless the button has been
    // destroyed.
    connect(button, &QPushButton::clicked, this, [this, weak] {
        if (weak)
            showRowActions(weak);
    });
    return button;
}

// Goes after every disk row and every folder row already inserted, so folders keep the order in
// which they were added.
void QVOverviewViewController::addFolderRowForURL(const std::string &url, QVScanNodePtr root)
{
    QVOverviewRowView *row = makeFolderRow(url, std::move(root));
    rows_->insertWidget(int(volumeRows_.size() + folderRows_.size()), row);
    folderRows_.emplace_back(row);
}

// Finds the row whose main button shows this path, builds a fresh row, and swaps it in at the same
// layout position. Replacing the QPointer in place keeps folderRows_ in the same order. Does
// nothing before the view is loaded.
void QVOverviewViewController::refreshFolderRow(const std::string &path)
{
    if (!isViewLoaded())
        return;
    for (size_t index = 0; index < folderRows_.size(); ++index) {
        QPointer<QVOverviewRowView> &old = folderRows_[index];
        auto *button = old ? qobject_cast<QVResultButton *>(old->primaryButton()) : nullptr;
        if (!button || button->URL() != path)
            continue;
        auto result = folderResultsByPath_.find(path);
        QVOverviewRowView *row = makeFolderRow(path, result != folderResultsByPath_.end() ? result->second : nullptr);
        // The position is read before removal, because removing the old row shifts the indexes
        // after it.
        const int position = rows_->indexOf(old.data());
        rows_->removeWidget(old);
        old->hide();
        old->deleteLater();
        rows_->insertWidget(position, row);
        old = row;
        return;
    }
    // Not listed yet: the list itself changes.
    refreshCachedRow();
}

// Every state is read from the controller's sets when the row is built, so a change of state needs
// a rebuild (refreshFolderRow). A root without a scan date counts as undated.
QVOverviewRowView *QVOverviewViewController::makeFolderRow(const std::string &url, QVScanNodePtr root)
{
    const std::string path = QVStandardizePath(url);
    const bool scanning = isScanningPath(path);
    const bool checking = checkingFolderPaths_.count(path) != 0;
    const bool stale = staleFolderPaths_.count(path) != 0;
    const bool undated = root && !root->scanDate();
    // A user check is ignored while scanning, so the button stays enabled and titled Cancel.
    const bool userChecking = !scanning && userCheckingFolderPaths_.count(path) != 0;
    const QString name = folderDisplayName(path, root);

    auto *row = new QVOverviewRowView;
    row->setScanning(scanning);
    auto *star = new QVFavoriteButton;
    star->setURL(path);
    star->setFlat(true);
    // Filled star for a favourite, hollow star otherwise.
    star->setText(isFavoriteURL(path) ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    star->setAccessibleName(isFavoriteURL(path) ? QStringLiteral("Unstar folder") : QStringLiteral("Star folder"));
    {
        // A starred folder's star is filled and blue, an unstarred one grey.
        QPalette palette = star->palette();
        palette.setColor(QPalette::ButtonText, isFavoriteURL(path) ? QVSystemBlueColor() : QVSecondaryTextColor());
        star->setPalette(palette);
    }
    // The width equals starWidth, so margin, star and gap add up to iconInset, as on disk rows.
    star->setFixedSize(starWidth, 24);
    QPointer<QVFavoriteButton> weakStar(star);
    connect(star, &QPushButton::clicked, this, [this, weakStar] {
        if (weakStar)
            toggleFavoriteButton(weakStar);
    });
    auto *nameLabel = makeNameLabel();
    nameLabel->setFullText(name);
    const FolderStatus status = folderStatus(scanning, checking, stale, undated);
    auto *statusLabel = makeSecondLine(status.color);
    statusLabel->setFullText(status.text);
    auto *size = new QLabel;
    size->setTextFormat(Qt::PlainText);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size->setFixedWidth(150);
    QVSetTextColor(size, QVSecondaryTextColor());
    // Blank without a result, "empty" for a zero-byte folder, otherwise the formatted size.
    size->setText(root ? (root->size() == 0 ? QStringLiteral("empty") : QVFormatByteCount(root->size())) : QString());
    QVOverviewRowView::passClicksToRow(size);

    auto *button = new QVResultButton;
    button->setRootNode(root);
    button->setURL(path);
    const QString title = folderButtonTitle(scanning, userChecking, root != nullptr);
    button->setText(title);
    button->setAccessibleName(title);
    // Disabled only during a user check. Clicks on the row then beep instead of pressing.
    button->setEnabled(!userChecking);
    sizeMainButton(button);
    QVActionMenuButton *actions = actionMenuButtonForURL(path, root, button);
    button->setActionMenuButton(actions);
    row->setPrimaryButton(button);
    setRowAccessibleName(row, name, title);
    QPointer<QVResultButton> weakButton(button);
    connect(button, &QPushButton::clicked, this, [this, weakButton] {
        if (weakButton)
            folderPrimaryButton(weakButton);
    });

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(rowLeftMargin, 0, 20, 0);
    layout->setSpacing(0);
    layout->addWidget(star);
    layout->addSpacing(starGap);
    layout->addWidget(makeIcon(QVFolderPicture(), QStringLiteral("Folder")));
    // A scanning row puts a 16 px spinner after the icon, taking 9 + 16 + 8 = 33 px instead of 14.
    // The texts therefore sit 19 px further right while the folder is scanned.
    if (scanning) {
        auto *spinner = new QVSpinner;
        spinner->setFixedSize(16, 16);
        spinner->setAccessibleName(QStringLiteral("Scanning %1").arg(name));
        layout->addSpacing(9);
        layout->addWidget(spinner);
        spinner->startAnimation();
        layout->addSpacing(8);
    } else {
        layout->addSpacing(14);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(nameLabel);
    texts->addWidget(statusLabel);
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    layout->addSpacing(16);
    layout->addWidget(size);
    layout->addSpacing(18);
    layout->addWidget(button);
    layout->addSpacing(1);
    layout->addWidget(actions);
    return row;
}

// Decision order: cancel a running scan, scan when there is no result, offer the choice when stale
// or undated, ignore a repeat press during a check, otherwise check for changes before showing the
// result.
void QVOverviewViewController::folderPrimaryButton(QVResultButton *button)
{
    const std::string path = QVStandardizePath(button->URL());
    if (isScanningPath(path)) {
        cancelScanAtPath(path);
        return;
    }
    QVScanNodePtr root = button->rootNode();
    if (!root) {
        scanURL(path);
        return;
    }
    if (staleFolderPaths_.count(path) || !root->scanDate()) {
        presentChangedFolderChoiceForRoot(root, path);
        return;
    }
    if (userCheckingFolderPaths_.count(path))
        return;
    checkFolderForUser(path, std::move(root));
}

// The callback reports whether the folder changed and whether it could be examined. If it changed,
// or could not be examined, the choice is offered. Only a confirmed unchanged folder opens
// straight into its result. The busy mark is cleared and the row rebuilt before either path.
void QVOverviewViewController::checkFolderForUser(const std::string &path, QVScanNodePtr root)
{
    // The row is rebuilt with its button disabled and titled "Checking…", and
    // every rebuild keeps it so until the check answers.
    userCheckingFolderPaths_.insert(path);
    refreshFolderRow(path);
    QPointer<QVOverviewViewController> self(this);
    validateCachedFolderRoot(root, [self, path, root](bool changed, bool examined) {
        if (!self)
            return;
        self->userCheckingFolderPaths_.erase(path);
        self->refreshFolderRow(path);
        if (changed || !examined)
            self->presentChangedFolderChoiceForRoot(root, path);
        else if (self->showResultHandler_)
            self->showResultHandler_(root);
    });
}

// Nothing is shown when no alert can be made. The indexes follow the order of addButton: 0
// rescans, 1 shows the saved result, and Cancel (2) does nothing.
void QVOverviewViewController::presentChangedFolderChoiceForRoot(QVScanNodePtr root, const std::string &url)
{
    QWidget *host = nullptr;
    QVAlert *alert = makeOverviewAlert(&host);
    if (!alert)
        return;
    alert->setMessageText(QStringLiteral("This folder may have changed"));
    alert->setInformativeText(QStringLiteral("The saved visualization may no longer match the folder. You can rescan "
                                             "now or continue to the saved result."));
    alert->addButton(QStringLiteral("Rescan"));
    alert->addButton(QStringLiteral("View Saved Result"));
    alert->addButton(QStringLiteral("Cancel"));
    QPointer<QVOverviewViewController> self(this);
    alert->beginSheetModal(host, [self, root, url](int index) {
        if (!self)
            return;
        if (index == 0)
            self->scanURL(url);
        else if (index == 1 && self->showResultHandler_)
            self->showResultHandler_(root);
    });
}
