#pragma once
// The rows of Storage Growth's table: Location, Previous, Current and the
// change (titled "Growth"), grown rows in orange and shrunk ones in green.

#include "reports/QVGrowthComparison.h"

#include <QAbstractTableModel>

#include <vector>

class QVGrowthTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { LocationColumn, PreviousColumn, CurrentColumn, ChangeColumn, ColumnCount };

    explicit QVGrowthTableModel(QObject *parent = nullptr);

    const std::vector<QVGrowthRow> &rows() const { return rows_; }
    void setRows(std::vector<QVGrowthRow> rows);
    const QVGrowthRow *rowAt(int index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<QVGrowthRow> rows_;
};
