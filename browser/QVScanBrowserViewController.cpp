#include "browser/QVScanBrowserViewController.h"

#include "appearance/QVChevronIcon.h"
#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "appearance/QVToolsButtons.h"
#include "browser/QVArrowBreadcrumbButton.h"
#include "browser/QVBreadcrumbTrail.h"
#include "browser/QVBrowserRootView.h"
#include "browser/QVFadedBreadcrumbGap.h"
#include "browser/QVNodeButton.h"
#include "browser/QVSeparatorRowDelegate.h"
#include "browser/sunburst/QVSunburstView.h"
#include "cleanup/QVCollectorDropView.h"
#include "cleanup/QVDeleteQueueController.h"
#include "engine/QVScanData.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "platform/QVTerminalLauncher.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVFileManager.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVPlainText.h"
#include "platform/gui/QVPreviewPanel.h"
#include "widgets/QVBrowserLayout.h"
#include "widgets/QVKeyTableView.h"
#include "widgets/QVMarqueeDelegate.h"
#include "widgets/QVShownName.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

constexpr int listRowHeight = 23;
constexpr int breadcrumbFontSize = 13;
constexpr int breadcrumbMaximumWidth = 150;
constexpr int breadcrumbHeight = 24;

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel *makeLabel(const QString &text, int pixelSize, const QColor &color, QWidget *parent,
                  QFont::Weight weight = QFont::Normal)
{
    QLabel *label = QVMakeStyledLabel(text, pixelSize, weight, color);
    label->setParent(parent);
    return label;
}

} // namespace

QVScanBrowserViewController::QVScanBrowserViewController(QVScanNodePtr rootNode, QObject *parent)
    : QObject(parent), rootNode_(std::move(rootNode))
{
    scanRoot_ = prepareVolumePresentationForRoot(rootNode_);
    history_.setCurrent(scanRoot_);
    makeDeleteQueueController();
}

QVScanBrowserViewController::~QVScanBrowserViewController()
{
    if (view_) {
        view_->removeEventFilter(this);
        sunburstView_->setDelegate(nullptr);
    }
    delete previewPanel_.data();
    delete view_.data();
}

QWidget *QVScanBrowserViewController::view()
{
    if (!view_)
        loadView();
    return view_.data();
}

void QVScanBrowserViewController::setScanRoot(QVScanNodePtr root)
{
    scanRoot_ = std::move(root);
    deleteQueueController_->setScanRoot(scanRoot_);
    collectableSearch_.forget();
}

QVScanNode *QVScanBrowserViewController::parentOf(const QVScanNode &node) const
{
    if (&node == scanRoot_.get())
        return nullptr;
    return presentation_ ? presentation_->parentOf(node) : node.parent();
}

QVScanNodePtr QVScanBrowserViewController::prepareVolumePresentationForRoot(const QVScanNodePtr &root)
{
    if (!root)
        return root;
    presentation_ = std::make_unique<QVVolumePresentation>(root);
    return presentation_->root();
}

// MARK: View

void QVScanBrowserViewController::loadView()
{
    rootView_ = new QVBrowserRootView;
    view_ = rootView_;
    QPointer<QVScanBrowserViewController> self(this);
    rootView_->layoutHandler = [self] {
        if (self)
            self->layoutViews();
    };
    rootView_->scanDropHandler = [self](const std::string &url) {
        if (self && self->scanDroppedURLHandler_)
            self->scanDroppedURLHandler_(url);
    };
    rootView_->installEventFilter(this);

    buildTopBar();
    sunburstView_ = new QVSunburstView(view_);
    sunburstView_->setDelegate(this);
    buildRightPanel();
    buildCollector();
    buildToolsButtons();

    // The chart's first root prepares the reveal from the centre, whether it
    // is shown now or once its layout arrives from a pool.
    refreshAnimated(false);
    layoutViews();
}

void QVScanBrowserViewController::buildTopBar()
{
    topBar_ = new QWidget(view_);
    topBar_->setObjectName(QStringLiteral("topBar"));
    auto makeBarButton = [this](Qt::ArrowType direction, const QString &name) {
        auto *button = new QToolButton(topBar_);
        button->setIcon(QVChevronIcon(direction));
        button->setIconSize(QSize(16, 16));
        button->setAutoRaise(true);
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setFixedSize(28, 28);
        return button;
    };
    backButton_ = makeBarButton(Qt::LeftArrow, QStringLiteral("Back"));
    forwardButton_ = makeBarButton(Qt::RightArrow, QStringLiteral("Forward"));
    connect(backButton_, &QToolButton::clicked, this, [this] { navigateBack(backButton_); });
    connect(forwardButton_, &QToolButton::clicked, this, [this] { navigateForward(forwardButton_); });
    breadcrumbBar_ = new QWidget(topBar_);
    breadcrumbBar_->setObjectName(QStringLiteral("breadcrumbs"));
    breadcrumbBar_->setAccessibleName(QStringLiteral("Path"));
    auto *layout = new QHBoxLayout(breadcrumbBar_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
}

void QVScanBrowserViewController::buildRightPanel()
{
    rightPanel_ = new QWidget(view_);
    rightPanel_->setObjectName(QStringLiteral("rightPanel"));
    titleMarkerLabel_ = makeLabel(QStringLiteral("\u25CF"), 16, QVAccentColor(), rightPanel_);
    titleMarkerLabel_->setObjectName(QStringLiteral("titleMarkerLabel"));
    // A name longer than the title's room ends in an ellipsis instead of
    // being cut off mid-letter; the whole name stays its tooltip.
    titleLabel_ = new QVElidedLabel(Qt::ElideRight, rightPanel_);
    QVStyleLabel(titleLabel_, 20, QFont::Normal, QVPrimaryTextColor());
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    sizeLabel_ = makeLabel(QString(), 20, QVPrimaryTextColor(), rightPanel_, QFont::Light);
    sizeLabel_->setObjectName(QStringLiteral("sizeLabel"));
    sizeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buildList();
}

void QVScanBrowserViewController::buildList()
{
    tableView_ = new QVKeyTableView(rightPanel_);
    tableView_->setObjectName(QStringLiteral("fileList"));
    tableView_->setAccessibleName(QStringLiteral("Items"));
    listModel_ = new QVBrowserListModel(tableView_);
    tableView_->setModel(listModel_);
    tableView_->horizontalHeader()->hide();
    tableView_->verticalHeader()->hide();
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setMinimumSectionSize(1);
    tableView_->verticalHeader()->setDefaultSectionSize(listRowHeight);
    QHeaderView *columns = tableView_->horizontalHeader();
    columns->setMinimumSectionSize(48);
    columns->setSectionResizeMode(QVBrowserListModel::NameColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(QVBrowserListModel::SizeColumn, QHeaderView::Fixed);
    columns->setSectionResizeMode(QVBrowserListModel::GutterColumn, QHeaderView::Fixed);
    columns->resizeSection(QVBrowserListModel::SizeColumn, 112);
    columns->resizeSection(QVBrowserListModel::GutterColumn, 48);
    tableView_->setShowGrid(false);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setWordWrap(false);
    tableView_->setTextElideMode(Qt::ElideMiddle);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setDragEnabled(true);
    tableView_->setDragDropMode(QAbstractItemView::DragOnly);
    tableView_->setDefaultDropAction(Qt::CopyAction);
    tableView_->setMouseTracking(true);
    QVSetBackgroundColor(tableView_, QVBackgroundColor());
    QVSetBackgroundColor(tableView_->viewport(), QVBackgroundColor());
    tableView_->setRowView(std::make_unique<QVScanRowView>());

    marqueeDelegate_ = new QVMarqueeDelegate(tableView_);
    QPointer<QVBrowserListModel> model(listModel_);
    auto isSeparator = [model](int row) {
        return model && model->rowKind(row) == QVBrowserListModel::RowKind::Separator;
    };
    tableView_->setItemDelegateForColumn(QVBrowserListModel::NameColumn,
                                         new QVSeparatorRowDelegate(marqueeDelegate_, isSeparator, tableView_));
    for (int column : {int(QVBrowserListModel::SizeColumn), int(QVBrowserListModel::GutterColumn)})
        tableView_->setItemDelegateForColumn(
            column, new QVSeparatorRowDelegate(tableView_->itemDelegate(), isSeparator, tableView_));

    QPointer<QVScanBrowserViewController> self(this);
    listModel_->setMarkerColorProvider([self](const QVScanNode &node) -> std::optional<QColor> {
        if (!self || !self->sunburstView_)
            return std::nullopt;
        const QColor color = self->sunburstView_->colorForNode(&node);
        return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
    });
    tableView_->setSpaceHandler([self] {
        if (self)
            self->showQuickLook();
    });
    tableView_->setReturnHandler([self] {
        if (self)
            self->openSelectedRow();
    });
    tableView_->setRowHoverHandler([self](int64_t row) {
        if (self)
            self->listRowHovered(row);
    });
    tableView_->setRowClickHandler([self](int64_t row) {
        if (self)
            self->listRowClicked(row);
    });
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelectionDidChange(); });
}

// The Tools buttons lie on the Delete Queue's bar, at its right end.
void QVScanBrowserViewController::buildToolsButtons()
{
    const QVToolsButtons tools = QVMakeToolsButtons(collectorView());
    specialFeaturesButton_ = tools.tools;
    specialFeaturesButton_->setObjectName(QStringLiteral("toolsButton"));
    specialFeaturesMenuButton_ = tools.menu;
    specialFeaturesMenuButton_->setObjectName(QStringLiteral("toolsMenuButton"));
    connectToolsButtons();
}

void QVScanBrowserViewController::layoutViews()
{
    if (!view_)
        return;
    const QVBrowserLayout l =
        QVBrowserLayout::compute(view_->size(), collectorLabel()->sizeHint().width(),
                                 specialFeaturesButton_->sizeHint().height(), backButton_->size(),
                                 deleteQueueController_->panelHeight());
    topBar_->setGeometry(l.topBar);
    backButton_->setGeometry(l.backButton);
    forwardButton_->setGeometry(l.forwardButton);
    const int crumbsWidth = std::min(breadcrumbBar_->sizeHint().width(), l.breadcrumbs.width());
    breadcrumbBar_->setGeometry(l.breadcrumbs.left(), (l.topBar.height() - breadcrumbHeight) / 2, crumbsWidth,
                                breadcrumbHeight);
    sunburstView_->setGeometry(l.sunburst);
    rightPanel_->setGeometry(l.rightPanel);
    const QVBrowserLayout::Panel panel = QVBrowserLayout::computePanel(
        l.rightPanel.size(), titleLabel_->sizeHint().height(), titleMarkerLabel_->sizeHint().width(),
        titleMarkerLabel_->sizeHint().height(), sizeLabel_->sizeHint().width());
    titleMarkerLabel_->setGeometry(panel.marker);
    titleLabel_->setGeometry(panel.title);
    sizeLabel_->setGeometry(panel.sizeLabel);
    tableView_->setGeometry(panel.list);
    deleteQueueController_->layoutViews(l);
    // The Tools buttons lie on the Delete Queue's bar.
    specialFeaturesButton_->setGeometry(l.toolsButton.translated(-l.collectorBar.topLeft()));
    specialFeaturesMenuButton_->setGeometry(l.toolsMenuButton.translated(-l.collectorBar.topLeft()));
}

bool QVScanBrowserViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == rootView_ && view_)
        viewDidAppear();
    // Keys no control of the browser took come up to its view.
    if (event->type() == QEvent::KeyPress && watched == rootView_
        && handleNavigationKey(*static_cast<QKeyEvent *>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

// The first showing grows the chart out of its centre; later ones do not.
// A chart whose first layout is still being made on a pool grows out when
// it arrives (see applyRefresh()).
void QVScanBrowserViewController::viewDidAppear()
{
    // The keys go to the list unless a control of the browser has them.
    QWidget *focused = QApplication::focusWidget();
    if (tableView_ && (!focused || !view_->isAncestorOf(focused)))
        tableView_->setFocus(Qt::OtherFocusReason);
    if (didAnimateInitialSunburst_ || !sunburstView_)
        return;
    didAnimateInitialSunburst_ = true;
    if (chartShowsRoot_)
        sunburstView_->animateInitialRevealFromCenter();
}

// MARK: Display

QVScanNodeList QVScanBrowserViewController::visibleChildrenForNode(const QVScanNodePtr &node) const
{
    return deleteQueueController_->visibleChildrenForNode(node);
}

QVCollectableFileSearch::QueuedTest QVScanBrowserViewController::queuedTest(QVDeleteQueue::PathSet collected)
{
    return [collected = std::move(collected)](const QVScanNode &candidate) {
        return QVDeleteQueue::setRepresentsNode(collected, candidate);
    };
}

// Asked and answered on the main thread while the queue holds still: reads
// the queue itself, never a copy of its paths (a copy of 100,000 paths
// alone would stall the list's refresh).
QVCollectableFileSearch::QueuedTest QVScanBrowserViewController::liveQueuedTest() const
{
    return [queue = &deleteQueueController_->queue()](const QVScanNode &candidate) {
        return queue->representsNode(candidate);
    };
}

bool QVScanBrowserViewController::nodeContainsCollectableFile(const QVScanNodePtr &node)
{
    return collectableSearch_.containsCollectableFile(node, liveQueuedTest());
}

void QVScanBrowserViewController::refreshAnimated(bool animated)
{
    if (!view_)
        return;
    const uint64_t generation = ++refreshGeneration_;
    const QVScanNodePtr node = currentNode();
    // A folder of a scan database may still have to read levels of its
    // tree, and a wide tree in memory takes long to walk: unless the layout
    // is quick, the chart lays it out on a pool first, so the reads happen
    // off the main thread, then the screen changes at once.
    if (node && sunburstView_->rootNode() != node && !sunburstView_->prepareRootNodeQuickly(node)) {
        QPointer<QVScanBrowserViewController> self(this);
        sunburstView_->prepareRootNode(node, [self, generation, animated] {
            if (self && generation == self->refreshGeneration_)
                self->applyRefresh(animated);
        });
        return;
    }
    applyRefresh(animated);
}

void QVScanBrowserViewController::applyRefresh(bool animated)
{
    summaryNode_ = nullptr;
    sunburstView_->setListHoveredNode(nullptr);
    marqueeDelegate_->stopMarquee();
    sunburstView_->setRootNode(currentNode(), animated && view_->isVisible());
    if (!std::exchange(chartShowsRoot_, true)) {
        sunburstView_->prepareInitialRevealFromCenter();
        if (didAnimateInitialSunburst_)
            sunburstView_->animateInitialRevealFromCenter();
    }
    showTitleOf(currentNode(), false);
    reloadList();
    backButton_->setEnabled(!backHistory().empty());
    forwardButton_->setEnabled(!forwardHistory().empty());
    updateToolsButtons();
    rebuildBreadcrumbs();
    layoutViews();
}

void QVScanBrowserViewController::showTitleOf(const QVScanNodePtr &node, bool previewing)
{
    titleLabel_->setFullText(node ? QVShownName(*node) : QString());
    sizeLabel_->setText(node ? QVFormatByteCount(node->size()) : QString());
    QColor marker;
    if (previewing)
        marker = sunburstView_->colorForNode(node.get());
    else if (node != scanRoot_)
        marker = sunburstView_->rootColor();
    titleMarkerLabel_->setVisible(previewing || node != scanRoot_);
    setTextColor(titleMarkerLabel_, marker.isValid() ? marker : QVAccentColor());
    if (view_)
        layoutViews();
}

void QVScanBrowserViewController::reloadList()
{
    const bool previewing = summaryNode_ != nullptr;
    listModel_->setChildrenSelectable(!previewing);
    tableView_->clearSelection();
    const QVScanNodePtr displayed = displayedSummaryNode();
    // The main thread reads no scan database: a folder not read yet (or
    // whose read failed, to be read again now) is read on a pool.
    if (displayed && !QVScanData::childrenAtHand(*displayed)) {
        listChildrenWhenRead(displayed);
        return;
    }
    listModel_->setRows(displayed, visibleChildrenForNode(displayed));
}

void QVScanBrowserViewController::updateToolsButtons()
{
    const QVScanNodePtr node = currentNode();
    // A search that would read folders of a scan database, or open many
    // folders in memory, runs on a pool. The buttons keep their state until
    // the answer comes.
    if (node && !collectableSearch_.knownAnswer(node.get())) {
        const std::optional<bool> found =
            collectableSearch_.containsCollectableFileQuickly(node, liveQueuedTest(), quickSearchFolderLimit);
        if (found)
            showToolsButtons(*found);
        else
            searchCollectableFileElsewhere(node);
        return;
    }
    showToolsButtons(nodeContainsCollectableFile(node));
}

void QVScanBrowserViewController::showToolsButtons(bool show)
{
    specialFeaturesButton_->setVisible(show);
    specialFeaturesMenuButton_->setVisible(show);
}

void QVScanBrowserViewController::searchCollectableFileElsewhere(const QVScanNodePtr &node)
{
    const uint64_t generation = collectableSearch_.generation();
    QPointer<QVScanBrowserViewController> self(this);
    QVDispatchUserInitiated([self, node, generation, isQueued = queuedTest(deleteQueueController_->queue().pathSet())] {
        QVCollectableFileSearch search;
        const bool found = search.containsCollectableFile(node, isQueued);
        QVDispatchMain([self, node, generation, found] {
            if (!self || generation != self->collectableSearch_.generation())
                return;
            self->collectableSearch_.remember(node.get(), found);
            if (self->currentNode() == node && self->view_)
                self->showToolsButtons(found);
        });
    });
}

void QVScanBrowserViewController::rebuildBreadcrumbs()
{
    if (!breadcrumbBar_)
        return;
    // A breadcrumb that has the keyboard focus is replaced below: the focus
    // goes to its successor standing for the same place.
    QWidget *focused = QApplication::focusWidget();
    const bool crumbFocused = focused && breadcrumbBar_->isAncestorOf(focused);
    const auto *focusedNodeButton = crumbFocused ? qobject_cast<QVNodeButton *>(focused) : nullptr;
    const QVScanNodePtr focusedNode = focusedNodeButton ? focusedNodeButton->node() : nullptr;
    auto *layout = static_cast<QHBoxLayout *>(breadcrumbBar_->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *overview = new QVArrowBreadcrumbButton(QStringLiteral("Disks and Folders"), breadcrumbBar_);
    overview->setAccessibleName(QStringLiteral("Disks and Folders"));
    connect(overview, &QAbstractButton::clicked, this, [this] { showOverview(); });
    layout->addWidget(overview);
    QWidget *focusSuccessor = crumbFocused ? static_cast<QWidget *>(overview) : nullptr;

    const std::vector<const QVScanNode *> path = QVBreadcrumbTrail::pathTo(
        currentNode().get(), scanRoot_.get(), [this](const QVScanNode &node) { return parentOf(node); });
    for (const QVScanNode *entry : QVBreadcrumbTrail::entries(path)) {
        layout->addWidget(makeLabel(QStringLiteral("\u203A"), 15, QVSecondaryTextColor(), breadcrumbBar_));
        if (!entry) {
            auto *gap = new QVFadedBreadcrumbGap(breadcrumbBar_);
            gap->setAccessibleName(QStringLiteral("Hidden folders in path"));
            layout->addWidget(gap);
            continue;
        }
        auto *button = new QVNodeButton(QVScanNodePtr(const_cast<QVScanNode *>(entry)), breadcrumbBar_);
        button->setFont(QVPixelFont(breadcrumbFontSize));
        button->setTitle(QVDisplayString(entry->nameView()));
        button->setMaximumWidth(breadcrumbMaximumWidth);
        setTextColor(button, QVPrimaryTextColor());
        connect(button, &QToolButton::clicked, this, [this, button] { breadcrumbClicked(button); });
        layout->addWidget(button);
        if (focusedNode && focusedNode.get() == entry)
            focusSuccessor = button;
    }
    // Shown now rather than by the layout later, so the bar measures them
    // and hands each its room at once.
    for (int i = 0; i < layout->count(); ++i)
        layout->itemAt(i)->widget()->show();
    const QSize room = breadcrumbBar_->sizeHint();
    breadcrumbBar_->resize(std::min(room.width(), std::max(0, breadcrumbBar_->parentWidget()->width() - breadcrumbBar_->x() - 10)),
                           breadcrumbHeight);
    layout->activate();
    updateTabOrder();
    if (focusSuccessor)
        focusSuccessor->setFocus(Qt::TabFocusReason);
}

// MARK: List

bool QVScanBrowserViewController::shouldSelectRow(int row) const
{
    return !summaryNode_ && listModel_ && row >= 0 && size_t(row) < listModel_->children().size()
        && listModel_->displayedNode() == currentNode();
}

QVScanNodePtr QVScanBrowserViewController::selectedChild() const
{
    if (!tableView_ || summaryNode_)
        return {};
    const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    const QModelIndex current = tableView_->currentIndex();
    int row = rows.front().row();
    if (current.isValid() && tableView_->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        row = current.row();
    return shouldSelectRow(row) ? listModel_->childAt(row) : QVScanNodePtr();
}

// Decided without reading: a group whose children still wait in the scan
// database opens (it holds items, or it would not be there), and the list
// reads them on a pool as for any folder entered.
bool QVScanBrowserViewController::opensAsFolder(const QVScanNode &node)
{
    if (node.isVirtualNode() || !node.isDirectory())
        return false;
    return !node.isAggregate() || !QVScanData::childrenAtHand(node) || !node.storedChildren().empty();
}

// A selection, however it changed, only marks its item in the chart: rows
// leave the list under it (queued ones) and the arrow keys move it, and
// neither enters a folder.
void QVScanBrowserViewController::tableSelectionDidChange()
{
    if (summaryNode_)
        return;
    sunburstView_->setSelectedNode(selectedChild());
}

// A click on a folder's row enters it at once, as Return does from the
// keyboard (openSelectedRow()): a row the click left selected.
void QVScanBrowserViewController::listRowClicked(int64_t row)
{
    if (summaryNode_ || row < 0 || row > int64_t(INT32_MAX) || !shouldSelectRow(int(row))
        || !tableView_->selectionModel()->isRowSelected(int(row), QModelIndex()))
        return;
    const QVScanNodePtr child = listModel_->childAt(int(row));
    if (child && opensAsFolder(*child))
        navigateToNode(child, true);
}


void QVScanBrowserViewController::listRowHovered(int64_t row)
{
    marqueeDelegate_->stopMarquee();
    const QVScanNodePtr node =
        (row >= 0 && row <= int64_t(INT32_MAX)) ? listModel_->childAt(int(row)) : QVScanNodePtr();
    sunburstView_->setListHoveredNode(node);
    if (node)
        marqueeDelegate_->startMarquee(listModel_->index(int(row), QVBrowserListModel::NameColumn));
}

// MARK: Chart delegate

void QVScanBrowserViewController::sunburstDidChooseNode(const QVScanNodePtr &node)
{
    // A preview shows another folder's rows: end it first, so the row
    // chosen below is one of the current folder's.
    if (summaryNode_)
        sunburstView_->stopHoverFlicker();
    if (!node)
        return;
    if (opensAsFolder(*node)) {
        navigateToNode(node, true);
        return;
    }
    const int row = listModel_->rowOfChild(node.get());
    if (!shouldSelectRow(row))
        return;
    const QModelIndex index = listModel_->index(row, QVBrowserListModel::NameColumn);
    tableView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    tableView_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tableView_->scrollTo(index);
}

void QVScanBrowserViewController::sunburstDidRequestParent()
{
    navigateToParent(nullptr);
}

void QVScanBrowserViewController::sunburstDidPreviewNode(const QVScanNodePtr &node)
{
    summaryNode_ = node;
    showTitleOf(node ? node : currentNode(), node != nullptr);
    if (node && !QVScanData::childrenAtHand(*node))
        listChildrenWhenRead(node);
    else
        reloadList();
}

// A folder the chart did not need still has its children in its scan
// database: they are read on a pool while the list says so, and listed
// when they arrive if the folder is still the one shown. A read that fails
// (an I/O error of the disk) is said in the list instead; the folder is
// read again when it is shown again.
void QVScanBrowserViewController::listChildrenWhenRead(const QVScanNodePtr &node)
{
    listModel_->setChildrenSelectable(false);
    tableView_->clearSelection();
    listModel_->setLoadingRows(node);
    const uint64_t generation = ++listReadGeneration_;
    QPointer<QVScanBrowserViewController> self(this);
    QVDispatchUserInitiated([self, node, generation] {
        QVError error;
        const bool read = node->loadChildren(&error);
        QVDispatchMain([self, node, generation, read, error] {
            if (!self || generation != self->listReadGeneration_ || self->displayedSummaryNode() != node)
                return;
            if (!read) {
                self->listModel_->setReadFailedRows(node, QStringLiteral("The folder\u2019s items could not be read: %1")
                                                              .arg(error.localizedDescription));
                return;
            }
            self->reloadList();
            if (self->sunburstView_->rootNode() == node)
                self->sunburstView_->rebuildSegments();
        });
    });
}

// MARK: Navigation

void QVScanBrowserViewController::navigateToNode(const QVScanNodePtr &node, bool recordHistory)
{
    if (history_.navigateTo(node, recordHistory))
        refreshAnimated(true);
}

void QVScanBrowserViewController::breadcrumbClicked(QVNodeButton *sender)
{
    if (sender && sender->node())
        navigateToNode(sender->node(), true);
}

void QVScanBrowserViewController::navigateBack(QObject *)
{
    if (history_.goBack())
        refreshAnimated(true);
}

void QVScanBrowserViewController::navigateForward(QObject *)
{
    if (history_.goForward())
        refreshAnimated(true);
}

void QVScanBrowserViewController::navigateToParent(QObject *)
{
    const QVScanNodePtr &current = currentNode();
    if (!current || current == scanRoot_)
        return;
    if (QVScanNode *parent = parentOf(*current))
        navigateToNode(QVScanNodePtr(parent), true);
}

void QVScanBrowserViewController::showOverview(QObject *)
{
    if (showOverviewHandler_) {
        const auto handler = showOverviewHandler_;
        handler();
    }
}

// MARK: Actions

void QVScanBrowserViewController::showQuickLook()
{
    const QVScanNodePtr child = selectedChild();
    // A group stands for its folder's small items, not for the folder
    // whose path it carries: it has nothing to show.
    if (!child || child->isDirectory() || child->isVirtualNode() || child->isAggregate())
        return;
    if (previewPanel_ && previewPanel_->isVisible() && previewNode_ == child) {
        previewPanel_->close();
        return;
    }
    previewNode_ = child;
    if (!previewPanel_) {
        QWidget *window = view_ ? view_->window() : nullptr;
        previewPanel_ = new QVPreviewPanel(window);
        // First shown over the middle of the browser's window.
        if (window)
            previewPanel_->move(window->geometry().center() - previewPanel_->rect().center());
    }
    previewPanel_->showItem(child->url(), QVDisplayString(child->nameView()), child->size(),
                            child->modificationDate());
}

void QVScanBrowserViewController::showCurrentFolderInFinder(QObject *)
{
    const QVScanNodePtr &current = currentNode();
    if (!current || current->url().empty())
        return;
    const std::string path = current->url();
    QPointer<QVScanBrowserViewController> self(this);
    QVFileManager::revealItems({path}, [self, path] {
        if (self)
            self->revealFailed(path);
    });
}

void QVScanBrowserViewController::revealFailed(const std::string &path)
{
    if (!view_ || !view_->window() || !view_->isVisible())
        return;
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Warning);
    alert->setMessageText(QStringLiteral("The folder could not be shown in the file manager."));
    alert->setInformativeText(QVShownPath(path));
    alert->beginSheetModal(view_->window(), nullptr);
}

void QVScanBrowserViewController::openCurrentFolderInTerminal(QObject *)
{
    const QVScanNodePtr &current = currentNode();
    if (!current || current->url().empty())
        return;
    // Started off the main thread: entering a folder on a dead mount never
    // returns. A terminal that cannot be found or started is told.
    QPointer<QVScanBrowserViewController> self(this);
    QVTerminalLauncher::openFolderInBackground(current->url(), [self](std::optional<QVError> failure) {
        if (self && failure)
            self->terminalFailed(*failure);
    });
}

void QVScanBrowserViewController::terminalFailed(const QVError &error)
{
    if (!view_ || !view_->window() || !view_->isVisible())
        return;
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Warning);
    alert->setMessageText(QStringLiteral("The folder could not be opened in a terminal."));
    alert->setInformativeText(error.localizedDescription);
    alert->beginSheetModal(view_->window(), nullptr);
}
