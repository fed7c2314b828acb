#pragma once
// A flat table model over a vector of rows that the window replaces whole:
// the row storage, the counts and the bounds-checked row lookup that every
// such report table shares. Subclasses give the cells and the titles.

#include <QAbstractTableModel>

#include <utility>
#include <vector>

template <typename Row>
class QVRowTableModel : public QAbstractTableModel {
public:
    QVRowTableModel(int columnCount, QObject *parent) : QAbstractTableModel(parent), columnCount_(columnCount) {}

    const std::vector<Row> &rows() const { return rows_; }

    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }

    // The row at `index`, or null outside the rows.
    const Row *rowAt(int index) const
    {
        return index >= 0 && size_t(index) < rows_.size() ? &rows_[size_t(index)] : nullptr;
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columnCount_; }

private:
    std::vector<Row> rows_;
    int columnCount_;
};
