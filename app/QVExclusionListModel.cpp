/*
 * Keeps the entries as a plain vector and tells attached views of each change through Qt's model
 * notifications. Replacing the whole list sends a reset; appends and removals send single-row
 * inserts and removals.
 */
#include "app/QVExclusionListModel.h"

#include "platform/QVPath.h"
#include "platform/gui/QVPlainText.h"

#include <algorithm>

QVExclusionListModel::QVExclusionListModel(QObject *parent) : QAbstractListModel(parent) {}

void QVExclusionListModel::setEntries(std::vector<std::string> entries)
{
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

bool QVExclusionListModel::appendEntry(const std::string &entry)
{
    if (entry.empty() || std::find(entries_.begin(), entries_.end(), entry) != entries_.end())
        return false;
    const int row = int(entries_.size());
    beginInsertRows(QModelIndex(), row, row);
    entries_.push_back(entry);
    endInsertRows();
    return true;
}

void QVExclusionListModel::removeEntriesAtRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // Sorted highest first and deduplicated, so each removal leaves lower rows' indices valid:
    // rows {1, 3, 1} become {3, 1}, and removing row 3 does not move row 1. Out-of-range rows are
    // skipped.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row < 0 || size_t(row) >= entries_.size())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        entries_.erase(entries_.begin() + row);
        endRemoveRows();
    }
}

int QVExclusionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant QVExclusionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= entries_.size())
        return {};
    const QString entry = QVDisplayString(entries_[size_t(index.row())]);
    if (role == Qt::DisplayRole)
        return QVVisibleText(entry);
    if (role == Qt::ToolTipRole)
        return QVPlainToolTip(entry);
    return {};
}
