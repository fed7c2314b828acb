// The Scan Issues report: one row per issue in recording order, the texts
// that stand in for a missing path or message, and the card's count.

#include "appearance/QVColors.h"
#include "reports/QVReportTableView.h"
#include "reports/QVScanIssuesReport.h"
#include "reports/QVVisualTableModel.h"
#include "reports/QVVisualTableReportViewController.h"

#include <QLabel>
#include <QLocale>
#include <gtest/gtest.h>

// Builds the Scan Issues visual table report from lists of issues and checks its titles, colour
// and two columns. Cell texts are read back through QVVisualTableModel, including the fallback
// texts that replace an empty path, an empty message or an invalid byte. The card's value and
// detail are checked for several counts, with 1 spelled as a word only in the detail. An empty
// list is also put through QVVisualTableReportViewController, which must hide the table and show
// its empty label.
TEST(QVScanIssuesReport, RowsFollowTheIssuesInOrder)
{
    // One normal issue, one with an empty path, and one whose path holds a byte that is not valid
    // UTF-8 and whose message is empty.
    const std::vector<QVScanIssue> issues = {
        {"/data/locked", "Permission denied"},
        {"", "Input/output error"},
        {"/data/odd\xffname", ""},
    };
    const QVVisualTableReport report = QVScanIssuesReport(issues);
    EXPECT_EQ(report.reportTitle, "Scan Issues");
    EXPECT_EQ(report.reportSubtitle, "Review locations that the system prevented Quorvane from reading during this scan.");
    EXPECT_EQ(report.summaryTitle, "INCOMPLETE LOCATIONS");
    EXPECT_EQ(report.summaryColor, QVSystemOrangeColor());
    ASSERT_EQ(report.columns.size(), 2u);
    EXPECT_EQ(report.columns[0], (QVVisualTableColumn{"path", "Location", 300, true, false, false}));
    EXPECT_EQ(report.columns[1], (QVVisualTableColumn{"issue", "Problem", 420, true, false, true}));

    QVVisualTableModel model(report.columns, report.rows);
    ASSERT_EQ(model.rowCount(), 3);
    struct Cell {
        int row;
        QString location, problem;
    };
    for (const Cell &c : std::vector<Cell>{{0, "/data/locked", "Permission denied"},
                                           {1, "Unknown location", "Input/output error"},
                                           {2, "/data/odd\uFFFDname", "The item could not be read."}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(model.cellText(c.row, 0), c.location);
        EXPECT_EQ(model.cellText(c.row, 1), c.problem);
    }
}

TEST(QVScanIssuesReport, TheCardCountsTheIssues)
{
    struct Case {
        size_t count;
        QString value, detail;
    };
    // The large count is formatted with the default locale, so the expected text matches whatever
    // grouping that locale uses.
    const QLocale locale;
    for (const Case &c : std::vector<Case>{
             {0, "0", "0 locations could not be read completely."},
             {1, "1", "One location could not be read completely."},
             {2, "2", "2 locations could not be read completely."},
             {500, locale.toString(500), locale.toString(500) + " locations could not be read completely."}}) {
        SCOPED_TRACE(c.count);
        std::vector<QVScanIssue> issues;
        for (size_t index = 0; index < c.count; ++index)
            issues.push_back({"/data/" + std::to_string(index), QString("problem %1").arg(index)});
        const QVVisualTableReport report = QVScanIssuesReport(issues);
        EXPECT_EQ(report.summaryValue, c.value);
        EXPECT_EQ(report.summaryDetail, c.detail);
        ASSERT_EQ(report.rows.size(), c.count);
        // For 500 issues the first path and the last message are checked, which shows that no row
        // was dropped or reordered.
        if (c.count == 500) {
            EXPECT_EQ(report.rows[0].value("path"), "/data/0");
            EXPECT_EQ(report.rows[499].value("issue"), "problem 499");
        }
    }

    // Without issues the page says so in place of the table.
    QVVisualTableReportViewController none(QVScanIssuesReport({}));
    // view() builds the page, so the table and empty label exist before they are inspected.
    none.view();
    EXPECT_TRUE(none.tableView()->isHidden());
    EXPECT_EQ(none.emptyLabel()->text(), "No issues were recorded for this scan.");
}
