/*
 * Serves QVGrowthRow values to a four-column table. Rows come from QVRowTableModel's rowAt, and
 * display and accessible text both read the row's preformatted strings.
 */
#include "reports/QVGrowthTableModel.h"

#include "appearance/QVColors.h"
#include "platform/QVPath.h"
#include "platform/gui/QVPlainText.h"

QVGrowthTableModel::QVGrowthTableModel(QObject *parent) : QVRowTableModel(ColumnCount, parent) {}

QVariant QVGrowthTableModel::data(const QModelIndex &index, int role) const
{
    const QVGrowthRow *row = rowAt(index.row());
    // An index past the rows gives an empty value for every role.
    if (!row)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (column) {
        case LocationColumn:
            return row->location;
        case PreviousColumn:
            return row->previous;
        case CurrentColumn:
            return row->current;
        case ChangeColumn:
            return row->change;
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        return QVariant((column == LocationColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (column == LocationColumn)
            return QVPrimaryTextColor();
        if (column == ChangeColumn)
            return row->delta > 0 ? QVSystemOrangeColor() : QVSystemGreenColor();
        return QVSecondaryTextColor();
    case Qt::ToolTipRole:
        // The tooltip shows the full path only when the row has a node. A child that went has
        // none.
        if (column == LocationColumn && row->node)
            return QVPlainToolTip(QVDisplayString(row->node->url()));
        return {};
    default:
        return {};
    }
}

QVariant QVGrowthTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        static const char *const titles[ColumnCount] = {"Location", "Previous", "Current", "Growth"};
        // A section outside the four columns gets an empty title instead of reading past the
        // array.
        return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QString();
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant((section == LocationColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    return {};
}
