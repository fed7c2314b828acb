#pragma once
// One disk in the Add Hard Disk list: its icon, its name, and a detail line
// with its capacity and kind.

#include <QWidget>

class QLabel;
class QVElidedLabel;

class QVAddDiskCellView : public QWidget {
    Q_OBJECT
public:
    explicit QVAddDiskCellView(QWidget *parent = nullptr);

    QLabel *diskIcon() const { return diskIcon_; }
    QVElidedLabel *nameLabel() const { return nameLabel_; }
    QVElidedLabel *detailLabel() const { return detailLabel_; }

    // Shows the disk; the accessible name reads "name, capacity, kind".
    void setDisk(const QString &name, const QString &capacity, const QString &kind);

private:
    QLabel *diskIcon_;
    QVElidedLabel *nameLabel_;
    QVElidedLabel *detailLabel_;
};
