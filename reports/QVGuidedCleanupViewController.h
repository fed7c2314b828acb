#pragma once
// Guided Cleanup: the cleanup candidates below the folder the browser
// shows, grouped by reason, each group labelled "Generally safe" or
// "Review recommended". The user ticks groups and opens a review sheet
// listing every file of them; only what the user approves there goes to
// the Delete Queue. Nothing is ticked or queued automatically.
//
// Made on the main thread from the groups the producer built.

#include "cleanup/QVFeatureFilesViewController.h"
#include "cleanup/QVMoveHandler.h"
#include "platform/gui/QVSheetController.h"
#include "reports/QVCleanupPlan.h"

#include <QPointer>

#include <vector>

class QLabel;
class QPushButton;
class QVCleanupGroupTableModel;
class QVReportTableView;
class QVSheetWindow;

class QVGuidedCleanupViewController : public QVSheetController {
    Q_OBJECT
public:
    // The plan for `rootNode`: its items grouped (QVBuildCleanupGroups).
    QVGuidedCleanupViewController(QVScanNodePtr rootNode, std::vector<QVCleanupGroup> groups,
                                  QObject *parent = nullptr);
    ~QVGuidedCleanupViewController() override;

    const QVScanNodePtr &rootNode() const { return rootNode_; }
    const std::vector<QVCleanupGroup> &groups() const;

    // Receives the files the user moves from the review sheet; answers
    // those the Delete Queue accepted, which then leave the groups.
    void setMoveHandler(QVMoveHandler handler) { moveHandler_ = std::move(handler); }

    // A group's check box: ticks or unticks it. A row outside the groups
    // is ignored.
    void toggleGroup(int row, bool selected);
    // The summary line and whether the review can open.
    void updateSelectionSummary();
    // Opens the review sheet of every file of the ticked groups, group by
    // group; nothing without any or while a review is open.
    void review(QObject *sender = nullptr);

    // The views (null until the view is built).
    QVReportTableView *tableView() const { return tableView_; }
    QLabel *selectionSummary() const { return selectionSummary_; }
    QPushButton *reviewButton() const { return reviewButton_; }
    QPushButton *closeButton() const { return closeButton_; }
    // The review sheet and its list while it is open, else null.
    QVSheetWindow *reviewSheet() const { return reviewSheet_.data(); }
    QVFeatureFilesViewController *reviewController() const { return reviewController_.data(); }

protected:
    QWidget *loadView() override;

private:
    QWidget *makeNotice();
    QWidget *makeTable();
    QWidget *makeFooter();

    QVScanNodePtr rootNode_;
    QVCleanupGroupTableModel *model_;
    QVMoveHandler moveHandler_;
    QVReportTableView *tableView_ = nullptr;
    QLabel *selectionSummary_ = nullptr;
    QPushButton *reviewButton_ = nullptr;
    QPushButton *closeButton_ = nullptr;
    QPointer<QVSheetWindow> reviewSheet_;
    QPointer<QVFeatureFilesViewController> reviewController_;
};
