#pragma once
// The rows of a visual table report as a Qt table model: one column per
// column description, each cell the row's text under the column's key
// (empty when the row has none), aligned and coloured as its column says.
// Read-only; the content is fixed when the model is made.

#include "reports/QVVisualTableReport.h"

#include <QAbstractTableModel>

#include <vector>

class QVVisualTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    QVVisualTableModel(std::vector<QVVisualTableColumn> columns, std::vector<QVVisualTableRow> rows,
                       QObject *parent = nullptr);

    const std::vector<QVVisualTableColumn> &columns() const { return columns_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The cell's text as shown (visible symbols for control characters).
    QString cellText(int row, int column) const;

private:
    std::vector<QVVisualTableColumn> columns_;
    std::vector<QVVisualTableRow> rows_;
};
