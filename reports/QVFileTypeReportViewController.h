#pragma once
// The File-Type Breakdown: how the files below a folder (the scope) divide
// into the file-type categories, as a donut chart with an information
// panel under it and a table of the categories beside it.
//
// The breakdown is gathered on the user-initiated pool the first time the
// view appears; the chart, the table and the panel follow the hovered and
// the selected category. Files the user hands on from a category leave
// the breakdown at once.
//
// Main thread only.

#include "cleanup/QVMoveHandler.h"
#include "engine/QVScanNode.h"
#include "platform/QVCancellationFlag.h"
#include "platform/gui/QVSheetController.h"
#include "reports/QVFileTypeBreakdown.h"

#include <QPointer>

class QLabel;
class QVFeatureFilesViewController;
class QVSheetWindow;
class QPushButton;
class QWidget;
class QVFileTypeTableModel;
class QVPieChartView;
class QVReportTableView;
class QVSpinner;

class QVFileTypeReportViewController : public QVSheetController {
    Q_OBJECT
public:
    explicit QVFileTypeReportViewController(QVScanNodePtr scope, QObject *parent = nullptr);
    ~QVFileTypeReportViewController() override;

    const QVScanNodePtr &scope() const { return scope_; }
    // The categories shown, in order; empty until gathered.
    const std::vector<QVFileTypeSegment> &segments() const { return breakdown_.segments(); }
    bool hasGathered() const { return gathered_; }

    // Receives the files the user hands on from a category and answers
    // those the Delete Queue accepted; they leave the breakdown.
    const QVMoveHandler &moveHandler() const { return moveHandler_; }
    void setMoveHandler(QVMoveHandler handler) { moveHandler_ = std::move(handler); }

    // Fills the information panel for the segment at `index`, or with the
    // totals of all segments for an index outside them.
    void showSegment(int64_t index);
    // Takes `nodes` (files handed on from a category) out of the breakdown.
    void removeFilesFromBreakdown(const QVScanNodeList &nodes);
    // Opens the selected category's files in a file-list sheet on the
    // report, from which they go into the Delete Queue; beeps for a
    // category without files to list. Nothing while one is open.
    void viewFiles(QObject *sender = nullptr);
    // The file-list sheet and its controller while the sheet is up.
    QVSheetWindow *fileListSheet() const;
    QVFeatureFilesViewController *fileListController() const;
    // Close ends only the file-list sheet while it is up, else the report.
    void close(QObject *sender = nullptr) override;

    // Hands `nodes`, chosen from a category's files, to the move handler
    // and takes those the Delete Queue accepted out of the breakdown;
    // answers them through `done` (none without a handler).
    void moveFiles(const QVScanNodeList &nodes, QVMoveAccepted done = {});

    // The parts of the page (null until the view is built).
    QVPieChartView *pie() const { return pie_; }
    QVReportTableView *table() const { return table_; }
    QLabel *hoverTitle() const { return hoverTitle_; }
    QLabel *hoverDetail() const { return hoverDetail_; }
    QVSpinner *progress() const { return progress_; }
    QPushButton *closeButton() const { return closeButton_; }

protected:
    QWidget *loadView() override;
    void viewDidAppear() override;

private:
    QWidget *makeChartColumn();
    void startGathering();
    void showBreakdown(QVFileTypeBreakdown breakdown);
    void showSegments();
    void selectSegment(int64_t index);
    void tableSelectionDidChange();

    QVScanNodePtr scope_;
    QVFileTypeBreakdown breakdown_;
    bool gathered_ = false;
    bool gatheringStarted_ = false;
    // Raised when the report goes, so a gathering still running stops.
    QVCancellationFlag cancelled_;
    bool reloadingTable_ = false;
    QVMoveHandler moveHandler_;
    QPointer<QVSheetWindow> fileListSheet_;
    QPointer<QVFeatureFilesViewController> fileListController_;

    QVPieChartView *pie_ = nullptr;
    QVReportTableView *table_ = nullptr;
    QVFileTypeTableModel *model_ = nullptr;
    QLabel *hoverTitle_ = nullptr;
    QLabel *hoverDetail_ = nullptr;
    QVSpinner *progress_ = nullptr;
    QPushButton *closeButton_ = nullptr;
};
