/*
 * Sets up the report table's look in the constructor. setColumnDescriptions stores the column
 * descriptions and gives each column a report cell delegate. The static columnWidths turns the
 * descriptions and a viewport width into pixel widths; applyColumnWidths applies them after every
 * description change and every resize.
 */
#include "reports/QVReportTableView.h"

#include "appearance/QVColors.h"
#include "reports/QVReportCellView.h"
#include "widgets/QVTableRowView.h"

#include <QHeaderView>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// The floor for a flexible column's share, so a narrow table never squeezes a column to nothing.
constexpr int narrowestFlexibleColumn = 40;

} // namespace

QVReportTableView::QVReportTableView(int rowHeight, QWidget *parent) : QVKeyTableView(parent)
{
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    // With fixed sections and no stretching of the last section, only applyColumnWidths sets the
    // column widths.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setAlternatingRowColors(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRowView(std::make_unique<QVTableRowView>());
    QPalette colors = palette();
    colors.setColor(QPalette::Base, QVBackgroundColor());
    // lighter(112) gives a shade 12% brighter than the background for the alternate rows.
    colors.setColor(QPalette::AlternateBase, QVBackgroundColor().lighter(112));
    setPalette(colors);
}

void QVReportTableView::setColumnDescriptions(std::vector<QVVisualTableColumn> columns)
{
    columns_ = std::move(columns);
    for (size_t column = 0; column < columns_.size(); ++column) {
        // A column that already has a report cell delegate keeps it, so calling this again does
        // not add more delegates. A new delegate is owned by the table.
        if (!qobject_cast<QVReportCellView *>(itemDelegateForColumn(int(column))))
            setItemDelegateForColumn(int(column), new QVReportCellView(this));
    }
    applyColumnWidths();
}

std::vector<int> QVReportTableView::columnWidths(const std::vector<QVVisualTableColumn> &columns, int available)
{
    double fixed = 0;
    double flexible = 0;
    for (const QVVisualTableColumn &column : columns)
        (column.flex ? flexible : fixed) += column.width;
    // Clamped at 0, so when the fixed columns alone are wider than the viewport, the flexible
    // columns fall back to the 40-pixel floor.
    const double room = std::max(0.0, double(available) - fixed);
    std::vector<int> widths;
    widths.reserve(columns.size());
    for (const QVVisualTableColumn &column : columns) {
        // When no flexible column has a positive width, a flexible column keeps its own width,
        // which also avoids dividing by zero.
        if (!column.flex || flexible <= 0) {
            widths.push_back(int(std::lround(column.width)));
            continue;
        }
        // Example: available 600, fixed 200, flexible widths 100 and 300 give room 400 and shares
        // 100 and 300. With available 300 the room is 100, the shares are 25 and 75, and the first
        // is raised to 40, so the sum can exceed the viewport.
        const double share = room * column.width / flexible;
        widths.push_back(std::max(narrowestFlexibleColumn, int(std::floor(share))));
    }
    return widths;
}

void QVReportTableView::applyColumnWidths()
{
    // The viewport's width leaves out a vertical scroll bar, so the columns fit the visible area.
    const std::vector<int> widths = columnWidths(columns_, viewport()->width());
    for (size_t column = 0; column < widths.size(); ++column)
        horizontalHeader()->resizeSection(int(column), widths[column]);
}

void QVReportTableView::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first so that the viewport already has its new size.
    QVKeyTableView::resizeEvent(event);
    applyColumnWidths();
}
