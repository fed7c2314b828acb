#pragma once
// The rows of the Scan History table: Date, Location, Size, Change and a
// last column that holds each deletable row's Delete button (set by the
// window as an index widget). Only deletable rows can be selected: the
// scan on show and files already gone never are.

#include "reports/QVScanHistoryList.h"

#include <QAbstractTableModel>

#include <vector>

class QVScanHistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { DateColumn, LocationColumn, SizeColumn, ChangeColumn, ActionColumn, ColumnCount };

    explicit QVScanHistoryTableModel(QObject *parent = nullptr);

    const std::vector<QVScanHistoryRow> &rows() const { return rows_; }
    void setRows(std::vector<QVScanHistoryRow> rows);
    // The row at `index`, or null outside the rows.
    const QVScanHistoryRow *rowAt(int index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The colour of a row's change: secondary when neutral, orange when the
    // location grew, green when it shrank.
    static QColor changeColor(const QVScanHistoryRow &row);

private:
    std::vector<QVScanHistoryRow> rows_;
};
