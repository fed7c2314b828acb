#pragma once
// The groups of Guided Cleanup's table: a check box to tick the group, its
// reason, its safety label (green when generally safe, orange otherwise),
// its number of items and their size. Ticking changes only the group's
// "selected" mark.

#include "reports/QVCleanupPlan.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

class QVCleanupGroupTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { SelectColumn, CategoryColumn, RiskColumn, ItemsColumn, SizeColumn, ColumnCount };

    explicit QVCleanupGroupTableModel(std::vector<QVCleanupGroup> groups, QObject *parent = nullptr);

    const std::vector<QVCleanupGroup> &groups() const { return groups_; }
    // Ticks or unticks the group at `row`; a row outside the groups is
    // ignored. Told to the toggled handler.
    void setGroupSelected(int row, bool selected);
    void setToggledHandler(std::function<void()> handler) { toggledHandler_ = std::move(handler); }
    // Takes `files` (those handed to the Delete Queue) out of the groups,
    // with their sizes; a group left without files goes.
    void removeFiles(const QVScanNodeList &files);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<QVCleanupGroup> groups_;
    std::function<void()> toggledHandler_;
};
