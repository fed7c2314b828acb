#pragma once
// What a visual table report shows, as plain values: a title and subtitle,
// one summary card (a heading in capitals, a large value and a detail
// line), and a table whose columns and rows are described here. The
// report knows nothing of scans: callers compute every string, on any
// thread, and hand the whole description to the report's controller.

#include "platform/QVError.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// One column of the table.
struct QVVisualTableColumn {
    // The column's identifier and the key of its value in every row.
    QString key;
    QString title;
    // The width the column starts with, in pixels.
    double width = 0;
    // Whether the column shares the table's spare width (and its shortage)
    // with the other flexible columns; a fixed column keeps its width.
    bool flex = false;
    // Right-aligned text (figures) instead of left-aligned.
    bool right = false;
    // Text in the secondary colour instead of the primary one.
    bool secondary = false;

    bool operator==(const QVVisualTableColumn &) const = default;
};

// One row: a cell's text under its column's key. A key the row lacks shows
// an empty cell; keys no column has are ignored.
using QVVisualTableRow = QHash<QString, QString>;

struct QVVisualTableReport {
    QString reportTitle;
    QString reportSubtitle;
    QString summaryTitle;
    QString summaryValue;
    QString summaryDetail;
    // The value's colour; none shows it in the primary text colour.
    std::optional<QColor> summaryColor;
    std::vector<QVVisualTableColumn> columns;
    std::vector<QVVisualTableRow> rows;
    // Shown in place of the table when there are no rows.
    QString emptyText;

    // The page a report shows when the retained scan database it needs
    // cannot be read: a red "SCAN HISTORY ERROR" card with the error's text
    // and advice in place of the table. `reportTitle` is the report's own.
    static QVVisualTableReport scanHistoryErrorPage(const QString &reportTitle, const std::optional<QVError> &error);
};
