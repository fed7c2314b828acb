// QVFeatureFilesViewController: the initialisers, the view, and the
// gathering of the list when the sheet first appears.

#include "cleanup/QVFeatureFilesViewController.h"

#include "appearance/QVColors.h"
#include "appearance/QVLocalizedCount.h"
#include "appearance/QVSpinner.h"
#include "cleanup/QVFeatureFilesGathering.h"
#include "cleanup/QVFeatureFilesModel.h"
#include "engine/QVNodeOrder.h"
#include "engine/store/QVFileNameIndex.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVPlainText.h"
#include "platform/gui/QVPreviewPanel.h"
#include "widgets/QVKeyTableView.h"
#include "widgets/QVStyleDeleteQueueButton.h"
#include "widgets/QVTableCellView.h"
#include "widgets/QVTableRowView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The default height, in pixels, of every table row; buildTable sets it on the vertical header
// after lowering that header's minimum section size to 1.
constexpr int rowHeight = 27;
// Keeps the move button at least this wide, since the status label next to it takes all the spare
// width of the bottom row.
constexpr int moveButtonMinimumWidth = 148;

// The root's name for the detail line. A null root gives an empty string. A root with an empty
// name falls back to the last component of its URL.
QString rootNameOf(const QVScanNode *root)
{
    if (!root)
        return QString();
    const std::string_view name = root->nameView();
    return QVVisibleText(name.empty() ? QVDisplayString(QVLastPathComponent(root->url())) : QVDisplayString(name));
}

} // namespace

// excludedPaths_ is declared before excluded_, so excluded_ is built from the member that already
// holds the moved paths and not from the moved-from parameter. showsLocationColumn_ starts at the
// mode's default, and withDuplicateFiles may change it.
QVFeatureFilesViewController::QVFeatureFilesViewController(QVScanNodePtr rootNode, QVFeatureFilesMode mode,
                                                           std::vector<std::string> excludedPaths, QObject *parent)
    : QVSheetController(parent),
      rootNode_(std::move(rootNode)),
      mode_(mode),
      excludedPaths_(std::move(excludedPaths)),
      excluded_(std::make_shared<const QVExcludedPaths>(excludedPaths_)),
      showsLocationColumn_(QVFeatureFilesTexts::showsLocationColumn(mode))
{
}

// The flags are raised before anything is freed, so pooled work that checks them stops early. Each
// QPointer yields null once its object is gone, and deleting null does nothing, so a window closed
// earlier is not freed twice.
QVFeatureFilesViewController::~QVFeatureFilesViewController()
{
    lifetime_.cancel();
    if (searchCancellation_)
        searchCancellation_->cancel();
    delete contextMenu_.data();
    delete previewPanel_.data();
    delete duplicateGroupSheet_.data();
}

// A Preset controller with no excluded paths. Setting presetFiles_ makes viewDidAppear order this
// list instead of gathering one, and the limit flag caps the rows at 1,000.
std::unique_ptr<QVFeatureFilesViewController>
QVFeatureFilesViewController::withFiles(QVScanNodeList files, std::optional<QString> categoryName, QVScanNodePtr rootNode)
{
    auto controller = std::make_unique<QVFeatureFilesViewController>(std::move(rootNode), QVFeatureFilesMode::Preset,
                                                                     std::vector<std::string>());
    controller->fileTypeCategory_ = std::move(categoryName);
    controller->presetFiles_ = std::move(files);
    controller->limitsFileTypeCategoryResults_ = true;
    return controller;
}

// Built on withFiles and then adjusted: the limit is lifted (no row limit), so every file of the
// group is listed, and the location column is turned on so twins with the same name can be told
// apart.
std::unique_ptr<QVFeatureFilesViewController> QVFeatureFilesViewController::withDuplicateFiles(QVScanNodeList files,
                                                                                              QVScanNodePtr rootNode)
{
    auto controller = withFiles(std::move(files), QStringLiteral("Duplicates"), std::move(rootNode));
    controller->headingOverride_ = QStringLiteral("Matching Duplicates");
    controller->detailOverride_ =
        QStringLiteral("These files have identical contents. Select one or more to add them to the delete queue.");
    controller->showsLocationColumn_ = true;
    controller->limitsFileTypeCategoryResults_ = false;
    return controller;
}

// MARK: View

QWidget *QVFeatureFilesViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("featureFiles"));
    // The sheet's starting size in pixels.
    view->resize(720, 520);
    QVSetBackgroundColor(view, QVBackgroundColor());

    headingLabel_ = QVMakeStyledLabel(QVFeatureFilesTexts::heading(mode_, fileTypeCategory_, headingOverride_), 19,
                                      QFont::DemiBold, QVPrimaryTextColor());
    detailLabel_ = QVMakeStyledLabel(
        QVFeatureFilesTexts::detail(mode_, rootNameOf(rootNode_.get()), fileTypeCategory_, detailOverride_), 13,
        QFont::Normal, QVSecondaryTextColor());
    detailLabel_->setWordWrap(true);
    // A child of the view in every mode, shown in the search only.
    searchField_ = new QLineEdit(view);
    searchField_->setPlaceholderText(QStringLiteral("Filename or wildcard, for example *.jpg"));
    searchField_->setAccessibleName(QStringLiteral("Search"));
    searchField_->setClearButtonEnabled(true);
    // The field's clear button shows only an icon; name it for assistive
    // technology and the pointer.
    for (QToolButton *clear : searchField_->findChildren<QToolButton *>()) {
        clear->setAccessibleName(QStringLiteral("Clear"));
        clear->setToolTip(QStringLiteral("Clear"));
    }
    searchField_->setVisible(mode_ == QVFeatureFilesMode::Search);
    // Every edit, including one made by the clear button, reaches searchTextDidChange.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString &text) { searchTextDidChange(text); });
    // This must run before the layout below, which adds tableView_.
    buildTable();

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 22, 20, 20);
    layout->setSpacing(0);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(4, 0, 4, 0);
    texts->setSpacing(7);
    texts->addWidget(headingLabel_);
    texts->addWidget(detailLabel_);
    layout->addLayout(texts);
    if (mode_ == QVFeatureFilesMode::Search) {
        layout->addSpacing(14);
        auto *search = new QHBoxLayout;
        search->setContentsMargins(4, 0, 4, 0);
        search->addWidget(searchField_);
        layout->addLayout(search);
        layout->addSpacing(12);
    } else {
        layout->addSpacing(18);
    }
    // Stretch factor 1 gives the table all the spare height.
    layout->addWidget(tableView_, 1);
    layout->addSpacing(14);
    // This must come after the QVBoxLayout is set on the view, because buildBottomRow casts
    // view->layout() to that type and appends to it. It also creates statusLabel_, which the next
    // line uses.
    buildBottomRow(view);
    // Hidden until the first rows come, then kept up to date.
    statusLabel_->setText(QVFeatureFilesTexts::firstStatus(mode_));
    return view;
}

void QVFeatureFilesViewController::buildTable()
{
    tableView_ = new QVKeyTableView;
    tableView_->setObjectName(QStringLiteral("featureFileList"));
    tableView_->setAccessibleName(QStringLiteral("Files"));
    // The model is parented to the table, so it is destroyed with it.
    model_ = new QVFeatureFilesModel(tableView_);
    model_->setColumns(showsLocationColumn_, QVFeatureFilesTexts::showsDuplicatesColumn(mode_));
    // The model is given the addresses of the controller's own maps rather than copies. The maps
    // later replaced in gatheringDidFinish and duplicateProgress are therefore these same objects.
    model_->setDuplicateGroups(&duplicateGroupsByPath_);
    model_->setCleanupReasons(&cleanupReasonsByPath_);
    tableView_->setModel(model_);
    tableView_->horizontalHeader()->hide();
    tableView_->verticalHeader()->hide();
    tableView_->verticalHeader()->setMinimumSectionSize(1);
    tableView_->verticalHeader()->setDefaultSectionSize(rowHeight);
    tableView_->setShowGrid(false);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setWordWrap(false);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QVSetBackgroundColor(tableView_, QVBackgroundColor());
    QVSetBackgroundColor(tableView_->viewport(), QVBackgroundColor());
    tableView_->setRowView(std::make_unique<QVTableRowView>());

    QHeaderView *columns = tableView_->horizontalHeader();
    columns->setMinimumSectionSize(20);
    // One cell view for each column the model reports for this mode.
    for (int column = 0; column < model_->columnCount(); ++column)
        QVMakeTableCellView(tableView_, column);
    // columnOf gives a negative index for a column this mode lacks, so only location and
    // duplicates are tested. For example, with a location column the name column is interactive at
    // 245 px, the location column stretches and size is fixed at 100 px. Without one, the name
    // column stretches and size gets 120 px.
    const int name = model_->columnOf(QVFeatureFilesModel::Column::Name);
    const int location = model_->columnOf(QVFeatureFilesModel::Column::Location);
    const int duplicates = model_->columnOf(QVFeatureFilesModel::Column::Duplicates);
    const int size = model_->columnOf(QVFeatureFilesModel::Column::Size);
    if (location >= 0) {
        columns->setSectionResizeMode(name, QHeaderView::Interactive);
        columns->resizeSection(name, 245);
        columns->setSectionResizeMode(location, QHeaderView::Stretch);
    } else {
        columns->setSectionResizeMode(name, QHeaderView::Stretch);
    }
    if (duplicates >= 0) {
        columns->setSectionResizeMode(duplicates, QHeaderView::Fixed);
        columns->resizeSection(duplicates, 118);
    }
    columns->setSectionResizeMode(size, QHeaderView::Fixed);
    columns->resizeSection(size, location >= 0 ? 100 : 120);

    // The table keeps these handlers. Guarding with a QPointer means a key press or right click
    // after the controller is gone does nothing; in that case the menu provider returns null.
    QPointer<QVFeatureFilesViewController> self(this);
    tableView_->setSpaceHandler([self] {
        if (self)
            self->previewSelectedFiles(nullptr);
    });
    tableView_->setContextMenuProvider([self]() -> QMenu * { return self ? self->resultContextMenu() : nullptr; });
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelectionDidChange(); });
    // A new model selection after every reset keeps the connection.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { tableSelectionDidChange(); });
}

void QVFeatureFilesViewController::buildBottomRow(QWidget *view)
{
    closeButton_ = new QPushButton(QStringLiteral("Close"));
    closeButton_->setAccessibleName(QStringLiteral("Close"));
    // With auto-default off, Return is left to the move button, which is the sheet's default.
    closeButton_->setAutoDefault(false);
    connect(closeButton_, &QPushButton::clicked, this, [this] { closeSheet(closeButton_); });
    progress_ = new QVSpinner;
    progress_->setFixedSize(16, 16);
    progress_->setAccessibleName(QStringLiteral("Working"));
    // The spinner turns from the start. setSpinning(false) stops it once a list is ready.
    progress_->startAnimation();
    statusLabel_ = QVMakeStyledLabel(QString(), 13, QFont::Normal, QVSecondaryTextColor());
    statusLabel_->setObjectName(QStringLiteral("featureStatus"));
    statusLabel_->setAccessibleDescription(QStringLiteral("Status"));
    moveButton_ = new QPushButton(QStringLiteral("Add to Delete Queue"));
    moveButton_->setAccessibleName(QStringLiteral("Add to Delete Queue"));
    QVStyleDeleteQueueButton(moveButton_);
    moveButton_->setMinimumWidth(moveButtonMinimumWidth);
    // Return sends the chosen rows, as the sheet's default button.
    moveButton_->setDefault(true);
    // The button is hidden until rows are chosen. refreshResults hides it again on every rebuild.
    moveButton_->hide();
    connect(moveButton_, &QPushButton::clicked, this, [this] { moveSelectedFiles(moveButton_); });

    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    row->addWidget(closeButton_);
    row->addSpacing(18);
    row->addWidget(progress_);
    row->addSpacing(8);
    row->addWidget(statusLabel_, 1);
    row->addSpacing(16);
    row->addWidget(moveButton_);
    // This relies on loadView having given the view a QVBoxLayout.
    static_cast<QVBoxLayout *>(view->layout())->addLayout(row);
}

// MARK: Gathering

void QVFeatureFilesViewController::viewDidAppear()
{
    // The list is loaded only on the first appearance. Later appearances keep the rows already
    // shown.
    if (loadedFiles_)
        return;
    loadedFiles_ = true;
    if (!presetFiles_) {
        startGathering();
        return;
    }
    // Lists of up to presetFilesOrderedInline (20,000) files are ordered on the main thread at
    // once.
    if (presetFiles_->size() <= presetFilesOrderedInline) {
        presetFilesOrdered(orderedPresetFiles(*presetFiles_));
        return;
    }
    // A long list (every file of a type below a large folder) is put in
    // order on a pool, with the spinner turning meanwhile.
    QPointer<QVFeatureFilesViewController> self(this);
    // The capture copies the preset list, and the lambda is mutable so that copy can be moved into
    // the ordering. The flag is checked before the work starts. The ordered list travels in a
    // shared_ptr, so posting it to the main thread copies a pointer and not the list.
    QVDispatchUserInitiated([self, files = *presetFiles_, cancelled = lifetime_]() mutable {
        if (cancelled.isCancelled())
            return;
        auto ordered = std::make_shared<QVScanNodeList>(orderedPresetFiles(std::move(files)));
        QVDispatchMain([self, ordered] {
            if (self)
                self->presetFilesOrdered(std::move(*ordered));
        });
    });
}

QVScanNodeList QVFeatureFilesViewController::orderedPresetFiles(QVScanNodeList files)
{
    // Null nodes and files of size 0 are dropped before sorting by size and then name.
    std::erase_if(files, [](const QVScanNodePtr &node) { return !node || node->size() == 0; });
    QVSortNodesBySizeThenName(files);
    return files;
}

void QVFeatureFilesViewController::presetFilesOrdered(QVScanNodeList files)
{
    // Setting gathered_ here also makes duplicateProgress ignore any report that arrives after
    // this.
    allFiles_ = std::move(files);
    gathered_ = true;
    setSpinning(false);
    refreshResults();
}

void QVFeatureFilesViewController::startGathering()
{
    QPointer<QVFeatureFilesViewController> self(this);
    // The callback is invoked on the pool. It copies the files and groups into a main-thread task,
    // which drops them if the controller has gone.
    const QVFeatureFilesGathering::DuplicateProgress progress =
        [self](const QVScanNodeList &files, const QVDuplicateGroups &groups, bool finished) {
            QVDispatchMain([self, files, groups, finished] {
                if (self)
                    self->duplicateProgress(files, groups, finished);
            });
        };
    // The worker receives copies of the mode, the root pointer and the shared exclusion set, so it
    // reads no controller member. The result is posted back in a shared_ptr.
    QVDispatchUserInitiated([self, mode = mode_, root = rootNode_, excluded = excluded_, cancelled = lifetime_,
                             progress] {
        auto gathered = std::make_shared<QVFeatureFilesGathered>(
            QVFeatureFilesGathering::gather(mode, root, *excluded, progress, cancelled));
        QVDispatchMain([self, gathered] {
            if (self)
                self->gatheringDidFinish(std::move(*gathered));
        });
    });
}

// Once gathered_ is set, a late report is dropped so it cannot replace the final lists. While
// checking continues, the status reads, for example, "12 files found • checking more candidates…",
// counting the rows just derived.
void QVFeatureFilesViewController::duplicateProgress(QVScanNodeList files, QVDuplicateGroups groups, bool finished)
{
    if (gathered_)
        return;
    allFiles_ = std::move(files);
    duplicateGroupsByPath_ = std::move(groups);
    refreshResults();
    if (!finished)
        showStatus(QStringLiteral("%1 %2 found \u2022 checking more candidates\u2026")
                       .arg(QVLocalizedCount(results().size()), QVNounForCount(results().size(), "file", "files")));
}

// Every part of the result is moved in, and gatheredCut_ keeps whether the gathering itself was
// cut at a limit.
void QVFeatureFilesViewController::gatheringDidFinish(QVFeatureFilesGathered gathered)
{
    gathered_ = true;
    allFiles_ = std::move(gathered.files);
    duplicateGroupsByPath_ = std::move(gathered.duplicateGroups);
    cleanupReasonsByPath_ = std::move(gathered.cleanupReasons);
    nameIndex_ = std::move(gathered.nameIndex);
    gatheredCut_ = gathered.cut;
    setSpinning(false);
    // In a search, text typed while the gathering ran is answered from the new name index. Blank
    // text, or no index, simply rebuilds the rows.
    if (mode_ == QVFeatureFilesMode::Search && nameIndex_ && !searchField_->text().trimmed().isEmpty())
        searchNames(searchField_->text());
    else
        refreshResults();
    // Said once, after the rows: a later recount counts them again.
    if (gathered.error)
        showStatus(readFailureText(*gathered.error));
    // In a search, focus goes to the field once the names are ready.
    if (mode_ == QVFeatureFilesMode::Search)
        searchField_->setFocus(Qt::OtherFocusReason);
}

QString QVFeatureFilesViewController::readFailureText(const QVError &error)
{
    // An error with an empty description is reported as "Unknown database error".
    const QString reason =
        error.localizedDescription.isEmpty() ? QStringLiteral("Unknown database error") : error.localizedDescription;
    return QStringLiteral("Unable to read the saved scan: %1").arg(reason);
}

void QVFeatureFilesViewController::setSpinning(bool spinning)
{
    // Does nothing before the view is built, while progress_ is still null.
    if (!progress_)
        return;
    if (spinning)
        progress_->startAnimation();
    else
        progress_->stopAnimation();
}

void QVFeatureFilesViewController::showStatus(const QString &text)
{
    // Does nothing before the view is built. The text passes through QVVisibleText before it is
    // shown.
    if (statusLabel_)
        statusLabel_->setText(QVVisibleText(text));
}
