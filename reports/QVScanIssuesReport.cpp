/*
 * Turns the scan's recorded read problems into a two-column table report of location and problem,
 * one row per issue. The summary shows the localized issue count in orange.
 */
#include "reports/QVScanIssuesReport.h"

#include "appearance/QVColors.h"
#include "appearance/QVLocalizedCount.h"
#include "platform/QVPath.h"

namespace {

std::vector<QVVisualTableColumn> issueColumns()
{
    // The trailing flags mean whatever QVVisualTableColumn defines; the two columns differ only in
    // the last one.
    return {{QStringLiteral("path"), QStringLiteral("Location"), 300, true, false, false},
            {QStringLiteral("issue"), QStringLiteral("Problem"), 420, true, false, true}};
}

QVVisualTableRow issueRow(const QVScanIssue &issue)
{
    QVVisualTableRow row;
    // An empty path or message gets a fixed fallback text, so no cell is blank.
    row.insert(QStringLiteral("path"),
               issue.path.empty() ? QStringLiteral("Unknown location") : QVDisplayString(issue.path));
    row.insert(QStringLiteral("issue"),
               issue.message.isEmpty() ? QStringLiteral("The item could not be read.") : issue.message);
    return row;
}

} // namespace

QVVisualTableReport QVScanIssuesReport(const std::vector<QVScanIssue> &issues)
{
    QVVisualTableReport report;
    report.reportTitle = QStringLiteral("Scan Issues");
    report.reportSubtitle = QStringLiteral("Review locations that the system prevented Quorvane from reading during this scan.");
    report.summaryTitle = QStringLiteral("INCOMPLETE LOCATIONS");
    const QString count = QVLocalizedCount(issues.size());
    report.summaryValue = count;
    // Only a count of 1 uses the singular wording. For example, 3 gives "3 locations could not be
    // read completely.", and 0 also takes the plural form.
    report.summaryDetail = issues.size() == 1 ? QStringLiteral("One location could not be read completely.")
                                              : QStringLiteral("%1 locations could not be read completely.").arg(count);
    report.summaryColor = QVSystemOrangeColor();
    report.columns = issueColumns();
    report.rows.reserve(issues.size());
    for (const QVScanIssue &issue : issues)
        report.rows.push_back(issueRow(issue));
    // Text for a report with no rows.
    report.emptyText = QStringLiteral("No issues were recorded for this scan.");
    return report;
}
