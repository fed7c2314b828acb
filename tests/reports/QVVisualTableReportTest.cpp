// The visual table report: its rows and cells, the summary card, the page
// without rows, the error pages, the column widths and Close.

#include "appearance/QVColors.h"
#include "reports/QVReportTableView.h"
#include "reports/QVVisualTableModel.h"
#include "reports/QVVisualTableReportViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Location is flexible and 300 wide, and Size is fixed at 100. The model test expects Location
// left aligned in primary text colour and Size right aligned in secondary.
std::vector<QVVisualTableColumn> twoColumns()
{
    return {{"path", "Location", 300, true, false, false}, {"size", "Size", 100, false, true, true}};
}

// Builds a report with count rows; row n has path "/row/n" and size "n". emptyText is what a page
// without rows shows.
QVVisualTableReport reportWithRows(size_t count)
{
    QVVisualTableReport report;
    report.reportTitle = "Report";
    report.reportSubtitle = "Subtitle";
    report.summaryTitle = "HEADING";
    report.summaryValue = "42";
    report.summaryDetail = "Detail";
    report.columns = twoColumns();
    for (size_t row = 0; row < count; ++row)
        report.rows.push_back({{"path", QString("/row/%1").arg(row)}, {"size", QString::number(row)}});
    report.emptyText = "Nothing here.";
    return report;
}

// The label's text colour, as its palette holds it.
QColor labelColor(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

TEST(QVVisualTableReport, CellsFollowTheirColumnsAndMissingKeysShowEmpty)
{
    // Row 0 carries a key no column names, row 1 lacks path and row 2 has a line break in its
    // path.
    QVVisualTableModel model(twoColumns(), {{{"path", "/a"}, {"size", "1 KB"}, {"ignored", "x"}},
                                            {{"size", "2 KB"}},
                                            {{"path", "line\nbreak"}}});
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Location");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Size");

    struct Case {
        int row, column;
        QString text;
    };
    // A missing key reads as an empty string, and a line break is shown as U+240A.
    for (const Case &c : std::vector<Case>{{0, 0, "/a"}, {0, 1, "1 KB"}, {1, 0, ""}, {1, 1, "2 KB"},
                                           {2, 0, "line\u240Abreak"}, {2, 1, ""}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        EXPECT_EQ(model.data(model.index(c.row, c.column)).toString(), c.text);
    }

    // The alignment is tested by bit, because the role's value may also carry vertical alignment
    // flags.
    const int leftAligned = model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt();
    const int rightAligned = model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt();
    EXPECT_TRUE(leftAligned & Qt::AlignLeft);
    EXPECT_TRUE(rightAligned & Qt::AlignRight);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>(), QVPrimaryTextColor());
    EXPECT_EQ(model.data(model.index(0, 1), Qt::ForegroundRole).value<QColor>(), QVSecondaryTextColor());
}

TEST(QVVisualTableReport, SummaryCardShowsItsTextsAndColour)
{
    QVVisualTableReport report = reportWithRows(2);
    QVVisualTableReportViewController plain(report);
    plain.view();
    EXPECT_EQ(plain.titleLabel()->text(), "Report");
    EXPECT_EQ(plain.subtitleLabel()->text(), "Subtitle");
    EXPECT_EQ(plain.summaryTitleLabel()->text(), "HEADING");
    EXPECT_EQ(plain.summaryValueLabel()->text(), "42");
    EXPECT_EQ(plain.summaryDetailLabel()->text(), "Detail");
    // With no summaryColor set, the value label uses the primary text colour.
    EXPECT_EQ(labelColor(plain.summaryValueLabel()), QVPrimaryTextColor());

    report.summaryColor = QVSystemOrangeColor();
    QVVisualTableReportViewController coloured(report);
    coloured.view();
    EXPECT_EQ(labelColor(coloured.summaryValueLabel()), QVSystemOrangeColor());
}

TEST(QVVisualTableReport, RowsShowTheTableAndNoRowsTheEmptyText)
{
    QVVisualTableReportViewController withRows(reportWithRows(3));
    withRows.view();
    // The details label shows only together with the table.
    EXPECT_FALSE(withRows.tableView()->isHidden());
    EXPECT_FALSE(withRows.detailsLabel()->isHidden());
    EXPECT_TRUE(withRows.emptyLabel()->isHidden());
    EXPECT_EQ(withRows.tableView()->model()->rowCount(), 3);

    QVVisualTableReportViewController empty(reportWithRows(0));
    QWidget *page = empty.view();
    // The page is shown so that layout gives the empty label real geometry.
    page->show();
    EXPECT_TRUE(empty.tableView()->isHidden());
    EXPECT_TRUE(empty.detailsLabel()->isHidden());
    EXPECT_FALSE(empty.emptyLabel()->isHidden());
    EXPECT_EQ(empty.emptyLabel()->text(), "Nothing here.");
    // Centred under the card.
    const QRect emptyText = empty.emptyLabel()->geometry();
    // Within 2 pixels of the page's horizontal centre.
    EXPECT_NEAR(emptyText.center().x(), page->width() / 2, 2);
    // The summary value label's parent widget is taken as the card, and the empty text must start
    // below it.
    EXPECT_GT(emptyText.top(), empty.summaryValueLabel()->parentWidget()->geometry().bottom());
}

TEST(QVVisualTableReport, ElevenRowsOrMoreAlwaysShowAScroller)
{
    // At the page's default size, 11 rows are expected to be too many to show without scrolling.
    QVVisualTableReportViewController eleven(reportWithRows(11));
    QWidget *page = eleven.view();
    page->show();
    EXPECT_TRUE(eleven.tableView()->verticalScrollBar()->isVisible());
}

TEST(QVVisualTableReport, FlexibleColumnsShareTheWidthAndFixedOnesKeepTheirs)
{
    const std::vector<QVVisualTableColumn> columns = {
        {"a", "A", 300, true}, {"b", "B", 100, false}, {"c", "C", 100, true}};
    struct Case {
        int available;
        std::vector<int> widths;
    };
    // At 900, the fixed B keeps 100. The flexible A and C, at 300 and 100, split the spare 900 -
    // 500 = 400 in proportion 3:1, which gives 600 and 200.
    for (const Case &c : std::vector<Case>{{500, {300, 100, 100}},  // as described
                                           {900, {600, 100, 200}},  // spare width shared 3:1
                                           {300, {150, 100, 50}},   // shortage shared alike
                                           {100, {40, 100, 40}}}) { // never narrower than 40
        SCOPED_TRACE(c.available);
        EXPECT_EQ(QVReportTableView::columnWidths(columns, c.available), c.widths);
    }

    QVVisualTableReportViewController controller(reportWithRows(2));
    QWidget *page = controller.view();
    page->resize(780, 570);
    page->show();
    // Waiting 1 ms lets the pending resize and layout events run before the widths are read.
    QTest::qWait(1);
    const int fixedWidth = controller.tableView()->columnWidth(1);
    const int flexibleWidth = controller.tableView()->columnWidth(0);
    page->resize(1000, 570);
    QTest::qWait(1);
    EXPECT_EQ(controller.tableView()->columnWidth(1), fixedWidth);
    EXPECT_EQ(fixedWidth, 100);
    // Widening the page by 220 adds all 220 to Location, the only flexible column.
    EXPECT_EQ(controller.tableView()->columnWidth(0), flexibleWidth + 220);
}

// A report's last column holds data, unlike the browser list's gutter:
// a selected row is shaded to its end, whatever the number of columns.
TEST(QVVisualTableReport, ASelectedRowIsShadedAcrossEveryColumn)
{
    const std::vector<QVVisualTableColumn> columns = {
        {"a", "A", 120, true}, {"b", "B", 80, false, true}, {"c", "C", 80, false, true}};
    // The test runs with 2 and with 3 columns, so the shading is checked whichever column is last.
    for (size_t count : {size_t(2), columns.size()}) {
        SCOPED_TRACE(count);
        const std::vector<QVVisualTableColumn> shown(columns.begin(), columns.begin() + ptrdiff_t(count));
        QStandardItemModel model(2, int(count));
        QVReportTableView table(30);
        table.setModel(&model);
        table.setColumnDescriptions(shown);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.resize(320, 120);
        table.show();
        QTest::qWait(1);
        table.selectRow(0);
        const QImage image = table.viewport()->grab().toImage();
        // Above the text, in the first and the last column.
        const int y = table.rowViewportPosition(0) + 4;
        const int lastColumn = int(count) - 1;
        const QColor first = image.pixelColor(table.columnViewportPosition(0) + 30, y);
        // Samples 12 pixels inside the last column's right edge, where an unshaded gutter would
        // show.
        const QColor last = image.pixelColor(table.columnViewportPosition(lastColumn) + table.columnWidth(lastColumn) - 12, y);
        // The first sample differs from the background, which proves the row is selected. The last
        // sample must match it.
        EXPECT_NE(first.rgb(), QVBackgroundColor().rgb());
        EXPECT_EQ(last.rgb(), first.rgb());
    }
}

TEST(QVVisualTableReport, ErrorPagesCarryTheErrorInARedCardWithoutRows)
{
    const QVError error{QVSQLiteErrorDomain, 26, "Open scan database: file is not a database"};
    const QVVisualTableReport page = QVVisualTableReport::scanHistoryErrorPage("Storage Growth", error);
    EXPECT_EQ(page.reportTitle, "Storage Growth");
    EXPECT_EQ(page.reportSubtitle, "Quorvane could not read the retained scan database.");
    EXPECT_EQ(page.summaryTitle, "SCAN HISTORY ERROR");
    EXPECT_EQ(page.summaryValue, "Unavailable");
    EXPECT_EQ(page.summaryDetail, error.localizedDescription);
    EXPECT_EQ(page.summaryColor, QVSystemRedColor());
    ASSERT_EQ(page.columns.size(), 1u);
    EXPECT_EQ(page.columns[0].key, "problem");
    EXPECT_TRUE(page.rows.empty());
    EXPECT_EQ(page.emptyText, "Repair or remove the unreadable scan in Scan History, then try again.");

    // Both an absent error and a default-constructed one fall back to the same generic detail
    // text.
    for (const std::optional<QVError> &silent : {std::optional<QVError>(), std::optional<QVError>(QVError{})}) {
        EXPECT_EQ(QVVisualTableReport::scanHistoryErrorPage("Storage Health", silent).summaryDetail,
                  "The saved scan could not be opened.");
    }

    QVVisualTableReportViewController controller(page);
    // The error page has no rows, so the controller shows the empty text in place of the table.
    controller.view();
    EXPECT_EQ(labelColor(controller.summaryValueLabel()), QVSystemRedColor());
    EXPECT_FALSE(controller.emptyLabel()->isHidden());
    EXPECT_TRUE(controller.tableView()->isHidden());
}

TEST(QVVisualTableReport, CloseRunsTheHandlerOnlyWhenOneIsSet)
{
    QVVisualTableReportViewController controller(reportWithRows(1));
    controller.view();
    // A click before any handler is set must do nothing. Only the click after setCloseHandler is
    // counted, which gives 1.
    controller.closeButton()->click();
    int closes = 0;
    controller.setCloseHandler([&] { ++closes; });
    controller.closeButton()->click();
    EXPECT_EQ(closes, 1);
}
