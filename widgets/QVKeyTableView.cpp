#include "widgets/QVKeyTableView.h"

#include "widgets/QVUnselectedLookDelegate.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>
#include <utility>

QVKeyTableView::QVKeyTableView(QWidget *parent) : QTableView(parent)
{
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Tab leaves the table for the next control; the arrow keys move within
    // it. Walking every cell would hold the focus for three presses a row
    // (in a list of 500 files, for good) and change the selection on the way.
    setTabKeyNavigation(false);
}

QVKeyTableView::~QVKeyTableView() = default;

void QVKeyTableView::setRowView(std::unique_ptr<QVScanRowView> rowView)
{
    rowView_ = std::move(rowView);
    if (rowView_) {
        hideStyleHighlight();
        setItemDelegate(new QVUnselectedLookDelegate(this));
    }
    viewport()->update();
}

// The row view paints the selection; the style's own highlight (behind
// the cells and in cells of other delegates) would cover it.
void QVKeyTableView::hideStyleHighlight()
{
    QPalette palette = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Highlight, Qt::transparent);
    setPalette(palette);
}

void QVKeyTableView::keyPressEvent(QKeyEvent *event)
{
    const auto run = [event](const std::function<void()> &handler) {
        const auto copy = handler;
        copy();
        event->accept();
    };
    if (event->key() == Qt::Key_Space && spaceHandler_)
        return run(spaceHandler_);
    const bool plain = !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain && returnHandler_)
        return run(returnHandler_);
    if (isAltArrow(*event)) {
        event->ignore();
        return;
    }
    const bool wasHandling = std::exchange(handlingKeyPress_, true);
    QTableView::keyPressEvent(event);
    handlingKeyPress_ = wasHandling;
}

// Alt with an arrow key is the desktop's Back, Forward or Enclosing
// Folder, for the window: the table would take it for the arrow alone.
bool QVKeyTableView::isAltArrow(const QKeyEvent &event)
{
    const int key = event.key();
    return (event.modifiers() & Qt::AltModifier)
        && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down);
}

int QVKeyTableView::rowAtPosition(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    return index.isValid() ? index.row() : -1;
}

// Only a row the model lets the user select is selected by a right click.
void QVKeyTableView::selectRowAloneForMenu(const QModelIndex &index)
{
    if (!index.isValid() || !selectionModel())
        return;
    const Qt::ItemFlags flags = model()->flags(index);
    if (!(flags & Qt::ItemIsSelectable) || !(flags & Qt::ItemIsEnabled))
        return;
    if (selectionModel()->isRowSelected(index.row(), index.parent()))
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QVKeyTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!contextMenuProvider_) {
        event->ignore();
        return;
    }
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    selectRowAloneForMenu(index);
    const auto provider = contextMenuProvider_;
    if (QMenu *menu = provider())
        menu->popup(event->globalPos());
    event->accept();
}

void QVKeyTableView::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    reportHoveredRow(position);
    // The context menu decides what a right click selects.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    const int row = rowAtPosition(position);
    const bool firstClick = countsAsFirstClick(*event);
    QTableView::mousePressEvent(event);
    if (row >= 0 && firstClick && !handlingDoubleClick_ && rowClickHandler_) {
        const auto handler = rowClickHandler_;
        handler(row);
    }
}

// Whether a press starts a new click rather than continuing a double (or
// triple) click: the window system delivers the second press of a double
// click as a press too.
bool QVKeyTableView::countsAsFirstClick(const QMouseEvent &event)
{
    const QPoint position = event.position().toPoint();
    const bool continues = lastPressButton_ == event.button() &&
                           event.timestamp() - lastPressTimestamp_ < quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
                           (position - lastPressPosition_).manhattanLength() <= QGuiApplication::styleHints()->mouseDoubleClickDistance();
    lastPressButton_ = event.button();
    lastPressTimestamp_ = event.timestamp();
    lastPressPosition_ = position;
    return !continues;
}

// The second click of a double click is no single click, even where the
// table treats it as a press on another row.
void QVKeyTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    handlingDoubleClick_ = true;
    QTableView::mouseDoubleClickEvent(event);
    handlingDoubleClick_ = false;
}

void QVKeyTableView::mouseMoveEvent(QMouseEvent *event)
{
    reportHoveredRow(event->position().toPoint());
    QTableView::mouseMoveEvent(event);
}

bool QVKeyTableView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        reportHoveredRow(static_cast<QEnterEvent *>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        // Leaving always reports "no row", even when that was the last report.
        lastHoveredRow_ = -1;
        if (rowHoverHandler_) {
            const auto handler = rowHoverHandler_;
            handler(-1);
        }
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

// Hover is followed only while the table's window is the active one.
void QVKeyTableView::reportHoveredRow(const QPoint &position)
{
    if (!window()->isActiveWindow())
        return;
    reportHoveredRowValue(rowAtPosition(position));
}

void QVKeyTableView::reportHoveredRowValue(int64_t row)
{
    if (row == lastHoveredRow_)
        return;
    lastHoveredRow_ = row;
    if (rowHoverHandler_) {
        const auto handler = rowHoverHandler_;
        handler(row);
    }
}

void QVKeyTableView::paintEvent(QPaintEvent *event)
{
    if (rowView_)
        paintRowSelections();
    QTableView::paintEvent(event);
}

// The focus outline spans the whole row: the rows it leaves and reaches
// are repainted whole.
void QVKeyTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    updateRow(previous.row());
    updateRow(current.row());
}

void QVKeyTableView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    updateRow(currentIndex().row());
}

void QVKeyTableView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    updateRow(currentIndex().row());
}

void QVKeyTableView::updateRow(int row)
{
    if (row >= 0 && rowView_)
        viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

void QVKeyTableView::paintRowSelections()
{
    const QModelIndex current = currentIndex();
    const bool showsFocus = hasFocus() && current.isValid();
    if (!model() || !selectionModel() || (!selectionModel()->hasSelection() && !showsFocus))
        return;
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0)
        return;
    int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    if (first < 0)
        return;
    if (last < 0)
        last = rows - 1;
    const qreal left = -horizontalOffset();
    const qreal width = std::max<qreal>(viewport()->width() + horizontalOffset(), horizontalHeader()->length());
    QPainter painter(viewport());
    for (int row = first; row <= last; ++row) {
        if (isRowHidden(row))
            continue;
        const QRectF bounds(left, rowViewportPosition(row), width, rowHeight(row));
        if (selectionModel()->isRowSelected(row, rootIndex()))
            rowView_->drawSelection(painter, bounds, *this);
        if (showsFocus && row == current.row())
            rowView_->drawFocus(painter, bounds, *this);
    }
}

void QVKeyTableView::startDrag(Qt::DropActions supportedActions)
{
    const Qt::DropActions actions = supportedActions & ~Qt::MoveAction;
    if (!actions || !model())
        return;
    QModelIndexList indexes;
    for (const QModelIndex &index : selectedIndexes()) {
        if (model()->flags(index) & Qt::ItemIsDragEnabled)
            indexes.append(index);
    }
    if (indexes.isEmpty())
        return;
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    if (dragStartedHandler_) {
        const auto handler = dragStartedHandler_;
        handler();
    }
    const Qt::DropAction preferred = (defaultDropAction() & actions) ? defaultDropAction() : Qt::CopyAction;
    drag->exec(actions, preferred);
    if (dragEndedHandler_) {
        const auto handler = dragEndedHandler_;
        handler();
    }
}
