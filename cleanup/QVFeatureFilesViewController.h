#pragma once
// The file-finder sheet ("feature files" is the code's word for the file
// finders): a list of files below a folder, from which the user sends
// files to the Delete Queue. The Tools menu opens it to find the largest
// files, to search names, to find duplicates and to list cleanup
// recommendations; the reports open it with a list of their own (a file
// type, a cleanup group), and it opens itself, nested, for one group of
// duplicates.
//
// The list is gathered on a pool the first time the sheet appears
// (QVFeatureFilesGathering) and shown as it arrives; a duplicate check
// shows its progress as it goes. The rows are
// derived from what was gathered (QVFeatureFilesResults): at most 500
// (1,000 for a report's list), a search keeping the names that match what
// is typed. A name search answers each keystroke on a pool from the index
// of names gathered, the newest keystroke winning; the window never waits
// for a whole-tree question.
//
// "Add to Delete Queue" hands the chosen files to the move handler, which
// answers those the queue accepted: only those leave the list. Every
// rebuild of the rows clears the selection, so the button never sends
// rows the user did not choose.
//
// Main thread only.

#include "cleanup/QVExcludedPaths.h"
#include "cleanup/QVFeatureFilesMode.h"
#include "cleanup/QVMoveHandler.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVDuplicateGroups.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVError.h"
#include "platform/gui/QVPreviewPanel.h"
#include "platform/gui/QVSheetController.h"
#include "platform/gui/QVSheetWindow.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVFeatureFilesModel;
class QVFileNameIndex;
class QVKeyTableView;
class QVSpinner;
struct QVFeatureFilesGathered;

class QVFeatureFilesViewController : public QVSheetController {
    Q_OBJECT
public:
    // A finder of `mode` below `rootNode`, leaving out `excludedPaths` (the
    // Delete Queue's items) and everything below them.
    QVFeatureFilesViewController(QVScanNodePtr rootNode, QVFeatureFilesMode mode,
                                 std::vector<std::string> excludedPaths, QObject *parent = nullptr);
    ~QVFeatureFilesViewController() override;

    // A report's list of `files` (a preset list of at most 1,000 rows
    // unless the opener lifts the limit), headed "<category> Files", or
    // "Selected" without a category.
    static std::unique_ptr<QVFeatureFilesViewController> withFiles(QVScanNodeList files,
                                                                   std::optional<QString> categoryName,
                                                                   QVScanNodePtr rootNode);
    // One group of duplicates, all of it, headed "Matching Duplicates",
    // with the folder of each file.
    static std::unique_ptr<QVFeatureFilesViewController> withDuplicateFiles(QVScanNodeList files,
                                                                            QVScanNodePtr rootNode);

    // --- What the sheet lists ---------------------------------------------

    const QVScanNodePtr &rootNode() const { return rootNode_; }
    QVFeatureFilesMode mode() const { return mode_; }
    const std::vector<std::string> &excludedPaths() const { return excludedPaths_; }
    // The gathered files, larger first; the rows are derived from them.
    const QVScanNodeList &allFiles() const { return allFiles_; }
    // The rows shown, in order.
    const QVScanNodeList &results() const;
    const QVScanNodeList &previewNodes() const { return previewNodes_; }
    const QVDuplicateGroups &duplicateGroupsByPath() const { return duplicateGroupsByPath_; }
    const std::unordered_map<std::string, QString> &cleanupReasonsByPath() const { return cleanupReasonsByPath_; }
    const std::optional<QString> &fileTypeCategory() const { return fileTypeCategory_; }
    const std::optional<QVScanNodeList> &presetFiles() const { return presetFiles_; }
    bool limitsFileTypeCategoryResults() const { return limitsFileTypeCategoryResults_; }
    bool loadedFiles() const { return loadedFiles_; }
    uint64_t searchGeneration() const { return searchGeneration_; }

    // Set by an opener before the view is built.
    const std::optional<QString> &headingOverride() const { return headingOverride_; }
    void setHeadingOverride(std::optional<QString> heading) { headingOverride_ = std::move(heading); }
    const std::optional<QString> &detailOverride() const { return detailOverride_; }
    void setDetailOverride(std::optional<QString> detail) { detailOverride_ = std::move(detail); }
    bool showsLocationColumn() const { return showsLocationColumn_; }
    void setShowsLocationColumn(bool shows) { showsLocationColumn_ = shows; }
    // Whether a preset list shows at most 1,000 rows ("Top 1,000 files").
    void setLimitsFileTypeCategoryResults(bool limits) { limitsFileTypeCategoryResults_ = limits; }

    // Receives the files the user adds to the Delete Queue and answers
    // those accepted. Without one, the chosen files just leave the list.
    const QVMoveHandler &moveHandler() const { return moveHandler_; }
    void setMoveHandler(QVMoveHandler handler) { moveHandler_ = std::move(handler); }

    // --- Views (null until the view is built) ------------------------------

    QVKeyTableView *tableView() const { return tableView_; }
    QVFeatureFilesModel *model() const { return model_; }
    QLineEdit *searchField() const { return searchField_; }
    QLabel *headingLabel() const { return headingLabel_; }
    QLabel *detailLabel() const { return detailLabel_; }
    QLabel *statusLabel() const { return statusLabel_; }
    QPushButton *moveButton() const { return moveButton_; }
    QPushButton *closeButton() const { return closeButton_; }
    QVSpinner *progress() const { return progress_; }
    QVSheetWindow *duplicateGroupSheet() const { return duplicateGroupSheet_.data(); }
    QVFeatureFilesViewController *duplicateGroupController() const { return duplicateGroupController_.data(); }
    QVPreviewPanel *previewPanel() const { return previewPanel_.data(); }

    // --- Results ------------------------------------------------------------

    size_t resultLimit() const;
    // Rebuilds the rows from allFiles(), clears the selection, hides the
    // move button and rewrites the status line. A search over a large list
    // is filtered on a pool; the rows follow when it is done.
    void refreshResults();
    void updateResultCountStatus();

    // --- Actions ------------------------------------------------------------

    QVScanNodeList selectedResultNodes() const;
    // The selected files a preview can show: regular files of a known kind
    // of content, or archives.
    QVScanNodeList selectedPreviewableNodes() const;
    // The menu of a right click on the list: null without a selection.
    QMenu *resultContextMenu();
    void previewSelectedFiles(QObject *sender);
    void revealSelectedFiles(QObject *sender);
    void showDuplicateGroup(QObject *sender);
    // Takes the files the queue accepted out of the lists.
    void removeMovedFiles(const QVScanNodeList &accepted);
    void removeDuplicateNodes(const QVScanNodeList &nodes, const QVScanNodeList &group);
    // The search field's text changed.
    void searchTextDidChange(const QString &text);
    void moveSelectedFiles(QObject *sender);
    // Closes the preview this sheet opened, then ends the sheet through the
    // close handler (or, without one, ends it directly).
    void closeSheet(QObject *sender);
    // Escape and the window's close request close the sheet.
    void close(QObject *sender = nullptr) override;

    // Tells the status line of a gathering's failure.
    static QString readFailureText(const QVError &error);

protected:
    QWidget *loadView() override;
    void viewDidAppear() override;

private:
    void buildTable();
    void buildBottomRow(QWidget *view);
    // A preset list longer than this is put in order on a pool.
    static constexpr size_t presetFilesOrderedInline = 20000;
    static QVScanNodeList orderedPresetFiles(QVScanNodeList files);
    void presetFilesOrdered(QVScanNodeList files);
    void startGathering();
    void gatheringDidFinish(QVFeatureFilesGathered gathered);
    void duplicateProgress(QVScanNodeList files, QVDuplicateGroups groups, bool finished);
    void showRows(QVScanNodeList rows, bool cut);
    void setSpinning(bool spinning);
    void searchNames(const QString &text);
    void tableSelectionDidChange();
    void showStatus(const QString &text);

    QVScanNodePtr rootNode_;
    QVFeatureFilesMode mode_;
    std::vector<std::string> excludedPaths_;
    // The same, prepared for the questions asked on the pools.
    std::shared_ptr<const QVExcludedPaths> excluded_;
    QVMoveHandler moveHandler_;
    QVScanNodeList allFiles_;
    QVScanNodeList previewNodes_;
    QVDuplicateGroups duplicateGroupsByPath_;
    std::unordered_map<std::string, QString> cleanupReasonsByPath_;
    std::optional<QString> fileTypeCategory_;
    std::optional<QVScanNodeList> presetFiles_;
    std::optional<QString> headingOverride_;
    std::optional<QString> detailOverride_;
    bool showsLocationColumn_ = false;
    bool limitsFileTypeCategoryResults_ = false;
    bool loadedFiles_ = false;
    bool gathered_ = false;
    uint64_t searchGeneration_ = 0;
    // Whether the list shown was cut at its limit (the database's, for
    // duplicates, or the rows'): the count line then says "Top". Rows the
    // user takes out do not refill it, and the line then counts what is
    // left.
    bool gatheredCut_ = false;
    bool listCut_ = false;
    std::shared_ptr<const QVFileNameIndex> nameIndex_;
    // Raised when the controller goes: its background work stops early.
    QVCancellationFlag lifetime_;
    // Raised when a newer search replaces the running one.
    std::optional<QVCancellationFlag> searchCancellation_;

    QVKeyTableView *tableView_ = nullptr;
    QVFeatureFilesModel *model_ = nullptr;
    QLineEdit *searchField_ = nullptr;
    QLabel *headingLabel_ = nullptr;
    QLabel *detailLabel_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QPushButton *moveButton_ = nullptr;
    QPushButton *closeButton_ = nullptr;
    QVSpinner *progress_ = nullptr;
    QPointer<QMenu> contextMenu_;
    QPointer<QVPreviewPanel> previewPanel_;
    QPointer<QVSheetWindow> duplicateGroupSheet_;
    QPointer<QVFeatureFilesViewController> duplicateGroupController_;
};
