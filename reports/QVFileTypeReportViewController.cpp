/*
 * Builds and drives the File-Type Breakdown page: a chart column (the chart with a spinner over it
 * and a two-label panel below) beside a table with one row per category, both fed from one
 * QVFileTypeBreakdown. The first appearance starts gathering on a background queue, and the result
 * comes back on the main queue only while the controller still exists. The table's selection
 * leads: chart clicks and row clicks select a table row, and the selection change then sets the
 * chart's selected wedge and the panel, while hovering only rewrites the panel. Each category can
 * open a file-list sheet, and files handed on from it leave the breakdown and the page is redrawn.
 */
#include "reports/QVFileTypeReportViewController.h"

#include "appearance/QVCardView.h"
#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "appearance/QVLocalizedCount.h"
#include "appearance/QVSpinner.h"
#include "cleanup/QVFeatureFilesViewController.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVSheet.h"
#include "platform/gui/QVSheetWindow.h"
#include "reports/QVFileTypeTableModel.h"
#include "reports/QVPieChartView.h"
#include "reports/QVReportPageParts.h"
#include "reports/QVReportTableView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int pageWidth = 800;
constexpr int pageHeight = 590;
constexpr int chartSide = 330;
constexpr int panelHeight = 62;
constexpr int rowHeight = 32;
constexpr int spinnerSize = 20;
constexpr QSize fileListSize(720, 520);

QString scopeName(const QVScanNode &scope)
{
    const std::string name = scope.name();
    return name.empty() ? QStringLiteral("this location") : QVDisplayString(name);
}

} // namespace

QVFileTypeReportViewController::QVFileTypeReportViewController(QVScanNodePtr scope, QObject *parent)
    : QVSheetController(parent), scope_(std::move(scope))
{
}

QVFileTypeReportViewController::~QVFileTypeReportViewController()
{
    // Raised so that the worker started in startGathering, which tests its flag once gathering
    // returns, posts no result for a controller that is gone.
    cancelled_.cancel();
}

QWidget *QVFileTypeReportViewController::makeChartColumn()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    pie_ = new QVPieChartView;
    pie_->setFixedSize(chartSide, chartSide);
    // As a child of the chart it draws over the chart's centre: with chartSide 330 and spinnerSize
    // 20, its top-left corner is at (155, 155).
    progress_ = new QVSpinner(pie_);
    progress_->setAccessibleName(QStringLiteral("Preparing breakdown"));
    progress_->setGeometry((chartSide - spinnerSize) / 2, (chartSide - spinnerSize) / 2, spinnerSize, spinnerSize);
    progress_->startAnimation();
    layout->addWidget(pie_);

    auto *panel = new QVCardView(nullptr, 7);
    panel->setFixedSize(chartSide, panelHeight);
    hoverTitle_ = QVMakeStyledLabel(QStringLiteral("Preparing breakdown\u2026"), 13, QFont::DemiBold,
                                    QVPrimaryTextColor());
    hoverDetail_ = QVMakeStyledLabel(QStringLiteral("The chart will show file counts and storage size."), 12,
                                     QFont::Normal, QVSecondaryTextColor());
    hoverDetail_->setWordWrap(true);
    // Ignored horizontally, so the wrapped text takes the panel's fixed width instead of widening
    // the panel to fit a long line.
    hoverDetail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(14, 11, 12, 4);
    panelLayout->setSpacing(4);
    panelLayout->addWidget(hoverTitle_);
    panelLayout->addWidget(hoverDetail_, 1, Qt::AlignTop);
    layout->addWidget(panel);
    return column;
}

QWidget *QVFileTypeReportViewController::loadView()
{
    QWidget *page = QVMakeReportPage();
    page->setObjectName(QStringLiteral("fileTypeReport"));
    page->setAccessibleName(QStringLiteral("File-Type Breakdown"));
    page->resize(pageWidth, pageHeight);

    QWidget *chartColumn = makeChartColumn();
    model_ = new QVFileTypeTableModel(this);
    table_ = new QVReportTableView(rowHeight);
    table_->setAccessibleName(QStringLiteral("File types"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setColumnDescriptions(QVFileTypeTableModel::columnDescriptions());

    // The chart and table keep these handlers, so each one holds a guarded pointer and does
    // nothing once the controller is destroyed.
    QPointer<QVFileTypeReportViewController> self(this);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelectionDidChange(); });
    table_->setRowClickHandler([self](int64_t row) {
        // Rows outside the current segments are ignored; a valid click selects the category and
        // then opens its file list.
        if (!self || row < 0 || row >= int64_t(self->segments().size()))
            return;
        self->selectSegment(row);
        self->viewFiles();
    });
    // Hovering rewrites only the panel and leaves the selection as it is; an index outside the
    // segments shows the totals.
    pie_->setHoverHandler([self](int64_t index) {
        if (self)
            self->showSegment(index);
    });
    pie_->setClickHandler([self](int64_t index) {
        if (self)
            self->selectSegment(index);
    });
    closeButton_ = QVMakeReportCloseButton(this);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(0);
    layout->addWidget(QVMakeReportTitle(QStringLiteral("File-Type Breakdown")));
    layout->addSpacing(6);
    layout->addWidget(QVMakeReportSubtitle(
        QStringLiteral("Storage represented in %1 and its subfolders.").arg(scopeName(*scope_))));
    layout->addSpacing(18);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(4, 0, 0, 0);
    body->setSpacing(22);
    body->addWidget(chartColumn, 0, Qt::AlignTop);
    body->addWidget(table_, 1);
    layout->addLayout(body);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(closeButton_);
    layout->addLayout(buttons);
    return page;
}

void QVFileTypeReportViewController::viewDidAppear()
{
    // The chart names the segment under the pointer.
    view()->window()->setMouseTracking(true);
    if (!gatheringStarted_)
        startGathering();
}

void QVFileTypeReportViewController::startGathering()
{
    gatheringStarted_ = true;
    QPointer<QVFileTypeReportViewController> self(this);
    // The worker gets its own copies of the scope pointer and the flag and touches no member of
    // the controller.
    const QVScanNodePtr scope = scope_;
    const QVCancellationFlag cancelled = cancelled_;
    QVDispatchUserInitiated([self, scope, cancelled] {
        QVFileTypeBreakdown breakdown = QVFileTypeBreakdown::gatherUnderNode(scope, &cancelled);
        // If the flag is raised after gathering, the result is dropped. Otherwise it is moved to
        // the main queue, where the guarded pointer is checked again, since the controller can go
        // while the post is pending.
        if (cancelled.isCancelled())
            return;
        QVDispatchMain([self, breakdown = std::move(breakdown)]() mutable {
            if (self)
                self->showBreakdown(std::move(breakdown));
        });
    });
}

void QVFileTypeReportViewController::showBreakdown(QVFileTypeBreakdown breakdown)
{
    breakdown_ = std::move(breakdown);
    gathered_ = true;
    // Segments are shown even when there is an error, since a failed database read keeps what was
    // gathered; the error text then replaces the panel's.
    showSegments();
    progress_->stopAnimation();
    progress_->hide();
    if (const std::optional<QVError> &error = breakdown_.error()) {
        hoverTitle_->setText(QStringLiteral("Unable to read the saved scan"));
        hoverDetail_->setText(error->localizedDescription.isEmpty() ? QStringLiteral("Unknown database error")
                                                                    : error->localizedDescription);
        return;
    }
    showSegment(-1);
}

void QVFileTypeReportViewController::showSegments()
{
    std::vector<QVPieChartSegment> wedges;
    for (const QVFileTypeSegment &segment : segments())
        wedges.push_back({segment.name, segment.bytes, segment.color});
    pie_->setSegments(std::move(wedges));
    // A reset of the table drops its selection: keep the chart's.
    reloadingTable_ = true;
    model_->setSegments(segments());
    if (pie_->selectedIndex() >= 0)
        table_->selectRow(int(pie_->selectedIndex()));
    reloadingTable_ = false;
}

void QVFileTypeReportViewController::showSegment(int64_t index)
{
    const std::vector<QVFileTypeSegment> &shown = segments();
    // Before gathering ends, or after an error, the panel keeps the spinner text or the error;
    // only a finished, error-free empty result says there are no files.
    if (shown.empty()) {
        if (gathered_ && !breakdown_.error()) {
            hoverTitle_->setText(QStringLiteral("No files"));
            hoverDetail_->setText(QStringLiteral("This folder and its subfolders hold no files."));
        }
        return;
    }
    if (index >= 0 && index < int64_t(shown.size())) {
        const QVFileTypeSegment &segment = shown[size_t(index)];
        hoverTitle_->setText(segment.name);
        hoverDetail_->setText(
            QStringLiteral("%1 \u2022 %2 %3")
                .arg(QVFormatByteCount(segment.bytes), QVLocalizedCount(segment.count),
                     QVNounForCount(segment.count, "file", "files")));
        return;
    }
    hoverTitle_->setText(QStringLiteral("All file types"));
    hoverDetail_->setText(QStringLiteral("%1 \u2022 %2 %3. Select a type for details.")
                              .arg(QVFormatByteCount(breakdown_.totalBytes()), QVLocalizedCount(breakdown_.totalCount()),
                                   QVNounForCount(breakdown_.totalCount(), "file", "files")));
}

void QVFileTypeReportViewController::selectSegment(int64_t index)
{
    // The table's selection change updates the chart and the panel.
    table_->selectRow(int(index));
    tableSelectionDidChange();
}

void QVFileTypeReportViewController::tableSelectionDidChange()
{
    if (reloadingTable_)
        return;
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    const int64_t row = rows.isEmpty() ? -1 : rows.first().row();
    pie_->setSelectedIndex(row);
    pie_->update();
    showSegment(row);
}

void QVFileTypeReportViewController::removeFilesFromBreakdown(const QVScanNodeList &nodes)
{
    // removeFiles returns false when none of the nodes was listed in a category, and the page is
    // then left as it is.
    if (!breakdown_.removeFiles(nodes))
        return;
    showSegments();
    // When the chart is left with no selection after the reload, the table's row is cleared so the
    // two agree; the panel then shows the chart's segment or the totals.
    if (pie_->selectedIndex() < 0)
        table_->clearSelection();
    showSegment(pie_->selectedIndex());
}

void QVFileTypeReportViewController::moveFiles(const QVScanNodeList &nodes, QVMoveAccepted done)
{
    if (!moveHandler_) {
        // Without a handler nothing is accepted: done gets an empty list and the breakdown stays
        // unchanged.
        if (done)
            done({});
        return;
    }
    // A copy: handing files on refreshes the browser, which may replace it.
    const QVMoveHandler handler = moveHandler_;
    QPointer<QVFileTypeReportViewController> self(this);
    // Only the files the handler reports as accepted leave the breakdown, and only while the
    // report exists; done is answered either way.
    handler(nodes, [self, done = std::move(done)](const QVScanNodeList &accepted) {
        if (self)
            self->removeFilesFromBreakdown(accepted);
        if (done)
            done(accepted);
    });
}

void QVFileTypeReportViewController::viewFiles(QObject *)
{
    const QModelIndexList rows = table_ ? table_->selectionModel()->selectedRows() : QModelIndexList();
    // Does nothing without a selection, for a row past the current segments, or while a file-list
    // sheet is already up.
    if (rows.isEmpty() || size_t(rows.first().row()) >= segments().size() || fileListSheet_)
        return;
    const QVFileTypeSegment &segment = segments()[size_t(rows.first().row())];
    QWidget *window = view()->window();
    // A category can keep a count with an empty list once every listed file has been handed on; it
    // beeps instead of opening a sheet, as a page with no window does.
    if (segment.files.empty() || !window) {
        QVBeep();
        return;
    }
    QVFeatureFilesViewController *list =
        QVFeatureFilesViewController::withFiles(segment.files, segment.name, scope_).release();
    // A list of every file of the category (a tree in memory) is shown
    // whole; one of a scan database's largest files shows it is the top.
    list->setLimitsFileTypeCategoryResults(segment.files.size() < segment.count);
    QPointer<QVFileTypeReportViewController> self(this);
    // Files moved from the list go through this controller, so the accepted ones also leave the
    // breakdown; once the report is gone, done is answered with none.
    list->setMoveHandler([self](const QVScanNodeList &nodes, QVMoveAccepted done) {
        if (self)
            self->moveFiles(nodes, std::move(done));
        else if (done)
            done({});
    });
    fileListController_ = list;
    // The sheet's end callback clears both pointers, which lets viewFiles open another list and
    // lets close end the report again.
    fileListSheet_ = QVBeginControllerSheet(list, this, window, QStringLiteral("%1 Files").arg(segment.name),
                                            fileListSize, [self] {
                                                if (!self)
                                                    return;
                                                self->fileListController_ = nullptr;
                                                self->fileListSheet_ = nullptr;
                                            });
}

QVSheetWindow *QVFileTypeReportViewController::fileListSheet() const
{
    return fileListSheet_.data();
}

QVFeatureFilesViewController *QVFileTypeReportViewController::fileListController() const
{
    return fileListController_.data();
}

void QVFileTypeReportViewController::close(QObject *sender)
{
    // A sheet pointer that is null or detached gives no parent, so Close falls through to ending
    // the report.
    if (QVSheetParent(fileListSheet_)) {
        fileListSheet_->endSheet();
        return;
    }
    QVSheetController::close(sender);
}
