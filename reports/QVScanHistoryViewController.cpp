/*
 * Builds the Scan History page and drives its two flows: loading the retained scans, and deleting
 * them. On the first appearance, reloadHistory runs the loader on the history-read queue, and
 * applyHistory takes the result back on the main thread. It fills the table model, the summary
 * card and the per-row Delete buttons, then refreshes the footer. A row's Delete button, Delete
 * Selected and the context menu all feed confirmDeletionOfRows, which filters the files and asks
 * for confirmation. removeFiles then deletes them on the utility queue, and finishRemoval reloads
 * the list and reports any failures. historyLoadGeneration_ discards stale loads, and deleting_
 * blocks overlapping removals.
 */
#include "reports/QVScanHistoryViewController.h"

#include "appearance/QVCardView.h"
#include "appearance/QVColors.h"
#include "appearance/QVSpinner.h"
#include "engine/store/QVScanHistoryFiles.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVFileManager.h"
#include "platform/gui/QVLabelStyle.h"
#include "reports/QVHistoryDeleteButton.h"
#include "reports/QVReportPageParts.h"
#include "reports/QVReportTableView.h"
#include "reports/QVScanHistoryTableModel.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <thread>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

// The height given to the report table view for each row.
constexpr int rowHeight = 30;

// stat follows symbolic links and fails for a missing or unreadable path, so any such path counts
// as not a regular file.
bool isRegularFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Same check as isRegularFile, but it accepts only directories.
bool isFolder(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether `path` is a database directly in the History folder.
bool liesInHistory(const std::string &path)
{
    // Only the immediate parent is compared, after both sides are standardized. For example,
    // "H/a.db" passes when H is the History folder, while "H/sub/a.db" fails because its parent is
    // "H/sub".
    return !path.empty()
        && QVStandardizePath(QVDeletingLastPathComponent(path))
        == QVStandardizePath(QVScanHistoryViewController::historyDirectory());
}

// What let go of a scan's tree is destroyed a moment later (views are
// deleted once the window's event loop runs again): a store of `file`
// still open is waited for briefly before its removal is refused.
void waitUntilClosed(const std::string &file)
{
    using namespace std::chrono_literals;
    // This polls every 20 ms for at most 2 s and then returns whether or not the store closed. It
    // runs inside the utility-queue task, so the main thread's event loop keeps running and can
    // destroy the views that hold the store.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (QVScanStore::isOpenAtURL(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
}

QString plural(size_t count, const char *one, const char *many)
{
    // Only a count of exactly 1 is singular: 0 and 2 both give the plural.
    return QString::fromUtf8(count == 1 ? one : many);
}

QPushButton *makePushButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    // The accessible name matches the visible title, so assistive tools read the same text.
    button->setAccessibleName(title);
    return button;
}

// The red "Delete Selected" look: white text on the system red, fainter
// while there is nothing to delete.
QString deleteSelectedStyle()
{
    // The disabled rule reuses the red's own components with alpha 115 of 255 (about 45%), so the
    // disabled button keeps the same hue, only faded.
    const QColor red = QVSystemRedColor();
    return QStringLiteral("QPushButton { background: %1; border: none; border-radius: 6px; color: white;"
                          " font-size: 13px; font-weight: 500; padding: 4px 14px; }"
                          " QPushButton:disabled { background: rgba(%2, %3, %4, 115); color: rgba(255, 255, 255, 115); }")
        .arg(red.name())
        .arg(red.red())
        .arg(red.green())
        .arg(red.blue());
}

} // namespace

// An absent scope path becomes the empty string, which subtitle() and the load query treat as "all
// locations". An absent name becomes empty, which subtitle() replaces with "this location".
QVScanHistoryViewController::QVScanHistoryViewController(const std::optional<std::string> &scopePath,
                                                         const std::optional<QString> &scopeName,
                                                         const std::optional<std::string> &currentScanURL,
                                                         std::optional<double> currentScanDate, QObject *parent)
    : QVSheetController(parent),
      scopePath_(scopePath ? QVStandardizePath(*scopePath) : std::string()),
      scopeName_(scopeName.value_or(QString())),
      currentScanURL_(currentScanURL),
      currentScanDate_(currentScanDate)
{
}

// Defaulted; the widgets are owned by the Qt parent chain.
QVScanHistoryViewController::~QVScanHistoryViewController() = default;

std::string QVScanHistoryViewController::historyDirectory()
{
    // Recomputed on every call rather than cached, so each load, removal and folder check uses the
    // current setting.
    return QVPathFromUserText(QVScanHistoryDirectory());
}

QString QVScanHistoryViewController::subtitle() const
{
    if (scopePath_.empty())
        return QStringLiteral("Retained scans across all disks and folders.");
    // For example, scope name "Documents" gives "Retained scans for Documents.".
    return QStringLiteral("Retained scans for %1.")
        .arg(scopeName_.isEmpty() ? QStringLiteral("this location") : scopeName_);
}

const std::vector<QVScanHistoryRow> &QVScanHistoryViewController::rows() const
{
    // model_ stays null until the view is built; the function-local static empty vector gives
    // callers a reference that is always valid.
    static const std::vector<QVScanHistoryRow> none;
    return model_ ? model_->rows() : none;
}

// MARK: Building the view

QWidget *QVScanHistoryViewController::loadView()
{
    // Each build step appends to root's vertical layout, so the call order here is the on-screen
    // order: title, subtitle, card, Details heading, table area, footer. The layout must be
    // installed on root before buildTable and buildFooter, because they reach it through
    // root->layout().
    QWidget *root = QVMakeReportPage();
    root->setObjectName(QStringLiteral("scanHistory"));
    root->setMinimumSize(560, 400);
    // root_ is a QPointer, so alertWindow yields null once the page is destroyed.
    root_ = root;

    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(20, 22, 20, 20);
    layout->setSpacing(0);
    QLabel *title = QVMakeReportTitle(QStringLiteral("Scan History"));
    QLabel *subtitle = QVMakeReportSubtitle(this->subtitle());
    subtitle->setWordWrap(true);
    for (QLabel *label : {title, subtitle}) {
        label->setParent(root);
        label->setContentsMargins(4, 0, 0, 0);
    }
    layout->addWidget(title);
    layout->addSpacing(6);
    layout->addWidget(subtitle);
    layout->addSpacing(18);
    buildCard(root);
    layout->addWidget(card_);
    layout->addSpacing(18);
    detailsLabel_ = QVMakeStyledLabel(QStringLiteral("Details"), 14, QFont::DemiBold, QVPrimaryTextColor());
    detailsLabel_->setParent(root);
    // The Details heading stays hidden until a load returns at least one row.
    detailsLabel_->hide();
    layout->addWidget(detailsLabel_);
    layout->addSpacing(8);
    buildTable(root);
    layout->addSpacing(16);
    buildFooter(root);
    return root;
}

void QVScanHistoryViewController::buildCard(QWidget *root)
{
    card_ = new QVCardView(root);
    card_->setFixedHeight(82);
    auto *caption = QVMakeStyledLabel(QStringLiteral("LATEST SCAN"), 11, QFont::Medium, QVSecondaryTextColor());
    summaryValue_ = QVMakeStyledLabel(QStringLiteral("Loading\u2026"), 20, QFont::DemiBold, QVAccentColor());
    summaryValue_->setAccessibleDescription(QStringLiteral("Latest scan size"));
    summaryDetail_ = QVMakeStyledLabel(QStringLiteral("Reading retained scan history."), 12, QFont::Normal,
                                       QVSecondaryTextColor());
    summaryDetail_->setAccessibleDescription(QStringLiteral("Latest scan"));
    summaryDetail_->setWordWrap(true);
    summaryDetail_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The spinner is created without a parent; the layouts below place it inside the card.
    progress_ = new QVSpinner;
    progress_->setFixedSize(16, 16);

    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(14, 12, 12, 10);
    column->setSpacing(6);
    column->addWidget(caption);
    auto *valueRow = new QHBoxLayout;
    valueRow->setSpacing(16);
    valueRow->addWidget(summaryValue_);
    auto *detailRow = new QHBoxLayout;
    detailRow->setSpacing(10);
    detailRow->addWidget(summaryDetail_, 1);
    detailRow->addWidget(progress_);
    valueRow->addLayout(detailRow, 1);
    column->addLayout(valueRow);
    column->addStretch(1);
    // Spins from construction until applyHistory stops it.
    progress_->startAnimation();
}

void QVScanHistoryViewController::buildTable(QWidget *root)
{
    auto *area = new QWidget(root);
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);

    // Parented to the controller rather than the view, so the model lives as long as the
    // controller.
    model_ = new QVScanHistoryTableModel(this);
    table_ = new QVReportTableView(rowHeight, area);
    table_->setObjectName(QStringLiteral("scanHistoryTable"));
    table_->setAccessibleName(QStringLiteral("Retained scans"));
    table_->setModel(model_);
    table_->setFont(QVPixelFont(13));
    // The action column has no title; it only holds the index widgets that installDeleteButtons
    // adds.
    table_->setColumnDescriptions({{QStringLiteral("date"), QStringLiteral("Date"), 175},
                                   {QStringLiteral("location"), QStringLiteral("Location"), 225, true},
                                   {QStringLiteral("size"), QStringLiteral("Size"), 105, false, true},
                                   {QStringLiteral("change"), QStringLiteral("Change"), 105, false, true},
                                   {QStringLiteral("action"), QString(), 95}});
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Hidden until a load has rows; until then the loading label occupies its place in the same
    // grid cell.
    table_->hide();
    // Any selection change recomputes the footer count and whether Delete Selected is enabled.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateSelectionControls(); });
    // A right click on empty space falls back to the first selected row, or -1 if nothing is
    // selected. contextMenuForRow returns null when the model has no row at that index.
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint &position) {
        const QModelIndex index = table_->indexAt(position);
        int row = index.isValid() ? index.row() : -1;
        if (row < 0) {
            const QModelIndexList selected = table_->selectionModel()->selectedRows();
            row = selected.isEmpty() ? -1 : selected.first().row();
        }
        if (QMenu *menu = contextMenuForRow(row))
            menu->popup(table_->viewport()->mapToGlobal(position));
    });
    // The table and the messages column share grid cell (0, 0), so they overlap.
    grid->addWidget(table_, 0, 0);

    // The loading and empty texts stand in the table's place, 76 below its top.
    auto *messages = new QWidget(area);
    auto *messageColumn = new QVBoxLayout(messages);
    messageColumn->setContentsMargins(40, 76, 40, 0);
    loadingLabel_ = QVMakeStyledLabel(QStringLiteral("Loading scan history\u2026"), 13, QFont::Normal,
                                      QVSecondaryTextColor());
    emptyLabel_ = QVMakeStyledLabel(QString(), 13, QFont::Normal, QVSecondaryTextColor());
    emptyLabel_->setWordWrap(true);
    emptyLabel_->hide();
    for (QLabel *label : {loadingLabel_, emptyLabel_}) {
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        messageColumn->addWidget(label);
    }
    messageColumn->addStretch(1);
    grid->addWidget(messages, 0, 0);
    // Lets clicks and right clicks pass through the overlay to the table beneath it.
    messages->setAttribute(Qt::WA_TransparentForMouseEvents);

    root->layout()->addWidget(area);
    // Stretch factor 1 gives the table area all the spare vertical space; everything else in the
    // column is fixed spacing or natural size.
    static_cast<QVBoxLayout *>(root->layout())->setStretchFactor(area, 1);
}

void QVScanHistoryViewController::buildFooter(QWidget *root)
{
    selectionLabel_ = QVMakeStyledLabel(QStringLiteral("Select scans to remove."), 12, QFont::Normal,
                                        QVSecondaryTextColor());
    selectionLabel_->setAccessibleDescription(QStringLiteral("Selection"));
    openScanFolderButton_ = makePushButton(QStringLiteral("Open Scan Folder"), root);
    deleteSelectedButton_ = makePushButton(QStringLiteral("Delete Selected"), root);
    deleteSelectedButton_->setStyleSheet(deleteSelectedStyle());
    // Stays disabled until the selection contains a deletable row; see updateSelectionControls.
    deleteSelectedButton_->setEnabled(false);
    closeButton_ = QVMakeReportCloseButton(this);
    closeButton_->setParent(root);
    connect(openScanFolderButton_, &QPushButton::clicked, this, [this] { openScanFolder(openScanFolderButton_); });
    connect(deleteSelectedButton_, &QPushButton::clicked, this,
            [this] { deleteSelectedHistoryScans(deleteSelectedButton_); });

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(4, 0, 0, 0);
    footer->setSpacing(10);
    footer->addWidget(selectionLabel_, 1);
    footer->addWidget(openScanFolderButton_);
    footer->addWidget(deleteSelectedButton_);
    footer->addWidget(closeButton_);
    static_cast<QVBoxLayout *>(root->layout())->addLayout(footer);
    // Delete Selected stands as tall as its neighbours.
    deleteSelectedButton_->setFixedHeight(closeButton_->sizeHint().height());
}

void QVScanHistoryViewController::viewDidAppear()
{
    // Later appearances do not reload; further loads come only from explicit reloadHistory calls
    // such as finishRemoval's.
    if (startedLoading_)
        return;
    startedLoading_ = true;
    reloadHistory();
}

// MARK: Loading

void QVScanHistoryViewController::reloadHistory()
{
    // Each load captures its own number, and applyHistory drops any result that is no longer the
    // newest. For example, load 1 is running when a removal starts load 2; if load 1 finishes
    // last, 1 != 2 and its list is ignored.
    const uint64_t generation = ++historyLoadGeneration_;
    // progress_ is null when no view is built yet; the load still runs, and applyHistory builds
    // the view.
    if (progress_) {
        progress_->startAnimation();
        loadingLabel_->show();
        emptyLabel_->hide();
        detailsLabel_->hide();
        table_->hide();
    }
    // The query is assembled on the main thread and captured by value, so the background task
    // never reads the controller's members.
    const QVScanHistoryQuery query{historyDirectory(), scopePath_, currentScanURL_, currentScanDate_};
    QPointer<QVScanHistoryViewController> self(this);
    // loader_ is copied into the task, so a later setLoader does not affect a load already
    // running. self turns null if the controller is destroyed first, and the result is then
    // dropped.
    QVDispatchHistoryRead([self, query, generation, loader = loader_] {
        QVScanHistoryList list = loader(query);
        QVDispatchMain([self, generation, list = std::move(list)]() mutable {
            if (self)
                self->applyHistory(std::move(list), generation);
        });
    });
}

void QVScanHistoryViewController::applyHistory(QVScanHistoryList list, uint64_t generation)
{
    if (generation != historyLoadGeneration_)
        return;
    loaded_ = true;
    // view() is relied on to create model_ and the labels used below when the result arrives
    // before the page was shown.
    if (!model_)
        view();
    // Taken before list.rows is moved into the model.
    const bool hasRows = !list.rows.empty();
    model_->setRows(std::move(list.rows));
    summaryValue_->setText(list.summaryValue);
    summaryDetail_->setText(list.summaryDetail);
    progress_->stopAnimation();
    loadingLabel_->hide();
    detailsLabel_->setVisible(hasRows);
    table_->setVisible(hasRows);
    // The empty-state text is the loader's summary detail, so its wording comes from the loader
    // and not from this page.
    emptyLabel_->setText(list.summaryDetail);
    emptyLabel_->setVisible(!hasRows);
    // Runs after every setRows, so each deletable row of the new list gets a button.
    installDeleteButtons();
    // The new rows may change which selected rows are deletable, so the footer is recomputed.
    updateSelectionControls();
}

void QVScanHistoryViewController::installDeleteButtons()
{
    const std::vector<QVScanHistoryRow> &rows = model_->rows();
    for (size_t index = 0; index < rows.size(); ++index) {
        const QVScanHistoryRow &row = rows[index];
        // Rows that are not deletable get no widget, which is why deleteButtonForRow returns null
        // for them.
        if (!row.isDeletable())
            continue;
        // The cell wraps the button so it can be centred in the column; setIndexWidget hands the
        // cell to the table view.
        auto *cell = new QWidget;
        auto *centre = new QHBoxLayout(cell);
        centre->setContentsMargins(0, 0, 0, 0);
        auto *button = new QVHistoryDeleteButton(cell);
        // The button carries its file's URL, and deleteHistoryScan finds the row by that URL
        // rather than by index.
        button->setArchiveURL(row.archiveURL);
        button->setAccessibleName(QStringLiteral("Delete scan of %1 from %2").arg(row.location, row.date));
        centre->addWidget(button, 0, Qt::AlignCenter);
        connect(button, &QPushButton::clicked, this, [this, button] { deleteHistoryScan(button); });
        table_->setIndexWidget(model_->index(int(index), QVScanHistoryTableModel::ActionColumn), cell);
    }
}

QVHistoryDeleteButton *QVScanHistoryViewController::deleteButtonForRow(int row) const
{
    // A null rowAt rejects indexes for which the model has no row.
    if (!table_ || !model_->rowAt(row))
        return nullptr;
    QWidget *cell = table_->indexWidget(model_->index(row, QVScanHistoryTableModel::ActionColumn));
    // The button is a child of the cell, so findChild locates it.
    return cell ? cell->findChild<QVHistoryDeleteButton *>() : nullptr;
}

// MARK: Selection

std::vector<int> QVScanHistoryViewController::selectedDeletableRows() const
{
    std::vector<int> rows;
    if (!table_)
        return rows;
    // selectedRows reports only fully selected rows. Each one is rechecked for deletability
    // against the current model.
    for (const QModelIndex &index : table_->selectionModel()->selectedRows()) {
        const QVScanHistoryRow *row = model_->rowAt(index.row());
        if (row && row->isDeletable())
            rows.push_back(index.row());
    }
    // Selection order follows the user's clicks, so the rows are sorted to give the ascending
    // order callers expect.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void QVScanHistoryViewController::updateSelectionControls()
{
    if (!deleteSelectedButton_)
        return;
    const size_t count = selectedDeletableRows().size();
    // Kept disabled while a removal runs, matching the deleting_ check in confirmDeletionOfRows.
    deleteSelectedButton_->setEnabled(count > 0 && !deleting_);
    // For example, 1 gives "1 scan selected" and 3 gives "3 scans selected".
    selectionLabel_->setText(count == 0 ? QStringLiteral("Select scans to remove.")
                                        : QStringLiteral("%1 %2 selected").arg(count).arg(plural(count, "scan", "scans")));
}

QMenu *QVScanHistoryViewController::contextMenuForRow(int row)
{
    // Also null before the view is built, when model_ is still null.
    const QVScanHistoryRow *chosen = model_ ? model_->rowAt(row) : nullptr;
    if (!chosen)
        return nullptr;
    // The row becomes the selection (a current row, which cannot be
    // selected, leaves none).
    table_->selectionModel()->select(model_->index(row, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The row is selected even when no menu follows, for example because its file is gone.
    if (!isRegularFile(chosen->archiveURL))
        return nullptr;
    // One menu parented to the table is created once, then cleared and refilled on every request
    // so its action points at the current row.
    if (!contextMenu_) {
        contextMenu_ = new QMenu(table_);
        contextMenu_->setAccessibleName(QStringLiteral("Retained scan"));
    }
    contextMenu_->clear();
    // The URL is copied because `chosen` points into the model's rows, which a reload replaces.
    const std::string archiveURL = chosen->archiveURL;
    QAction *reveal = contextMenu_->addAction(QStringLiteral("Reveal in File Manager"), this,
                                              [this, archiveURL] { revealHistoryScanInFinder(archiveURL); });
    reveal->setObjectName(QStringLiteral("revealHistoryScan"));
    return contextMenu_;
}

// MARK: Actions

void QVScanHistoryViewController::revealHistoryScanInFinder(const std::string &archiveURL)
{
    // Rechecked when the action runs, since the file may have been removed after the menu opened.
    if (!liesInHistory(archiveURL) || !isRegularFile(archiveURL))
        return;
    QVFileManager::revealItems({archiveURL});
}

void QVScanHistoryViewController::openScanFolder(QObject *)
{
    const std::string folder = historyDirectory();
    const bool exists = isFolder(folder);
    // openFolder is tried only when the folder exists; each failure case gets its own message
    // below.
    if (exists && QVFileManager::openFolder(folder))
        return;
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Warning);
    if (exists) {
        alert->setMessageText(QStringLiteral("The scan folder could not be opened."));
        alert->setInformativeText(
            QStringLiteral("No application could open \u201C%1\u201D.").arg(QVDisplayString(folder)));
    } else {
        alert->setMessageText(QStringLiteral("The scan folder is not available."));
        alert->setInformativeText(QStringLiteral("Quorvane creates this folder when it saves the first retained scan."));
    }
    alert->beginSheetModal(alertWindow(), nullptr);
}

void QVScanHistoryViewController::deleteHistoryScan(QVHistoryDeleteButton *sender)
{
    // The button's URL must still lie directly in the History folder.
    if (!sender || !liesInHistory(sender->archiveURL()))
        return;
    // The match uses the current rows, so a button whose file no longer appears does nothing, and
    // a current row is never offered for deletion.
    for (const QVScanHistoryRow &row : rows()) {
        if (row.archiveURL == sender->archiveURL() && !row.current) {
            confirmDeletionOfRows({row});
            return;
        }
    }
}

void QVScanHistoryViewController::deleteSelectedHistoryScans(QObject *)
{
    std::vector<QVScanHistoryRow> chosen;
    for (int index : selectedDeletableRows())
        chosen.push_back(*model_->rowAt(index));
    confirmDeletionOfRows(chosen);
}

void QVScanHistoryViewController::confirmDeletionOfRows(const std::vector<QVScanHistoryRow> &rows)
{
    std::vector<std::string> files;
    std::set<std::string> seen;
    // This drops rows that are current, lie outside History or whose file is gone, and keeps each
    // URL once in first-seen order. Two rows with the same file therefore yield one file and the
    // singular prompt.
    for (const QVScanHistoryRow &row : rows) {
        if (row.current || !liesInHistory(row.archiveURL) || !isRegularFile(row.archiveURL))
            continue;
        if (seen.insert(row.archiveURL).second)
            files.push_back(row.archiveURL);
    }
    // When nothing remains, a removal is running or no view exists, no prompt is shown; the footer
    // is refreshed so the button matches the state.
    if (files.empty() || deleting_ || !isViewLoaded()) {
        updateSelectionControls();
        return;
    }
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Warning);
    if (files.size() == 1) {
        alert->setMessageText(QStringLiteral("Delete this retained scan?"));
        alert->setInformativeText(QStringLiteral("The scan database will be removed permanently."));
    } else {
        alert->setMessageText(QStringLiteral("Delete %1 retained scans?").arg(files.size()));
        alert->setInformativeText(QStringLiteral("The selected scan databases will be removed permanently."));
    }
    alert->addButton(QStringLiteral("Delete"));
    // The files go for good: Return keeps them.
    alert->setDefaultButton(alert->addButton(QStringLiteral("Cancel")));
    QPointer<QVScanHistoryViewController> self(this);
    // Button 0 is the first one added, "Delete"; only that button removes the files. self guards
    // against the controller being destroyed while the sheet is open.
    alert->beginSheetModal(alertWindow(), [self, files](int button) {
        if (self && button == 0)
            self->removeFiles(files);
    });
}

void QVScanHistoryViewController::removeFiles(std::vector<std::string> files)
{
    // Set before any work, so Delete Selected is disabled and new confirmations are refused until
    // finishRemoval.
    deleting_ = true;
    updateSelectionControls();
    // Built on the main thread from the current rows, because the worker must not touch the model;
    // emplace keeps the first location for a repeated URL.
    std::map<std::string, std::string> locationOfFile;
    for (const QVScanHistoryRow &row : rows())
        locationOfFile.emplace(row.archiveURL, row.locationPath);
    // The owner's trees of these scans go first, so their stores close.
    if (retainedScansHandlers_.release)
        retainedScansHandlers_.release(files);
    QPointer<QVScanHistoryViewController> self(this);
    QVDispatchUtility([self, files = std::move(files), locationOfFile = std::move(locationOfFile)] {
        std::vector<std::string> removed;
        std::vector<std::string> locations;
        QStringList failures;
        // Files are removed one at a time in order, and a failure does not stop the rest.
        for (const std::string &file : files) {
            waitUntilClosed(file);
            const std::optional<QVError> error = QVScanHistoryFiles::removeRetainedScan(file);
            if (!error) {
                removed.push_back(file);
                const std::string &location = locationOfFile.at(file);
                // Deduplicated in first-seen order, so removing two scans of the same location
                // reports that location once.
                if (std::find(locations.begin(), locations.end(), location) == locations.end())
                    locations.push_back(location);
                continue;
            }
            const QString reason = error->localizedDescription.isEmpty() ? QStringLiteral("Unknown error")
                                                                          : error->localizedDescription;
            // Each failure becomes a line "file name: reason", with "Unknown error" standing in
            // for an empty description.
            failures.append(QStringLiteral("%1: %2").arg(QVDisplayString(QVLastPathComponent(file)), reason));
        }
        QVDispatchMain([self, removed = std::move(removed), locations = std::move(locations),
                        failures = std::move(failures)] {
            if (self)
                self->finishRemoval(removed, locations, failures);
        });
    });
}

void QVScanHistoryViewController::finishRemoval(const std::vector<std::string> &removed,
                                                const std::vector<std::string> &locations,
                                                const QStringList &failures)
{
    // The list is reloaded whatever the outcome, so removed rows disappear and failed ones stay.
    deleting_ = false;
    reloadHistory();
    // The removed handler is called only when at least one file went, with the files and their
    // distinct locations.
    if (!removed.empty() && retainedScansHandlers_.removed)
        retainedScansHandlers_.removed(removed, locations);
    // Failures are reported only while the view exists to carry the sheet.
    if (failures.isEmpty() || !isViewLoaded())
        return;
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Warning);
    alert->setMessageText(failures.size() == 1
                              ? QStringLiteral("A retained scan could not be deleted.")
                              : QStringLiteral("%1 retained scans could not be deleted.").arg(failures.size()));
    // One line per failed file.
    alert->setInformativeText(failures.join(QLatin1Char('\n')));
    alert->beginSheetModal(alertWindow(), nullptr);
}

QWidget *QVScanHistoryViewController::alertWindow() const
{
    // Null before the page is built or after it is destroyed.
    return root_ ? root_->window() : nullptr;
}
