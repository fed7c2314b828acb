#pragma once
// The rows of the file-finder sheet's table, one per listed file, in
// columns that depend on the list: the name, the folder (or, for cleanup
// recommendations, the reason), the number of duplicates, and the size.
// Names and paths are shown as plain text, their bytes decoded for display
// only; the nodes stay what every action works on.

#include "engine/QVScanNode.h"
#include "engine/store/QVDuplicateGroups.h"

#include <QAbstractTableModel>
#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

class QVFeatureFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { Name, Location, Duplicates, Size };

    explicit QVFeatureFilesModel(QObject *parent = nullptr);

    // The columns shown, in order (Name and Size always).
    void setColumns(bool location, bool duplicates);
    const std::vector<Column> &columns() const { return columns_; }
    int columnOf(Column column) const;

    // Replaces every row: the view then shows no selection.
    void setRows(QVScanNodeList rows);
    const QVScanNodeList &rows() const { return rows_; }
    QVScanNodePtr nodeAt(int row) const;

    // What the location and duplicates columns read from.
    void setDuplicateGroups(const QVDuplicateGroups *groups) { groups_ = groups; }
    void setCleanupReasons(const std::unordered_map<std::string, QString> *reasons) { reasons_ = reasons; }

    // The texts of a cell, as shown.
    QString nameText(const QVScanNode &node) const;
    QString locationText(const QVScanNode &node) const;
    QString duplicatesText(const QVScanNode &node) const;
    // The number of files in the node's duplicate group (0 without one).
    size_t duplicateCount(const QVScanNode &node) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QVariant display(const QVScanNode &node, Column column) const;

    std::vector<Column> columns_;
    QVScanNodeList rows_;
    const QVDuplicateGroups *groups_ = nullptr;
    const std::unordered_map<std::string, QString> *reasons_ = nullptr;
};
