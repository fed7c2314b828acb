/*
 * Builds and shows the overview's alert sheets. Each public method fills an alert with its texts
 * and buttons and starts it as a sheet on the host. makeAlert is the shared first step: with no
 * host it beeps and returns null, and the method then stops without showing anything. freeHost
 * turns a window that already has a sheet attached into null, so an alert asked for on it beeps
 * instead of stacking. Where there is a choice, the completion receives the clicked button's
 * index, in the order the buttons were added.
 */
#include "overview/QVOverviewAlerts.h"

#include "platform/QVPath.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVSheet.h"

namespace {

// Used by both showUnableToAddHardDisk and showUnableToUnlock as the informative text when the
// error carries no description.
const QString noGrantText = QStringLiteral("the system did not grant access to this disk.");

// A new alert of `style`, or nothing after a beep when there is no host.
QVAlert *makeAlert(QWidget *host, QVAlert::Style style)
{
    // This check is why every alert method beeps rather than shows when host is null, for example
    // when freeHost was given a window already showing a sheet.
    if (!host) {
        QVBeep();
        return nullptr;
    }
    auto *alert = new QVAlert;
    alert->setAlertStyle(style);
    return alert;
}

void show(QWidget *host, QVAlert::Style style, const QString &message, const QString &informative)
{
    QVAlert *alert = makeAlert(host, style);
    if (!alert)
        return;
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->addButton(QStringLiteral("OK"));
    // With a null completion, clicking OK only dismisses the sheet.
    alert->beginSheetModal(host, nullptr);
}

} // namespace

QWidget *QVOverviewAlerts::freeHost(QWidget *window)
{
    // A window with an attached sheet yields null, so the next alert on it beeps once instead of
    // opening a second sheet.
    return window && !QVAttachedSheet(window) ? window : nullptr;
}

void QVOverviewAlerts::showWarning(QWidget *host, const QString &message, const QString &informative)
{
    show(host, QVAlert::Style::Warning, message, informative);
}

void QVOverviewAlerts::showAlreadyAdded(QWidget *host, const std::string &url, const QString &itemType)
{
    // When the last component comes back empty, the whole url is shown instead. Only an empty url
    // leaves the name empty, which then reads "This item".
    std::string name = QVLastPathComponent(url);
    if (name.empty())
        name = url;
    // For example, url "/Users/me/Photos" gives "“Photos” is already added".
    const QString shownName =
        name.empty() ? QStringLiteral("This item") : QStringLiteral("\u201C%1\u201D").arg(QVDisplayString(name));
    // An empty itemType reads as "Choose a different item."
    show(host, QVAlert::Style::Informational, QStringLiteral("%1 is already added").arg(shownName),
         QStringLiteral("Choose a different %1.").arg(itemType.isEmpty() ? QStringLiteral("item") : itemType));
}

void QVOverviewAlerts::askWhetherFolderChanged(QWidget *host, std::function<void(int choice)> completion)
{
    QVAlert *alert = makeAlert(host, QVAlert::Style::Informational);
    if (!alert)
        return;
    alert->setMessageText(QStringLiteral("This folder may have changed"));
    alert->setInformativeText(QStringLiteral("The saved visualization may no longer match the folder. You can rescan "
                                             "now or continue to the saved result."));
    alert->addButton(QStringLiteral("Rescan"));
    alert->addButton(QStringLiteral("View Saved Result"));
    alert->addButton(QStringLiteral("Cancel"));
    // The completion gets 0 for Rescan, 1 for View Saved Result and 2 for Cancel, following the
    // order of addButton.
    alert->beginSheetModal(host, std::move(completion));
}

void QVOverviewAlerts::showFullDiskAccessRequired(QWidget *host, std::function<void()> openSettings)
{
    QVAlert *alert = makeAlert(host, QVAlert::Style::Warning);
    if (!alert)
        return;
    alert->setMessageText(QStringLiteral("Full Disk Access is required"));
    alert->setInformativeText(QStringLiteral("Quorvane will not scan this disk while protected folders would be "
                                             "omitted or reported as zero. Grant Full Disk Access, relaunch Quorvane, "
                                             "and then scan again."));
    alert->addButton(QStringLiteral("Open Full Disk Access\u2026"));
    alert->addButton(QStringLiteral("Cancel"));
    // Only index 0, "Open Full Disk Access…", runs openSettings; Cancel at index 1 does nothing
    // further.
    alert->beginSheetModal(host, [openSettings = std::move(openSettings)](int index) {
        if (index == 0)
            openSettings();
    });
}

void QVOverviewAlerts::showUnableToShowInfo(QWidget *host, const QString &failure)
{
    // An empty failure falls back to a generic message naming File Manager.
    showWarning(host, QStringLiteral("Unable to Show Info"),
                failure.isEmpty() ? QStringLiteral("File Manager could not display information for this item.")
                                  : failure);
}

void QVOverviewAlerts::askToRemove(QWidget *host, const QString &name, std::function<void()> remove)
{
    QVAlert *alert = makeAlert(host, QVAlert::Style::Warning);
    if (!alert)
        return;
    // The name is inserted as given, without the quotes that showAlreadyAdded adds.
    alert->setMessageText(QStringLiteral("Are you sure you want to remove %1?").arg(name));
    alert->setInformativeText(QStringLiteral("Every saved scan of this item is deleted, including those in Scan "
                                             "History."));
    alert->addButton(QStringLiteral("Yes"));
    alert->addButton(QStringLiteral("Cancel"));
    // The removal runs only on Yes at index 0; Cancel leaves every saved scan in place.
    alert->beginSheetModal(host, [remove = std::move(remove)](int index) {
        if (index == 0)
            remove();
    });
}

void QVOverviewAlerts::showUnableToRemove(QWidget *host, const QString &name, const QVError &error)
{
    // A description from the error wins; an empty one gives the generic text.
    showWarning(host, QStringLiteral("Unable to Remove %1").arg(name),
                error.localizedDescription.isEmpty()
                    ? QStringLiteral("Quorvane could not remove all saved scans for this item.")
                    : error.localizedDescription);
}

void QVOverviewAlerts::showAllDisksAdded(QWidget *host)
{
    // Built here rather than through show because this alert has no informative text.
    QVAlert *alert = makeAlert(host, QVAlert::Style::Informational);
    if (!alert)
        return;
    alert->setMessageText(QStringLiteral("All available hard disks have already been added."));
    alert->addButton(QStringLiteral("OK"));
    alert->beginSheetModal(host, nullptr);
}

void QVOverviewAlerts::showUnableToAddHardDisk(QWidget *host, const QVError &error)
{
    // An empty localized description falls back to noGrantText.
    showWarning(host, QStringLiteral("Unable to Add Hard Disk"),
                error.localizedDescription.isEmpty() ? noGrantText : error.localizedDescription);
}

void QVOverviewAlerts::showUnableToUnlock(QWidget *host, const QVError &error)
{
    showWarning(host, QStringLiteral("Unable to Unlock Disk"),
                error.localizedDescription.isEmpty() ? noGrantText : error.localizedDescription);
}

void QVOverviewAlerts::showDifferentDisk(QWidget *host, const QString &diskName)
{
    // The disk name goes into the instruction unquoted.
    showWarning(host, QStringLiteral("That is a different disk"),
                QStringLiteral("Drag %1 from the file manager window onto the target.").arg(diskName));
}
