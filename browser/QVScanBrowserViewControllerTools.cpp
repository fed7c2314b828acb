// QVScanBrowserViewController: the Tools menu, the sheet slot its tools and
// reports share, and the hand-over of chosen files to the Delete Queue.
// The menu and the presenters are classes of their own (reports/); these
// are the browser's forwarders to them.

#include "browser/QVScanBrowserViewController.h"

#include "cleanup/QVFeatureFilesViewController.h"
#include "reports/QVToolsMenu.h"

#include <QMenu>
#include <QPushButton>
#include <QWidget>

// Both Tools buttons open the same menu, placed next to whichever button was clicked.
void QVScanBrowserViewController::connectToolsButtons()
{
    for (QPushButton *button : {specialFeaturesButton_, specialFeaturesMenuButton_})
        connect(button, &QPushButton::clicked, this, [this, button] { showSpecialFeaturesMenu(button); });
}

void QVScanBrowserViewController::showSpecialFeaturesMenu(QObject *sender)
{
    if (!view_)
        return;
    // Tells the menu whether the scan has issues to report.
    const bool scanHasIssues = scanRoot_ && !scanRoot_->scanIssues().empty();
    QMenu *menu = QVToolsMenu::makeMenu(this, scanHasIssues, view_);
    // qobject_cast yields null if the sender is not a widget; popUp then receives no anchor
    // widget.
    QVToolsMenu::popUp(menu, qobject_cast<QWidget *>(sender), view_);
}

void QVScanBrowserViewController::findBigFiles(QObject *)
{
    presentSpecialFeaturesMode(QVFeatureFilesMode::BigFiles);
}

void QVScanBrowserViewController::searchFiles(QObject *)
{
    presentSpecialFeaturesMode(QVFeatureFilesMode::Search);
}

void QVScanBrowserViewController::findDuplicates(QObject *)
{
    presentSpecialFeaturesMode(QVFeatureFilesMode::Duplicates);
}

void QVScanBrowserViewController::showCleanupRecommendations(QObject *)
{
    presentSpecialFeaturesMode(QVFeatureFilesMode::Recommendations);
}

// Returns false, and builds no finder, while the presenter cannot show another sheet. The finder
// is given the current node, the mode and the paths already queued.
bool QVScanBrowserViewController::presentSpecialFeaturesMode(QVFeatureFilesMode mode)
{
    if (!sheetPresenter().canPresent())
        return false;
    auto finder = std::make_unique<QVFeatureFilesViewController>(currentNode(), mode, collectedPaths());
    finder->setMoveHandler(moveHandler());
    return sheetPresenter().presentController(std::move(finder), QVSheetPresenter::Slot::SpecialFeatures,
                                              QVFeatureFilesTexts::sheetTitle(mode), QSize(720, 520));
}

// Null while the view is missing or hidden; every sheet and report uses this as its host.
QWidget *QVScanBrowserViewController::sheetHostWindow() const
{
    return view_ && view_->isVisible() ? view_->window() : nullptr;
}

QVSheetPresenter &QVScanBrowserViewController::sheetPresenter()
{
    // Made on first use. The presenter asks for the host window through the lambda each time, so
    // it always sees the current visibility.
    if (!sheetPresenter_)
        sheetPresenter_ = new QVSheetPresenter([this] { return sheetHostWindow(); }, this);
    return *sheetPresenter_;
}

QVSheetWindow *QVScanBrowserViewController::specialFeaturesSheet() const
{
    return sheetPresenter_ ? sheetPresenter_->specialFeaturesSheet() : nullptr;
}

QVFeatureFilesViewController *QVScanBrowserViewController::specialFeaturesController() const
{
    // Null if there is no presenter yet or if the special-features controller is not a
    // QVFeatureFilesViewController.
    return sheetPresenter_ ? qobject_cast<QVFeatureFilesViewController *>(sheetPresenter_->specialFeaturesController())
                           : nullptr;
}

QVSheetController *QVScanBrowserViewController::visualReportController() const
{
    return sheetPresenter_ ? sheetPresenter_->visualReportController() : nullptr;
}

bool QVScanBrowserViewController::presentVisualReportController(std::unique_ptr<QVSheetController> controller,
                                                                 const QString &title, QSize size)
{
    return sheetPresenter().presentController(std::move(controller), QVSheetPresenter::Slot::VisualReport, title,
                                              size);
}

// Returns the callback that tools and reports use to hand chosen nodes to the Delete Queue. Null
// nodes are dropped, and the rest are queued together in one collectURLs call. The completion
// receives only the nodes that were accepted.
QVMoveHandler QVScanBrowserViewController::moveHandler()
{
    QPointer<QVScanBrowserViewController> self(this);
    return [self](const QVScanNodeList &nodes, QVMoveAccepted done) {
        // Once the browser is gone, done still runs, with an empty list.
        if (!self) {
            if (done)
                done({});
            return;
        }
        // One batch: the list and the bar change once, however many files.
        std::vector<std::string> paths;
        QVScanNodeList handed;
        for (const QVScanNodePtr &node : nodes) {
            if (node) {
                paths.push_back(node->url());
                handed.push_back(node);
            }
        }
        self->collectURLs(paths, [self, handed, done = std::move(done)](const std::vector<bool> &answers) {
            QVScanNodeList accepted;
            // answers lines up with handed, not with nodes. For example, nodes [a, null, b] give
            // handed [a, b]; answers [true, false] then accept only a.
            for (size_t i = 0; i < handed.size(); ++i) {
                if (answers[i])
                    accepted.push_back(handed[i]);
            }
            // The list is redrawn once, after the whole batch has been answered.
            if (self)
                self->refreshAnimated(false);
            if (done)
                done(accepted);
        });
    };
}
