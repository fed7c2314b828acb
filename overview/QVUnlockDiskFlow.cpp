/*
 * Runs one unlock at a time. begin opens a sheet whose drop target passes a dropped path to
 * acceptDroppedURL; grantDroppedDisk enters there directly with no sheet. The path's mount point
 * is asked off the main thread, checked against the expected disk, then retained through the
 * grants object, and the outcome reaches the window through the hooks. button_ marks the unlock in
 * progress. Every asynchronous answer is dropped unless the flow still exists and button_ is still
 * the button it started with, so a cancelled or replaced unlock ignores late replies.
 */
#include "overview/QVUnlockDiskFlow.h"

#include "appearance/QVColors.h"
#include "overview/QVOverviewAlerts.h"
#include "overview/QVOverviewGrants.h"
#include "overview/QVURLButton.h"
#include "overview/QVVolumeUnlockDropView.h"
#include "platform/QVMountProbe.h"
#include "platform/QVPath.h"
#include "platform/QVVolumeInfo.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVFileManager.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVSheet.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *makePanelLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color)
{
    QLabel *label = QVMakeStyledLabel(text, pixelSize, weight, color);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

} // namespace

QVUnlockDiskFlow::QVUnlockDiskFlow(QVOverviewGrants &grants, Hooks hooks, QObject *parent)
    : QObject(parent), grants_(grants), hooks_(std::move(hooks))
{
}

void QVUnlockDiskFlow::begin(QVURLButton *button, const std::string &path)
{
    // A second begin while a sheet is open is ignored, which keeps the flow to one disk at a time.
    if (panel_ || !button)
        return;
    // Dragging in a disk that is already unlocked would change nothing; what is missing is full
    // disk access, so that explanation is shown instead.
    if (grants_.isVolumeUnlocked(path) && !grants_.hasFullDiskAccess()) {
        showFullDiskAccessRequired();
        return;
    }
    QWidget *host = hooks_.window();
    // A window that already carries a sheet cannot take another, so the request is refused with a
    // beep.
    if (!host || QVAttachedSheet(host)) {
        QVBeep();
        return;
    }
    button_ = button;
    path_ = path;
    // The file manager shows the disk so that it can be dragged from there.
    QVFileManager::revealItems({path});
    QDialog *panel = makePanel(path);
    panel_ = panel;
    QPointer<QVUnlockDiskFlow> self(this);
    // The panel is the context, so this handler lives exactly as long as the dialog. The panel_ ==
    // panel check keeps a dialog closed by cancel (which already cleared panel_) from clearing the
    // state of a newer flow, while the dialog is still deleted in every case.
    connect(panel, &QDialog::finished, panel, [self, panel] {
        if (self && self->panel_ == panel) {
            self->panel_ = nullptr;
            self->button_ = nullptr;
        }
        panel->deleteLater();
    });
    QVBeginSheet(panel, host);
}

QDialog *QVUnlockDiskFlow::makePanel(const std::string &path)
{
    // The dialog has no parent; it is freed by the deleteLater in begin's finished handler.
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
    QPointer<QVUnlockDiskFlow> self(this);
    // The drop view belongs to the panel and may outlive the flow, so it holds only a guarded
    // pointer to it.
    target->didDropVolume = [self](const std::string &url) {
        if (self)
            self->acceptDroppedURL(url);
    };
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAccessibleName(cancel->text());
    // Without auto-default, pressing Return while the cancel button has focus does not close the
    // sheet.
    cancel->setAutoDefault(false);
    // The flow is the context, so the connection goes away if the flow is destroyed before the
    // panel.
    connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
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
    return panel;
}

void QVUnlockDiskFlow::showFullDiskAccessRequired()
{
    QPointer<QVUnlockDiskFlow> self(this);
    // The callback holds a guarded pointer because the alert can outlive the flow.
    QVOverviewAlerts::showFullDiskAccessRequired(QVOverviewAlerts::freeHost(hooks_.window()), [self] {
        if (self && self->hooks_.openFullDiskAccessSettings)
            self->hooks_.openFullDiskAccessSettings();
    });
}

void QVUnlockDiskFlow::cancel()
{
    // The panel is copied before panel_ is cleared. When done() then emits finished, begin's
    // handler sees panel_ != panel and only deletes the dialog.
    QPointer<QDialog> panel = panel_;
    panel_ = nullptr;
    button_ = nullptr;
    if (panel)
        panel->done(QDialog::Rejected);
}

QWidget *QVUnlockDiskFlow::alertHost() const
{
    // Alerts are shown on the sheet while it is open, so they appear above it; otherwise on the
    // window.
    return panel_ ? static_cast<QWidget *>(panel_.data()) : hooks_.window();
}

void QVUnlockDiskFlow::grantDroppedDisk(QVURLButton *button, const std::string &path)
{
    // No sheet is opened here. Because panel_ stays null, a failure releases the button (see
    // releaseButton).
    button_ = button;
    path_ = path;
    acceptDroppedURL(path);
}

void QVUnlockDiskFlow::acceptDroppedURL(const std::string &url)
{
    QPointer<QVURLButton> button = button_;
    // A null button means no unlock is in progress, or its row is gone, so the drop is ignored.
    if (!button)
        return;
    // The expected path is captured now so the answer is judged against the disk that was being
    // unlocked when the drop arrived.
    const std::string expected = path_;
    // Its disk is asked off the main thread.
    const std::string item = QVStandardizePath(url);
    QPointer<QVUnlockDiskFlow> self(this);
    QVMountProbe::ask<std::string>({item}, QVVolumeInfo::mountPointOf, probeTimeout_,
                                   [self, button, expected, item](std::vector<std::optional<std::string>> mountPoint) {
                                       // A cancel, or a different unlock begun in the meantime,
                                       // changes button_, and the stale answer is then dropped.
                                       if (!self || !button || self->button_ != button)
                                           return;
                                       // One item was asked, so there is one answer. A probe with
                                       // no answer gives nullopt, and the dropped item then stands
                                       // for itself. Example: dropping /media/usb/photos with the
                                       // answer /media/usb compares /media/usb with the expected
                                       // path.
                                       const std::string dropped = mountPoint.front().value_or(std::string());
                                       self->grantDroppedVolume(button, expected, dropped.empty() ? item : dropped);
                                   });
}

void QVUnlockDiskFlow::releaseButton(QVURLButton *button)
{
    // With the sheet open, a failure leaves the button held so the user can drop again; only a
    // sheetless grant gives it up.
    if (button_ == button && !panel_)
        button_ = nullptr;
}

void QVUnlockDiskFlow::grantDroppedVolume(QPointer<QVURLButton> button, const std::string &expected,
                                          const std::string &dropped)
{
    if (dropped != expected) {
        QVBeep();
        const std::string name = QVLastPathComponent(expected);
        // The alert names the expected disk by its last path component, falling back to "the
        // selected disk" when that component is empty or "/".
        QVOverviewAlerts::showDifferentDisk(alertHost(), name.empty() || name == "/"
                                                             ? QStringLiteral("the selected disk")
                                                             : QVDisplayString(name));
        releaseButton(button);
        return;
    }
    QPointer<QVUnlockDiskFlow> self(this);
    // The check in this callback is the same as in acceptDroppedURL: an answer arriving after a
    // cancel or a new unlock is ignored.
    grants_.retainVolumeAccess(dropped, expected, [self, button, expected](bool retained, const QVError &error) {
        // Cancelled while the disk was asked: the sheet is gone, nothing more to do.
        if (self && button && self->button_ == button)
            self->finishGranting(button, expected, retained, error);
    });
}

void QVUnlockDiskFlow::finishGranting(QPointer<QVURLButton> button, const std::string &expected, bool retained,
                                      const QVError &error)
{
    if (!retained) {
        // On refusal the sheet stays open for another drop, and the grants object's error is shown
        // on it.
        QVOverviewAlerts::showUnableToUnlock(alertHost(), error);
        releaseButton(button);
        return;
    }
    // On success the sheet is closed and button_ is cleared first, so the unlocked hook runs with
    // the flow idle.
    cancel();
    // The hook runs only if the row's button still exists, matching the hook's contract that the
    // row is still there.
    if (button)
        hooks_.unlocked(expected);
}
