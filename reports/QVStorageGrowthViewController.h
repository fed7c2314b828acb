#pragma once
// Storage Growth: the folder the browser shows, compared with the same
// folder in an earlier retained scan of its location chosen in a pop-up
// (the newest first). A card gives the net change and the time between
// the scans (with, for a disk's root, when the disk fills at that rate);
// three boxes the bytes added, the bytes removed and the free space now;
// the table the children whose size changed. Rows of children that exist
// now go to the Delete Queue; "Open Cleanup Recommendations" ends the
// sheet and opens Guided Cleanup.
//
// Made on the main thread from what the producer found; an earlier scan's
// children are read (on a pool) only when it is chosen.

#include "cleanup/QVMoveHandler.h"
#include "platform/gui/QVSheetController.h"
#include "reports/QVGrowthBaselines.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVGrowthTableModel;
class QVReportTableView;

class QVStorageGrowthViewController : public QVSheetController {
    Q_OBJECT
public:
    // `now`: the folder now; `folderName` its name ("" for none);
    // `baselines`: the earlier scans holding it, newest first, with the
    // comparison with the first one when it was made already (`first`).
    QVStorageGrowthViewController(QVGrowthFolder now, QString folderName, QVGrowthQuery query,
                                  std::vector<QVGrowthBaseline> baselines, std::optional<QVGrowthComparison> first,
                                  QObject *parent = nullptr);
    ~QVStorageGrowthViewController() override;

    const std::vector<QVGrowthBaseline> &baselines() const { return baselines_; }
    const std::vector<QVGrowthRow> &rows() const;
    // The comparison shown, once its earlier scan has been read.
    const std::optional<QVGrowthComparison> &comparison() const { return comparison_; }

    // Hands the chosen rows' children to the Delete Queue.
    void setMoveHandler(QVMoveHandler handler) { moveHandler_ = std::move(handler); }
    // Ends this sheet and opens Guided Cleanup.
    void setCleanupHandler(std::function<void()> handler) { cleanupHandler_ = std::move(handler); }

    // What reads an earlier scan's folder off the main thread:
    // QVReadGrowthBaseline unless replaced (a test holds a read back).
    using BaselineReader = std::function<std::optional<QVGrowthFolder>(const QVGrowthBaseline &,
                                                                       const QVGrowthQuery &, QVError *)>;
    void setBaselineReader(BaselineReader reader) { baselineReader_ = std::move(reader); }

    // The pop-up's action: compares with the chosen earlier scan, read and
    // compared on a pool the first time it is chosen.
    void comparisonChanged(int index);
    void selectionChanged();
    void addSelected(QObject *sender = nullptr);
    void openCleanup(QObject *sender = nullptr);
    // Whether a chosen earlier scan is still being read.
    bool isReadingBaseline() const { return readingIndex_.has_value(); }

    // The views (null until the view is built).
    QComboBox *comparisonPopup() const { return comparisonPopup_; }
    QLabel *netValue() const { return netValue_; }
    QLabel *summaryDetail() const { return summaryDetail_; }
    QLabel *addedValue() const { return addedValue_; }
    QLabel *removedValue() const { return removedValue_; }
    QLabel *freeValue() const { return freeValue_; }
    QVReportTableView *tableView() const { return tableView_; }
    QPushButton *queueButton() const { return queueButton_; }
    QPushButton *cleanupButton() const { return cleanupButton_; }
    QPushButton *closeButton() const { return closeButton_; }

protected:
    QWidget *loadView() override;

private:
    QWidget *makeHeader();
    QWidget *makeCard();
    QWidget *makeMetrics();
    QWidget *makeTable();
    QWidget *makeButtons();
    void show(const QVGrowthComparison &comparison);
    void showNoBaseline();
    void showUnreadable(const QVError &error);
    void readBaseline(int index);

    // Shared with the reads on the pool: a folder may hold many children.
    std::shared_ptr<const QVGrowthFolder> now_;
    QString folderName_;
    QVGrowthQuery query_;
    std::vector<QVGrowthBaseline> baselines_;
    // The comparisons made so far, by the index of their earlier scan.
    std::map<int, QVGrowthComparison> comparisons_;
    std::optional<QVGrowthComparison> comparison_;
    std::optional<int> readingIndex_;
    uint64_t readGeneration_ = 0;
    BaselineReader baselineReader_ = QVReadGrowthBaseline;
    QVMoveHandler moveHandler_;
    std::function<void()> cleanupHandler_;

    QVGrowthTableModel *model_ = nullptr;
    QComboBox *comparisonPopup_ = nullptr;
    QLabel *netValue_ = nullptr;
    QLabel *summaryDetail_ = nullptr;
    QLabel *addedValue_ = nullptr;
    QLabel *removedValue_ = nullptr;
    QLabel *freeValue_ = nullptr;
    QVReportTableView *tableView_ = nullptr;
    QPushButton *queueButton_ = nullptr;
    QPushButton *cleanupButton_ = nullptr;
    QPushButton *closeButton_ = nullptr;
};
