#pragma once
// Storage Health: a read-only dashboard of the scan on show. Four cards
// (how full its disk is, free space, free space including what can be
// purged, and the disk's capacity or the folder's scanned size), the growth
// trend since the newest earlier scan of its location, and the largest
// top-level items with their share of the scan.
//
// Made on the main thread from what QVGatherStorageHealth found.

#include "platform/gui/QVSheetController.h"
#include "reports/QVStorageHealth.h"

class QLabel;
class QPushButton;
class QStandardItemModel;
class QVReportTableView;

class QVStorageHealthViewController : public QVSheetController {
    Q_OBJECT
public:
    // A missing trend reads "No comparison is available yet.".
    explicit QVStorageHealthViewController(QVStorageHealthData data, QObject *parent = nullptr);
    ~QVStorageHealthViewController() override;

    const QVStorageHealthData &data() const { return data_; }
    const QString &trendText() const { return data_.trendText; }

    // The views (null until the view is built).
    QLabel *statusValue() const { return statusValue_; }
    QLabel *statusDetail() const { return statusDetail_; }
    QLabel *freeValue() const { return freeValue_; }
    QLabel *availableValue() const { return availableValue_; }
    QLabel *capacityTitle() const { return capacityTitle_; }
    QLabel *capacityValue() const { return capacityValue_; }
    QLabel *trendLabel() const { return trendLabel_; }
    QVReportTableView *tableView() const { return tableView_; }
    QPushButton *closeButton() const { return closeButton_; }

protected:
    QWidget *loadView() override;

private:
    QWidget *makeCards();
    QWidget *makeTrend();
    QWidget *makeTable();
    // A card of the row: its title, value (in `color`, when given) and
    // detail; the value and detail labels are answered.
    QWidget *card(const QString &title, const QString &value, const QString &detail, const QColor &color,
                  QLabel **valueLabel, QLabel **detailLabel = nullptr, QLabel **titleLabel = nullptr);

    QVStorageHealthData data_;
    QStandardItemModel *model_ = nullptr;
    QLabel *statusValue_ = nullptr;
    QLabel *statusDetail_ = nullptr;
    QLabel *freeValue_ = nullptr;
    QLabel *availableValue_ = nullptr;
    QLabel *capacityTitle_ = nullptr;
    QLabel *capacityValue_ = nullptr;
    QLabel *trendLabel_ = nullptr;
    QVReportTableView *tableView_ = nullptr;
    QPushButton *closeButton_ = nullptr;
};
