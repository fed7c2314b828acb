#include "app/QVExclusionListModel.h"

#include "platform/gui/QVPlainText.h"

#include <algorithm>

QVExclusionListModel::QVExclusionListModel(QObject *parent) : QAbstractListModel(parent) {}

void QVExclusionListModel::setEntries(const QStringList &entries)
{
    beginResetModel();
    entries_ = entries;
    endResetModel();
}

bool QVExclusionListModel::appendEntry(const QString &entry)
{
    if (entry.isEmpty() || entries_.contains(entry))
        return false;
    const int row = int(entries_.size());
    beginInsertRows(QModelIndex(), row, row);
    entries_.append(entry);
    endInsertRows();
    return true;
}

void QVExclusionListModel::removeEntriesAtRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row < 0 || row >= entries_.size())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        entries_.removeAt(row);
        endRemoveRows();
    }
}

int QVExclusionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant QVExclusionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= entries_.size())
        return {};
    const QString &entry = entries_.at(index.row());
    if (role == Qt::DisplayRole)
        return QVVisibleText(entry);
    if (role == Qt::ToolTipRole)
        return QVPlainToolTip(entry);
    return {};
}
