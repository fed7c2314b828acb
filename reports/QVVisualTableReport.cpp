/*
 * Builds the page reports show when the retained scan database cannot be read: a red summary card
 * with the error's text and a single Problem column with no rows, so the view shows the advice in
 * `emptyText` instead of a table.
 */
#include "reports/QVVisualTableReport.h"

#include "appearance/QVColors.h"

namespace {

std::vector<QVVisualTableColumn> problemColumns()
{
    return {{QStringLiteral("problem"), QStringLiteral("Problem"), 700, true, false, false}};
}

} // namespace

QVVisualTableReport QVVisualTableReport::scanHistoryErrorPage(const QString &reportTitle,
                                                              const std::optional<QVError> &error)
{
    QVVisualTableReport page;
    page.reportTitle = reportTitle;
    page.reportSubtitle = QStringLiteral("Quorvane could not read the retained scan database.");
    page.summaryTitle = QStringLiteral("SCAN HISTORY ERROR");
    page.summaryValue = QStringLiteral("Unavailable");
    // Falls back to generic text when there is no error or its description is empty.
    page.summaryDetail = error && !error->localizedDescription.isEmpty()
                             ? error->localizedDescription
                             : QStringLiteral("The saved scan could not be opened.");
    page.summaryColor = QVSystemRedColor();
    page.columns = problemColumns();
    page.emptyText = QStringLiteral("Repair or remove the unreadable scan in Scan History, then try again.");
    return page;
}
