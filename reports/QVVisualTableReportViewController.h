#pragma once
// The generic report page: a title and subtitle, one summary card and a
// table of rows, all described by a QVVisualTableReport, with a Close
// button that runs the close handler. The content is fixed: the view is
// built once from it, on the main thread, the first time it is asked for. With no rows the page shows
// the empty text under the card in place of the "Details" heading and
// the table.

#include "platform/gui/QVSheetController.h"
#include "reports/QVVisualTableReport.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;
class QVReportTableView;
class QVVisualTableModel;

class QVVisualTableReportViewController : public QVSheetController {
    Q_OBJECT
public:
    explicit QVVisualTableReportViewController(QVVisualTableReport report, QObject *parent = nullptr);

    const QVVisualTableReport &report() const { return report_; }
    const QString &reportTitle() const { return report_.reportTitle; }

    // The parts of the page (null until the view is built), for the sheet
    // and its tests.
    QLabel *titleLabel() const { return titleLabel_; }
    QLabel *subtitleLabel() const { return subtitleLabel_; }
    QLabel *summaryTitleLabel() const { return summaryTitleLabel_; }
    QLabel *summaryValueLabel() const { return summaryValueLabel_; }
    QLabel *summaryDetailLabel() const { return summaryDetailLabel_; }
    QLabel *detailsLabel() const { return detailsLabel_; }
    QVReportTableView *tableView() const { return tableView_; }
    QVVisualTableModel *tableModel() const { return model_; }
    QLabel *emptyLabel() const { return emptyLabel_; }
    QPushButton *closeButton() const { return closeButton_; }

    // Tables of this many rows or more always show a vertical scroll bar.
    static constexpr int scrollerRowCount = 11;

protected:
    QWidget *loadView() override;

private:
    QWidget *makeSummaryCard();

    QVVisualTableReport report_;
    QLabel *titleLabel_ = nullptr;
    QLabel *subtitleLabel_ = nullptr;
    QLabel *summaryTitleLabel_ = nullptr;
    QLabel *summaryValueLabel_ = nullptr;
    QLabel *summaryDetailLabel_ = nullptr;
    QLabel *detailsLabel_ = nullptr;
    QVReportTableView *tableView_ = nullptr;
    QVVisualTableModel *model_ = nullptr;
    QLabel *emptyLabel_ = nullptr;
    QPushButton *closeButton_ = nullptr;
};
