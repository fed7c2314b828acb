/*
 * Presents cleanup groups as table rows and keeps each group's selected mark in step with a
 * check-box column. A tick from the view arrives in setData and goes on to setGroupSelected, which
 * stores the mark, reports only that cell's check state and calls the toggled handler. removeFiles
 * strips deleted files from the groups and rebuilds the rows with a model reset, because groups
 * can shrink and disappear.
 */
#include "reports/QVCleanupGroupTableModel.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "platform/gui/QVPlainText.h"

#include <algorithm>
#include <set>

QVCleanupGroupTableModel::QVCleanupGroupTableModel(std::vector<QVCleanupGroup> groups, QObject *parent)
    : QAbstractTableModel(parent), groups_(std::move(groups))
{
}

void QVCleanupGroupTableModel::setGroupSelected(int row, bool selected)
{
    // Rows out of range return early, so neither the signal nor the handler fires for them.
    if (row < 0 || size_t(row) >= groups_.size())
        return;
    groups_[size_t(row)].selected = selected;
    const QModelIndex box = index(row, SelectColumn);
    // Only the check state of a single cell is reported; the other columns do not change when a
    // group is ticked.
    emit dataChanged(box, box, {Qt::CheckStateRole});
    if (toggledHandler_)
        toggledHandler_();
}

void QVCleanupGroupTableModel::removeFiles(const QVScanNodeList &files)
{
    // Files are matched by node identity, not by path.
    std::set<const QVScanNode *> gone;
    for (const QVScanNodePtr &file : files)
        gone.insert(file.get());
    // A reset is used instead of row removals because several groups can empty at once and the
    // remaining ones change size.
    beginResetModel();
    for (QVCleanupGroup &group : groups_) {
        std::erase_if(group.files, [&](const QVScanNodePtr &file) {
            if (!gone.count(file.get()))
                return false;
            // min never subtracts more than the group holds, so its byte total stops at zero.
            group.bytes -= std::min(group.bytes, file->size());
            return true;
        });
    }
    // Groups left empty are removed; erase_if keeps the remaining groups in their order.
    std::erase_if(groups_, [](const QVCleanupGroup &group) { return group.files.empty(); });
    endResetModel();
}

int QVCleanupGroupTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(groups_.size());
}

int QVCleanupGroupTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QVCleanupGroupTableModel::data(const QModelIndex &index, int role) const
{
    // Rows out of range give an empty QVariant; each column is checked on its own below.
    if (index.row() < 0 || size_t(index.row()) >= groups_.size())
        return {};
    const QVCleanupGroup &group = groups_[size_t(index.row())];
    const int column = index.column();
    if (column == SelectColumn) {
        if (role == Qt::CheckStateRole)
            return group.selected ? Qt::Checked : Qt::Unchecked;
        // The check column has no text, so its tooltip and accessible text name the group instead.
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return QStringLiteral("Review %1").arg(group.title);
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (column) {
        case CategoryColumn:
            return group.title;
        case RiskColumn:
            return group.risk();
        case ItemsColumn:
            // The number of files still in the group.
            return QString::number(group.files.size());
        case SizeColumn:
            return QVFormatByteCount(group.bytes);
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        // Number columns align right and text columns align left, and all are vertically centred.
        return QVariant((column == ItemsColumn || column == SizeColumn ? Qt::AlignRight : Qt::AlignLeft)
                        | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // A long reason is cut short in its column.
        return column == CategoryColumn ? QVariant(QVPlainToolTip(group.title)) : QVariant();
    case Qt::ForegroundRole:
        if (column == RiskColumn)
            return group.generallySafe ? QVSystemGreenColor() : QVSystemOrangeColor();
        return QVPrimaryTextColor();
    default:
        return {};
    }
}

bool QVCleanupGroupTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the check state of the select column can be written; any other edit returns false.
    if (index.column() != SelectColumn || role != Qt::CheckStateRole)
        return false;
    // Any value other than Qt::Checked, partially checked included, unticks the group.
    setGroupSelected(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant QVCleanupGroupTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        // The select column's header is blank; its accessible name comes from the
        // AccessibleTextRole branch below.
        static const char *const titles[ColumnCount] = {"", "Category", "Safety", "Items", "Size"};
        return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QString();
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant((section == ItemsColumn || section == SizeColumn ? Qt::AlignRight : Qt::AlignLeft)
                        | Qt::AlignVCenter);
    if (role == Qt::AccessibleTextRole && section == SelectColumn)
        return QStringLiteral("Selected");
    return {};
}

Qt::ItemFlags QVCleanupGroupTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only the select column can be checked; no cell is editable or selectable.
    if (index.column() == SelectColumn)
        return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled;
}
