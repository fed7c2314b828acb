#pragma once
// One exclusion list of the Settings sheet (folders or file patterns) as a
// single-column list. Entries are shown as plain text: control characters
// appear as visible symbols, and the tooltip shows the entry in full.

#include <QAbstractListModel>
#include <QStringList>

class QVExclusionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit QVExclusionListModel(QObject *parent = nullptr);

    const QStringList &entries() const { return entries_; }
    void setEntries(const QStringList &entries);
    // Appends `entry` unless it is empty or already listed; returns whether
    // it was appended.
    bool appendEntry(const QString &entry);
    // Removes the entries at the given rows (any order, duplicates allowed).
    void removeEntriesAtRows(QList<int> rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QStringList entries_;
};
