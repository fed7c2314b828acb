/*
 * Feeds the file-finder table. Rows are scan nodes, columns are those chosen by setColumns, and
 * data answers each role with a cell's text, tooltip, font, colour or alignment. The location and
 * duplicates cells read a reasons map and a duplicate-groups map keyed by standardized path; the
 * model only points to these maps, so each must stay alive while the model reads it. Changing the
 * columns or the rows resets the whole model.
 */
#include "cleanup/QVFeatureFilesModel.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "platform/QVPath.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVPlainText.h"
#include "widgets/QVShownName.h"

#include <QFont>

namespace {

constexpr int cellFontSize = 14;

} // namespace

QVFeatureFilesModel::QVFeatureFilesModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Starts with Name and Size only.
    setColumns(false, false);
}

void QVFeatureFilesModel::setColumns(bool location, bool duplicates)
{
    beginResetModel();
    // Name always comes first and Size last; Location comes before Duplicates when both are shown.
    columns_ = {Column::Name};
    if (location)
        columns_.push_back(Column::Location);
    if (duplicates)
        columns_.push_back(Column::Duplicates);
    columns_.push_back(Column::Size);
    endResetModel();
}

int QVFeatureFilesModel::columnOf(Column column) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == column)
            return int(i);
    // Gives -1 when the column is not shown.
    return -1;
}

void QVFeatureFilesModel::setRows(QVScanNodeList rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QVScanNodePtr QVFeatureFilesModel::nodeAt(int row) const
{
    // A row out of range gives a null node, and data answers such a row with an empty value.
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)] : QVScanNodePtr();
}

int QVFeatureFilesModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int QVFeatureFilesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QString QVFeatureFilesModel::nameText(const QVScanNode &node) const
{
    // An open circle marks an APFS clone and a filled circle any other node.
    const QString marker = node.isAPFSClone() ? QStringLiteral("\u25CB") : QStringLiteral("\u25CF");
    return marker + QStringLiteral("  ") + QVShownName(node);
}

QString QVFeatureFilesModel::locationText(const QVScanNode &node) const
{
    const std::string url = node.url();
    if (reasons_) {
        // A non-empty reason takes the place of the folder, so recommendations show their reason
        // in this column.
        const auto reason = reasons_->find(QVStandardizePath(url));
        if (reason != reasons_->end() && !reason->second.isEmpty())
            return reason->second;
    }
    const std::string parent = QVDeletingLastPathComponent(url);
    // A node with no parent folder shows an em dash.
    return parent.empty() ? QStringLiteral("\u2014") : QVShownPath(parent);
}

size_t QVFeatureFilesModel::duplicateCount(const QVScanNode &node) const
{
    if (!groups_)
        return 0;
    const auto group = groups_->find(QVStandardizePath(node.url()));
    // A missing entry or a null group counts as zero; otherwise the count is the size of the whole
    // group.
    return group == groups_->end() || !group->second ? 0 : group->second->size();
}

QString QVFeatureFilesModel::duplicatesText(const QVScanNode &node) const
{
    const size_t count = duplicateCount(node);
    // Reads "1 duplicate" only for a count of exactly 1; every other count takes the plural, so
    // zero reads "0 duplicates".
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("duplicate") : QStringLiteral("duplicates"));
}

QVariant QVFeatureFilesModel::display(const QVScanNode &node, Column column) const
{
    switch (column) {
    case Column::Name:
        return nameText(node);
    case Column::Location:
        return locationText(node);
    case Column::Duplicates:
        return duplicatesText(node);
    case Column::Size:
        return QVFormatByteCount(node.size());
    }
    return {};
}

QVariant QVFeatureFilesModel::data(const QModelIndex &index, int role) const
{
    const QVScanNodePtr node = nodeAt(index.row());
    // A column index outside those shown, or a row with no node, gives no data.
    if (!node || index.column() < 0 || size_t(index.column()) >= columns_.size())
        return {};
    const Column column = columns_[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return display(*node, column);
    case Qt::ToolTipRole:
        // Name and Location cells show the full path as a tooltip.
        if (column == Column::Name || column == Column::Location)
            return QVPlainToolTip(QVDisplayString(node->url()));
        return {};
    case Qt::FontRole:
        return QVPixelFont(cellFontSize);
    case Qt::ForegroundRole:
        if (column == Column::Name)
            return QVPrimaryTextColor();
        // Size is the only column whose colour changes for a clone.
        if (column == Column::Size && node->isAPFSClone())
            return QVCloneColor();
        return QVSecondaryTextColor();
    case Qt::TextAlignmentRole:
        if (column == Column::Duplicates || column == Column::Size)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}
