// QVOverviewViewController: the Scan History sheet.

#include "overview/QVOverviewViewController.h"

#include "platform/gui/QVBeep.h"
#include "platform/gui/QVSheet.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "reports/QVScanHistoryViewController.h"

#include <QDialog>
#include <QWidget>

#include <algorithm>
#include <set>

namespace {

// The fixed size of the Scan History sheet.
constexpr QSize scanHistorySize(780, 570);

} // namespace

// Does nothing when the view has no window, when the view is itself the window, or when the
// history is already open. When another sheet is attached it beeps instead. The argument is
// unused.
void QVOverviewViewController::showScanHistory(QObject *)
{
    QWidget *window = view_ ? view_->window() : nullptr;
    if (!window || window == view_ || scanHistoryWindow_)
        return;
    if (QVAttachedSheet(window)) {
        QVBeep();
        return;
    }
    auto *controller = new QVScanHistoryViewController(std::nullopt, std::nullopt, std::nullopt, std::nullopt, this);
    controller->setRetainedScansHandlers(retainedScansHandlers_);
    QDialog *sheet = QVNewSheetShowing(controller->view(), QStringLiteral("Scan History"), scanHistorySize);
    scanHistoryWindow_ = sheet;
    scanHistoryController_ = controller;
    QPointer<QDialog> weakSheet(sheet);
    // The history's close action ends the sheet as Accepted, which triggers the cleanup below.
    controller->setCloseHandler([weakSheet] {
        if (weakSheet)
            weakSheet->done(QDialog::Accepted);
    });
    // However the sheet ends, both pointers are cleared first, so a new history can open. The
    // sheet and its controller are then deleted later, not inside their own signal.
    connect(sheet, &QDialog::finished, this, [this, sheet, controller] {
        scanHistoryWindow_ = nullptr;
        scanHistoryController_ = nullptr;
        sheet->deleteLater();
        controller->deleteLater();
    });
    QVBeginSheet(sheet, window);
}

// Null when no history sheet is open.
QDialog *QVOverviewViewController::scanHistoryWindow() const
{
    return scanHistoryWindow_.data();
}

QVScanHistoryViewController *QVOverviewViewController::scanHistoryController() const
{
    return scanHistoryController_.data();
}

// Collects every known root (restored, cached and per-path results) that was read from one of the
// given store files. It forgets each such root and returns their standardized locations, each
// listed once, in the order first found.
std::vector<std::string> QVOverviewViewController::releaseScanRootsStoredIn(const std::vector<std::string> &files)
{
    std::set<std::string> released;
    for (const std::string &file : files)
        released.insert(QVStandardizePath(file));
    // A root with no store, or with a store outside the released files, is kept.
    auto readFromReleased = [&released](const QVScanNodePtr &root) {
        const std::shared_ptr<QVScanStore> store = root ? root->scanStore() : nullptr;
        return store && released.count(QVStandardizePath(store->url()));
    };
    // The roots are gathered into a local list before any of them is forgotten.
    QVScanNodeList roots = restoredScanRoots_;
    if (cachedRoot_)
        roots.push_back(cachedRoot_);
    for (const auto &[path, root] : folderResultsByPath_)
        roots.push_back(root);
    std::vector<std::string> locations;
    for (const QVScanNodePtr &root : roots) {
        if (!readFromReleased(root))
            continue;
        const std::string location = QVStandardizePath(root->url());
        if (std::find(locations.begin(), locations.end(), location) == locations.end())
            locations.push_back(location);
        forgetCachedScanRoot(root);
    }
    return locations;
}

// An empty list changes nothing. When the view is loaded, only the new roots are installed, while
// the stored list grows to hold old and new together.
void QVOverviewViewController::addRestoredScanRoots(const QVScanNodeList &roots)
{
    if (roots.empty())
        return;
    QVScanNodeList all = restoredScanRoots_;
    all.insert(all.end(), roots.begin(), roots.end());
    // Only the new results are installed (and checked against their
    // folders); the list then holds every restored result again.
    if (isViewLoaded())
        installSavedRoots(roots);
    restoredScanRoots_ = std::move(all);
}
