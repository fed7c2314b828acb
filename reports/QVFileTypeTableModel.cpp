/*
 * Presents the breakdown's segments as a flat three-column table (type, size, file count) for the
 * report's table view, keeping its own copy of the segments. Each setSegments is a full model
 * reset, which drops any selection in the view, so callers have to restore it. Text, alignment,
 * colour and font are chosen per role and column in data.
 */
#include "reports/QVFileTypeTableModel.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "appearance/QVLocalizedCount.h"
#include "platform/gui/QVLabelStyle.h"

QVFileTypeTableModel::QVFileTypeTableModel(QObject *parent) : QAbstractTableModel(parent)
{
}

std::vector<QVVisualTableColumn> QVFileTypeTableModel::columnDescriptions()
{
    // Widths of 210, 105 and 85 for the Type, Size and Files columns; headerData takes each
    // column's title from this list.
    return {{QStringLiteral("type"), QStringLiteral("Type"), 210, true, false, false},
            {QStringLiteral("size"), QStringLiteral("Size"), 105, false, true, false},
            {QStringLiteral("files"), QStringLiteral("Files"), 85, false, true, true}};
}

void QVFileTypeTableModel::setSegments(std::vector<QVFileTypeSegment> segments)
{
    beginResetModel();
    segments_ = std::move(segments);
    endResetModel();
}

int QVFileTypeTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent would be a cell, and cells have no children, so the model stays a flat list.
    return parent.isValid() ? 0 : int(segments_.size());
}

int QVFileTypeTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant QVFileTypeTableModel::data(const QModelIndex &index, int role) const
{
    // Rows beyond the stored segments give an empty value instead of reading past the vector.
    if (!index.isValid() || size_t(index.row()) >= segments_.size())
        return {};
    const QVFileTypeSegment &segment = segments_[size_t(index.row())];
    const auto column = Column(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (column == TypeColumn)
            return segment.name;
        if (column == SizeColumn)
            return QVFormatByteCount(segment.bytes);
        // Any column other than Type and Size shows the file count.
        return QVLocalizedCount(segment.count);
    case Qt::DecorationRole:
        // The bullet of the type's colour, drawn by the report cells.
        return column == TypeColumn ? QVariant(segment.color) : QVariant();
    case Qt::TextAlignmentRole:
        // Type is left-aligned; the numbers are right-aligned so their digits line up.
        return int((column == TypeColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return column == FilesColumn ? QVSecondaryTextColor() : QVPrimaryTextColor();
    case Qt::FontRole:
        return QVPixelFont(13);
    default:
        return {};
    }
}

QVariant QVFileTypeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections past the Files column have no header data.
    if (orientation != Qt::Horizontal || section < 0 || section > FilesColumn)
        return {};
    if (role == Qt::DisplayRole)
        return columnDescriptions()[size_t(section)].title;
    if (role == Qt::TextAlignmentRole)
        return int((section == TypeColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    return {};
}
