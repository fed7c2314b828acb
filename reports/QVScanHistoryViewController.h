#pragma once
// The content of the Scan History window: the retained scans (the History
// folder's scan databases), newest first, each with its change since the
// previous retained scan of its location, read from their metadata in the
// background the first time the view is shown. From it the user removes
// retained scans for good (a row's Delete button, or Delete Selected),
// shows one in the file manager, and opens the History folder.
//
// Opened for all locations (the overview) or for the location of the scan
// on show (the browser), whose own retained copy is then marked current:
// it cannot be selected, has no Delete button and is never deleted here.
// The presenter builds the window, shows this controller's view in it and
// ends it in closeHandler. Main thread only.

#include "platform/gui/QVSheetController.h"
#include "reports/QVRetainedScansHandlers.h"
#include "reports/QVScanHistoryList.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QVCardView;
class QVReportTableView;
class QVHistoryDeleteButton;
class QVScanHistoryTableModel;
class QVSpinner;
class QWidget;

class QVScanHistoryViewController : public QVSheetController {
    Q_OBJECT
public:
    // An empty scope path lists every location's scans; otherwise only
    // those of that location (compared after standardizing), under its name.
    QVScanHistoryViewController(const std::optional<std::string> &scopePath, const std::optional<QString> &scopeName,
                                const std::optional<std::string> &currentScanURL,
                                std::optional<double> currentScanDate, QObject *parent = nullptr);
    ~QVScanHistoryViewController() override;

    QString subtitle() const;
    const std::string &scopePath() const { return scopePath_; }
    const std::optional<std::string> &currentScanURL() const { return currentScanURL_; }
    const std::optional<double> &currentScanDate() const { return currentScanDate_; }

    // The History folder; not created here.
    static std::string historyDirectory();

    // --- Handlers set by the opener ----------------------------------------

    // Asked around the removal of retained scans the user confirmed (see
    // QVRetainedScansHandlers).
    void setRetainedScansHandlers(QVRetainedScansHandlers handlers) { retainedScansHandlers_ = std::move(handlers); }

    // --- Loading -------------------------------------------------------------

    // Starts a background load of the list; a load still running is
    // superseded, and only the newest result is shown.
    void reloadHistory();
    // What a load runs off the main thread: QVLoadScanHistory unless
    // replaced (a test holds loads back with it).
    using Loader = std::function<QVScanHistoryList(const QVScanHistoryQuery &query)>;
    void setLoader(Loader loader) { loader_ = std::move(loader); }
    bool hasLoaded() const { return loaded_; }
    uint64_t historyLoadGeneration() const { return historyLoadGeneration_; }
    const std::vector<QVScanHistoryRow> &rows() const;

    // --- Views (null until the view is built) --------------------------------

    QVReportTableView *table() const { return table_; }
    QLabel *summaryValue() const { return summaryValue_; }
    QLabel *summaryDetail() const { return summaryDetail_; }
    QLabel *emptyLabel() const { return emptyLabel_; }
    QLabel *loadingLabel() const { return loadingLabel_; }
    QLabel *detailsLabel() const { return detailsLabel_; }
    QLabel *selectionLabel() const { return selectionLabel_; }
    QVSpinner *progress() const { return progress_; }
    QPushButton *openScanFolderButton() const { return openScanFolderButton_; }
    QPushButton *deleteSelectedButton() const { return deleteSelectedButton_; }
    QPushButton *closeButton() const { return closeButton_; }
    // The Delete button of a row; null for a row that has none.
    QVHistoryDeleteButton *deleteButtonForRow(int row) const;

    // --- Actions ---------------------------------------------------------------

    void updateSelectionControls();
    // The indexes of the selected rows that can be deleted, ascending.
    std::vector<int> selectedDeletableRows() const;
    // The menu a right click on `row` opens (after selecting the row alone
    // when it can be selected); null when the row offers nothing.
    QMenu *contextMenuForRow(int row);
    // Shows the saved scan at the byte path `archiveURL` (a file in the
    // History folder) in the desktop's file manager.
    void revealHistoryScanInFinder(const std::string &archiveURL);
    void openScanFolder(QObject *sender);
    void deleteHistoryScan(QVHistoryDeleteButton *sender);
    void deleteSelectedHistoryScans(QObject *sender);
    // Asks for confirmation, then removes the rows' files that can be
    // removed: not current, in the History folder, still there.
    void confirmDeletionOfRows(const std::vector<QVScanHistoryRow> &rows);
    // Whether removals confirmed by the user are still under way.
    bool isDeleting() const { return deleting_; }

protected:
    QWidget *loadView() override;
    // The first appearance starts the first load.
    void viewDidAppear() override;

private:
    void buildCard(QWidget *root);
    void buildTable(QWidget *root);
    void buildFooter(QWidget *root);
    void applyHistory(QVScanHistoryList list, uint64_t generation);
    void installDeleteButtons();
    void removeFiles(std::vector<std::string> files);
    void finishRemoval(const std::vector<std::string> &removed, const std::vector<std::string> &locations,
                       const QStringList &failures);
    QWidget *alertWindow() const;

    std::string scopePath_;
    QString scopeName_;
    std::optional<std::string> currentScanURL_;
    std::optional<double> currentScanDate_;
    uint64_t historyLoadGeneration_ = 0;
    bool startedLoading_ = false;
    bool loaded_ = false;
    bool deleting_ = false;

    QPointer<QWidget> root_;
    QVScanHistoryTableModel *model_ = nullptr;
    QVReportTableView *table_ = nullptr;
    QVCardView *card_ = nullptr;
    QLabel *summaryValue_ = nullptr;
    QLabel *summaryDetail_ = nullptr;
    QVSpinner *progress_ = nullptr;
    QLabel *detailsLabel_ = nullptr;
    QLabel *emptyLabel_ = nullptr;
    QLabel *loadingLabel_ = nullptr;
    QLabel *selectionLabel_ = nullptr;
    QPushButton *openScanFolderButton_ = nullptr;
    QPushButton *deleteSelectedButton_ = nullptr;
    QPushButton *closeButton_ = nullptr;
    QMenu *contextMenu_ = nullptr;

    Loader loader_ = QVLoadScanHistory;
    QVRetainedScansHandlers retainedScansHandlers_;
};
