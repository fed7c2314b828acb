#pragma once
// The table of the report sheets: fixed-height rows on the dark
// background, alternating row shades, the rounded selection of the scan
// lists, no grid and no row numbers. Its columns follow column
// descriptions: each starts at its width; when the table is wider or
// narrower than their sum, the flexible columns share the difference in
// proportion to their widths and the fixed ones keep theirs.

#include "reports/QVVisualTableReport.h"
#include "widgets/QVKeyTableView.h"

#include <vector>

class QVReportTableView : public QVKeyTableView {
    Q_OBJECT
public:
    explicit QVReportTableView(int rowHeight, QWidget *parent = nullptr);

    // The descriptions of the model's columns, in order. Each column's
    // cells are report cells (QVReportCellView).
    void setColumnDescriptions(std::vector<QVVisualTableColumn> columns);
    const std::vector<QVVisualTableColumn> &columnDescriptions() const { return columns_; }

    // The widths the columns get in a viewport `available` pixels wide:
    // fixed columns keep theirs; flexible ones share the rest in proportion
    // to their widths, none narrower than 40 pixels.
    static std::vector<int> columnWidths(const std::vector<QVVisualTableColumn> &columns, int available);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColumnWidths();

    std::vector<QVVisualTableColumn> columns_;
};
