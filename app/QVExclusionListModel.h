#pragma once
// One exclusion list of the Settings sheet (folders or file patterns) as a
// single-column list. Entries are bytes (a folder's name need not be UTF-8)
// and are shown as plain text: control characters appear as visible symbols,
// and the tooltip shows the entry in full.

#include <QAbstractListModel>

#include <string>
#include <vector>

class QVExclusionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit QVExclusionListModel(QObject *parent = nullptr);

    const std::vector<std::string> &entries() const { return entries_; }
    void setEntries(std::vector<std::string> entries);
    // Appends `entry` unless it is empty or already listed; returns whether
    // it was appended.
    bool appendEntry(const std::string &entry);
    // Removes the entries at the given rows (any order, duplicates allowed).
    void removeEntriesAtRows(QList<int> rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<std::string> entries_;
};
