/*
 * Serves fixed column descriptions and rows to Qt views as a flat, read-only table, with rows and
 * columns only under the invalid root index. Each cell's text comes from its row's hash under the
 * column's key, and the alignment and colour roles follow the column's flags.
 */
#include "reports/QVVisualTableModel.h"

#include "appearance/QVColors.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVPlainText.h"

namespace {

constexpr int cellFontPixels = 13;

} // namespace

QVVisualTableModel::QVVisualTableModel(std::vector<QVVisualTableColumn> columns, std::vector<QVVisualTableRow> rows,
                                       QObject *parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), rows_(std::move(rows))
{
}

int QVVisualTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int QVVisualTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QString QVVisualTableModel::cellText(int row, int column) const
{
    // Out-of-range coordinates give an empty string, as does a key the row lacks through
    // `QHash::value`.
    if (row < 0 || size_t(row) >= rows_.size() || column < 0 || size_t(column) >= columns_.size())
        return {};
    // Callers put names and paths in cells: data, shown exactly.
    return QVVisibleText(rows_[size_t(row)].value(columns_[size_t(column)].key));
}

QVariant QVVisualTableModel::data(const QModelIndex &index, int role) const
{
    // Only the column is checked here; an out-of-range row falls through to `cellText`, which
    // returns empty text for it.
    if (!index.isValid() || size_t(index.column()) >= columns_.size())
        return {};
    const QVVisualTableColumn &column = columns_[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return cellText(index.row(), index.column());
    case Qt::ToolTipRole: {
        const QString text = cellText(index.row(), index.column());
        // Empty cells get no tooltip at all rather than an empty one.
        return text.isEmpty() ? QVariant() : QVariant(QVPlainToolTip(text));
    }
    case Qt::TextAlignmentRole:
        return int((column.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return column.secondary ? QVSecondaryTextColor() : QVPrimaryTextColor();
    case Qt::FontRole:
        return QVPixelFont(cellFontPixels);
    default:
        return {};
    }
}

QVariant QVVisualTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= columns_.size())
        return {};
    const QVVisualTableColumn &column = columns_[size_t(section)];
    // The header carries only the title and alignment; every other role falls back to the view's
    // defaults.
    if (role == Qt::DisplayRole)
        return column.title;
    if (role == Qt::TextAlignmentRole)
        return int((column.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags QVVisualTableModel::flags(const QModelIndex &index) const
{
    // Cells are enabled but neither selectable nor editable, so the table can only be read.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
