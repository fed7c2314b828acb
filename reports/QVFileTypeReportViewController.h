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

#include "engine/QVScanNode.h"
#include "reports/QVFileTypeBreakdown.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class QVFileTypeTableModel;
class QVPieChartView;
class QVReportTableView;

class QVFileTypeReportViewController : public QObject {
    Q_OBJECT
public:
    explicit QVFileTypeReportViewController(QVScanNodePtr scope, QObject *parent = nullptr);
    ~QVFileTypeReportViewController() override;

    const QVScanNodePtr &scope() const { return scope_; }
    // The page, built on first use.
    QWidget *view();

    // The categories shown, in order; empty until gathered.
    const std::vector<QVFileTypeSegment> &segments() const { return breakdown_.segments(); }
    bool hasGathered() const { return gathered_; }

    // Run by Close and Escape; without one they do nothing.
    const std::function<void()> &closeHandler() const { return closeHandler_; }
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    void close(QObject *sender = nullptr);

    // Fills the information panel for the segment at `index`, or with the
    // totals of all segments for an index outside them.
    void showSegment(int64_t index);
    // Takes `nodes` (files handed on from a category) out of the breakdown.
    void removeFilesFromBreakdown(const QVScanNodeList &nodes);

    // The parts of the page (null until the view is built).
    QVPieChartView *pie() const { return pie_; }
    QVReportTableView *table() const { return table_; }
    QLabel *hoverTitle() const { return hoverTitle_; }
    QLabel *hoverDetail() const { return hoverDetail_; }
    QProgressBar *progress() const { return progress_; }
    QPushButton *closeButton() const { return closeButton_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *loadView();
    QWidget *makeChartColumn();
    void viewDidAppear();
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
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    bool reloadingTable_ = false;
    std::function<void()> closeHandler_;

    QPointer<QWidget> view_;
    QVPieChartView *pie_ = nullptr;
    QVReportTableView *table_ = nullptr;
    QVFileTypeTableModel *model_ = nullptr;
    QLabel *hoverTitle_ = nullptr;
    QLabel *hoverDetail_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *closeButton_ = nullptr;
};
