/*
 * Builds the Guided Cleanup page and drives its review sheet. The group model holds the groups;
 * its toggle handler and the table's space key both end in updateSelectionSummary, which refreshes
 * the summary line and enables the review button only when a ticked group has files. review
 * collects the ticked groups' files into a file list shown as a sheet and routes that sheet's
 * moves through moveHandler_. Files the queue accepts are removed from the model. The sheet and
 * its controller are tracked by QPointer and cleared when the sheet ends, so only one review opens
 * at a time.
 */
#include "reports/QVGuidedCleanupViewController.h"

#include "appearance/QVCardView.h"
#include "appearance/QVColors.h"
#include "cleanup/QVFeatureFilesViewController.h"
#include "platform/gui/QVSheet.h"
#include "platform/gui/QVSheetWindow.h"
#include "platform/gui/QVLabelStyle.h"
#include "reports/QVCheckBoxCellDelegate.h"
#include "reports/QVCleanupGroupTableModel.h"
#include "reports/QVReportPageParts.h"
#include "reports/QVReportTableView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int rowHeight = 31;
constexpr QSize reviewSheetSize(760, 540);

} // namespace

QVGuidedCleanupViewController::QVGuidedCleanupViewController(QVScanNodePtr rootNode,
                                                             std::vector<QVCleanupGroup> groups, QObject *parent)
    : QVSheetController(parent),
      rootNode_(std::move(rootNode)),
      model_(new QVCleanupGroupTableModel(std::move(groups), this))
{
    // The model may report a toggle before the view exists. updateSelectionSummary then returns
    // early because selectionSummary_ is still null.
    model_->setToggledHandler([this] { updateSelectionSummary(); });
}

QVGuidedCleanupViewController::~QVGuidedCleanupViewController()
{
    // QPointer reads null once the sheet is gone, so this deletes only a sheet that is still open.
    delete reviewSheet_.data();
}

const std::vector<QVCleanupGroup> &QVGuidedCleanupViewController::groups() const
{
    return model_->groups();
}

QWidget *QVGuidedCleanupViewController::loadView()
{
    QWidget *view = QVMakeReportPage();
    view->setObjectName(QStringLiteral("guidedCleanup"));
    view->resize(800, 590);
    QLabel *title = QVMakeReportTitle(QStringLiteral("Guided Cleanup"));
    QLabel *subtitle = QVMakeReportSubtitle(QStringLiteral("Build a cleanup plan, inspect every file, then add only "
                                                           "the items you approve to the Delete Queue."));
    subtitle->setWordWrap(true);
    auto *section = QVMakeStyledLabel(QStringLiteral("Suggested cleanup groups"), 14, QFont::DemiBold,
                                      QVPrimaryTextColor());

    QVBoxLayout *layout = QVMakeReportPageLayout(view, QMargins(20, 21, 20, 19), title, subtitle, 4);
    layout->addSpacing(15);
    layout->addWidget(makeNotice());
    layout->addSpacing(16);
    layout->addWidget(section);
    layout->addSpacing(8);
    layout->addWidget(makeTable(), 1);
    layout->addSpacing(14);
    layout->addWidget(makeFooter());
    // makeFooter must run first: it creates selectionSummary_ and reviewButton_, which
    // updateSelectionSummary uses. This call sets the button for the groups as given.
    updateSelectionSummary();
    return view;
}

QWidget *QVGuidedCleanupViewController::makeNotice()
{
    auto *card = new QVCardView;
    card->setMinimumHeight(68);
    auto *heading = QVMakeStyledLabel(QStringLiteral("Nothing is selected automatically"), 12, QFont::DemiBold,
                                      QVPrimaryTextColor());
    auto *text = QVMakeStyledLabel(QStringLiteral("\u201cGenerally safe\u201d means reproducible or temporary data, "
                                                  "not that it is unnecessary. Review files before moving them to "
                                                  "Trash."),
                                   12, QFont::Normal, QVSecondaryTextColor());
    text->setWordWrap(true);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 11, 14, 10);
    column->setSpacing(5);
    column->addWidget(heading);
    column->addWidget(text);
    return card;
}

QWidget *QVGuidedCleanupViewController::makeTable()
{
    tableView_ = new QVReportTableView(rowHeight);
    tableView_->setObjectName(QStringLiteral("cleanupGroups"));
    tableView_->setAccessibleName(QStringLiteral("Suggested cleanup groups"));
    tableView_->setModel(model_);
    tableView_->setFont(QVPixelFont(13));
    // The safety column takes its longer label whole in this font.
    const QFontMetrics metrics(tableView_->font());
    // The Safety column is at least 150 pixels wide, widened when either label plus 24 pixels of
    // padding needs more.
    const int riskWidth = std::max({150, metrics.horizontalAdvance(QStringLiteral("Review recommended")) + 24,
                                    metrics.horizontalAdvance(QStringLiteral("Generally safe")) + 24});
    tableView_->setColumnDescriptions({{QStringLiteral("select"), QString(), 36},
                                       {QStringLiteral("category"), QStringLiteral("Category"), 330, true},
                                       {QStringLiteral("risk"), QStringLiteral("Safety"), double(riskWidth)},
                                       {QStringLiteral("items"), QStringLiteral("Items"), 70, false, true},
                                       {QStringLiteral("size"), QStringLiteral("Size"), 110, false, true}});
    tableView_->setItemDelegateForColumn(QVCleanupGroupTableModel::SelectColumn,
                                         new QVCheckBoxCellDelegate(tableView_));
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Rows are never selected, but the current index still moves, and the space handler relies on
    // it.
    tableView_->setSelectionMode(QAbstractItemView::NoSelection);
    // The space key ticks the group of the current row.
    tableView_->setSpaceHandler([this] {
        const int row = tableView_->currentIndex().row();
        // The row is −1 without a current index, and such rows are ignored.
        if (row >= 0 && size_t(row) < groups().size())
            toggleGroup(row, !groups()[size_t(row)].selected);
    });
    return tableView_;
}

QWidget *QVGuidedCleanupViewController::makeFooter()
{
    auto *footer = new QWidget;
    selectionSummary_ = QVMakeStyledLabel(QString(), 13, QFont::Normal, QVSecondaryTextColor());
    selectionSummary_->setAccessibleDescription(QStringLiteral("Selected groups"));
    closeButton_ = QVMakeReportCloseButton(this);
    reviewButton_ = new QPushButton(QStringLiteral("Review Selected Files"));
    reviewButton_->setAccessibleName(reviewButton_->text());
    reviewButton_->setDefault(true);
    connect(reviewButton_, &QPushButton::clicked, this, [this] { review(reviewButton_); });
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(selectionSummary_, 1);
    row->addSpacing(2);
    row->addWidget(closeButton_);
    row->addWidget(reviewButton_);
    return footer;
}

void QVGuidedCleanupViewController::toggleGroup(int row, bool selected)
{
    model_->setGroupSelected(row, selected);
}

void QVGuidedCleanupViewController::updateSelectionSummary()
{
    if (!selectionSummary_)
        return;
    selectionSummary_->setText(QVCleanupSelectionSummary(groups()));
    bool anyFile = false;
    for (const QVCleanupGroup &group : groups())
        anyFile = anyFile || (group.selected && !group.files.empty());
    reviewButton_->setEnabled(anyFile);
}

void QVGuidedCleanupViewController::review(QObject *)
{
    QVScanNodeList files;
    // Files are gathered group by group in the model's order.
    for (const QVCleanupGroup &group : groups()) {
        if (group.selected)
            files.insert(files.end(), group.files.begin(), group.files.end());
    }
    QWidget *window = isViewLoaded() ? view()->window() : nullptr;
    // Nothing opens without files, while a review sheet is already open, or before the view has a
    // window.
    if (files.empty() || reviewSheet_ || !window)
        return;
    std::unique_ptr<QVFeatureFilesViewController> finder =
        QVFeatureFilesViewController::withFiles(std::move(files), QStringLiteral("Cleanup Review"), rootNode_);
    finder->setHeadingOverride(QStringLiteral("Review Cleanup Plan"));
    finder->setDetailOverride(QStringLiteral("Inspect the selected files. Space is not reclaimed until approved "
                                             "items are moved to Trash and the Trash is emptied."));
    finder->setShowsLocationColumn(true);
    // The page may be destroyed before the queue answers, so the callbacks hold a QPointer and
    // check it.
    QPointer<QVGuidedCleanupViewController> self(this);
    // What the queue takes leaves the plan: its line counts what is still
    // there to review.
    finder->setMoveHandler([self](const QVScanNodeList &nodes, QVMoveAccepted done) {
        // Without a page or a handler, `done` still gets an answer: an empty list, meaning nothing
        // was accepted.
        if (!self || !self->moveHandler_) {
            if (done)
                done({});
            return;
        }
        self->moveHandler_(nodes, [self, done = std::move(done)](const QVScanNodeList &accepted) {
            if (self) {
                // Only the accepted files leave the groups, and the summary and button are
                // recounted. `done` is then passed the same list.
                self->model_->removeFiles(accepted);
                self->updateSelectionSummary();
            }
            if (done)
                done(accepted);
        });
    });

    // The unique_ptr lets go of the controller before the sheet begins. reviewController_ is a
    // QPointer, so it reads null once that controller is destroyed.
    QVFeatureFilesViewController *shown = finder.release();
    reviewController_ = shown;
    reviewSheet_ = QVBeginControllerSheet(shown, this, window, QStringLiteral("Review Cleanup Plan"), reviewSheetSize,
                                          [this] {
                                              reviewController_ = nullptr;
                                              reviewSheet_ = nullptr;
                                          });
}
