/*
 * Presents QVScanHistoryRow values in four columns: date, location, size and change. data reads
 * the row's prebuilt strings for display and accessibility, and adds tooltips, alignment and
 * colours. headerData aligns each title like its column. flags let only deletable rows be
 * selected, so a selection holds only scans the user may remove.
 */
#include "reports/QVScanHistoryTableModel.h"

#include "appearance/QVColors.h"
#include "platform/QVPath.h"
#include "platform/gui/QVPlainText.h"

QVScanHistoryTableModel::QVScanHistoryTableModel(QObject *parent) : QVRowTableModel(ColumnCount, parent) {}

QColor QVScanHistoryTableModel::changeColor(const QVScanHistoryRow &row)
{
    // Unchanged sizes and rows with nothing to compare with use the secondary text colour. Growth
    // is orange and shrinkage green.
    if (row.neutral)
        return QVSecondaryTextColor();
    return row.positive ? QVSystemOrangeColor() : QVSystemGreenColor();
}

QVariant QVScanHistoryTableModel::data(const QModelIndex &index, int role) const
{
    const QVScanHistoryRow *row = rowAt(index.row());
    // An index outside the rows yields an empty value for every role.
    if (!row)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    // Screen readers get the same text that is shown.
    case Qt::AccessibleTextRole:
        switch (column) {
        case DateColumn:
            return row->date;
        case LocationColumn:
            return row->location;
        case SizeColumn:
            return row->size;
        case ChangeColumn:
            return row->change;
        default:
            return {};
        }
    case Qt::ToolTipRole:
        if (column == LocationColumn)
            return QVPlainToolTip(QVDisplayString(row->locationPath));
        if (column == DateColumn && row->current)
            return QStringLiteral("The scan on show");
        return {};
    case Qt::TextAlignmentRole:
        if (column == SizeColumn || column == ChangeColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Only the change column is coloured; every other column uses the primary text colour.
        return column == ChangeColumn ? changeColor(*row) : QVPrimaryTextColor();
    default:
        return {};
    }
}

QVariant QVScanHistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers are hidden, so only the column titles are given.
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case DateColumn:
            return QStringLiteral("Date");
        case LocationColumn:
            return QStringLiteral("Location");
        case SizeColumn:
            return QStringLiteral("Size");
        case ChangeColumn:
            return QStringLiteral("Change");
        default:
            return QString();
        }
    }
    // Titles stand where their column's text does.
    if (role == Qt::TextAlignmentRole)
        return QVariant((section == SizeColumn || section == ChangeColumn ? Qt::AlignRight : Qt::AlignLeft)
                        | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags QVScanHistoryTableModel::flags(const QModelIndex &index) const
{
    const QVScanHistoryRow *row = rowAt(index.row());
    if (!row)
        return Qt::NoItemFlags;
    // Rows that are current, have a missing file or have no URL stay enabled but cannot be
    // selected.
    return row->isDeletable() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}
