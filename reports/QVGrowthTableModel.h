#pragma once
// The rows of Storage Growth's table: Location, Previous, Current and the
// change (titled "Growth"), grown rows in orange and shrunk ones in green.

#include "reports/QVGrowthComparison.h"
#include "reports/QVRowTableModel.h"

class QVGrowthTableModel : public QVRowTableModel<QVGrowthRow> {
    Q_OBJECT
public:
    enum Column { LocationColumn, PreviousColumn, CurrentColumn, ChangeColumn, ColumnCount };

    explicit QVGrowthTableModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};
