#pragma once
// The rows of the Delete Queue's table: one per queued item, in queue
// order. Three columns: the remove control, the item's name (its path as
// tooltip) and its size.

#include "cleanup/QVDeleteQueue.h"

#include <QAbstractTableModel>

class QVCollectorTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { RemoveColumn, NameColumn, SizeColumn, ColumnCount };

    explicit QVCollectorTableModel(const QVDeleteQueue &queue, QObject *parent = nullptr);

    // The queue changed: every row is read again.
    void reload();

    // What a row calls its item: the name, else the last component of its
    // path, else `fallback`.
    static QString shownName(const QVScanNode &node, const QString &fallback);
    // The spoken name of a row's remove control.
    static QString removeButtonName(const QVScanNode &node);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const QVDeleteQueue &queue_;
};
