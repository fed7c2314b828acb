#pragma once
// The categories of the File-Type Breakdown as a table: "Type" (a bullet
// in the category's colour and its name), "Size" and "Files".

#include "reports/QVFileTypeSegment.h"
#include "reports/QVVisualTableReport.h"

#include <QAbstractTableModel>

#include <vector>

class QVFileTypeTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TypeColumn, SizeColumn, FilesColumn };

    explicit QVFileTypeTableModel(QObject *parent = nullptr);

    void setSegments(std::vector<QVFileTypeSegment> segments);
    const std::vector<QVFileTypeSegment> &segments() const { return segments_; }

    // The table's column descriptions: Type takes the spare width.
    static std::vector<QVVisualTableColumn> columnDescriptions();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<QVFileTypeSegment> segments_;
};
