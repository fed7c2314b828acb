#pragma once
// The rows of the Scan History table: Date, Location, Size, Change and a
// last column that holds each deletable row's Delete button (set by the
// window as an index widget). Only deletable rows can be selected: the
// scan on show and files already gone never are.

#include "reports/QVRowTableModel.h"
#include "reports/QVScanHistoryList.h"

class QVScanHistoryTableModel : public QVRowTableModel<QVScanHistoryRow> {
    Q_OBJECT
public:
    enum Column { DateColumn, LocationColumn, SizeColumn, ChangeColumn, ActionColumn, ColumnCount };

    explicit QVScanHistoryTableModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The colour of a row's change: secondary when neutral, orange when the
    // location grew, green when it shrank.
    static QColor changeColor(const QVScanHistoryRow &row);
};
