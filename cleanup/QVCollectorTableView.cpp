#include "cleanup/QVCollectorTableView.h"

#include "cleanup/QVCollectorRemoveButton.h"
#include "cleanup/QVCollectorRowView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

QVCollectorTableView::QVCollectorTableView(QWidget *parent) : QVKeyTableView(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(24);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No selection is drawn: the style's highlight is made invisible, and
    // the row view outlines only the current row while the table has the
    // keyboard focus.
    setRowView(std::make_unique<QVCollectorRowView>());
    QPalette palette = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void QVCollectorTableView::setCollectorHoveredRow(int row)
{
    collectorHoveredRow_ = row;
    viewport()->update();
}

void QVCollectorTableView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && removeHandler_) {
        selectOutlinedRowIfNoneSelected();
        const auto handler = removeHandler_;
        handler();
        event->accept();
        return;
    }
    QVKeyTableView::keyPressEvent(event);
}

// Tab brings the focus in with a current row (outlined) but nothing
// selected; the keys then remove the row the user sees outlined.
void QVCollectorTableView::selectOutlinedRowIfNoneSelected()
{
    if (!selectionModel() || selectionModel()->hasSelection() || !currentIndex().isValid())
        return;
    selectionModel()->select(currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void QVCollectorTableView::paintEvent(QPaintEvent *event)
{
    if (model() && collectorHoveredRow_ >= 0 && collectorHoveredRow_ < model()->rowCount()) {
        QPainter painter(viewport());
        const QRectF row(0, rowViewportPosition(collectorHoveredRow_), viewport()->width(),
                         rowHeight(collectorHoveredRow_));
        QVCollectorRowView::drawHoverFill(painter, row);
    }
    QVKeyTableView::paintEvent(event);
}

void QVCollectorTableView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *previous = this->model())
        disconnect(previous, nullptr, this, nullptr);
    QVKeyTableView::setModel(model);
    // Connected after the table's own handling, so rows are where the
    // change put them.
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &QVCollectorTableView::layoutRemoveButtons);
        connect(model, &QAbstractItemModel::layoutChanged, this, &QVCollectorTableView::layoutRemoveButtons);
        connect(model, &QAbstractItemModel::rowsInserted, this, &QVCollectorTableView::layoutRemoveButtons);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &QVCollectorTableView::layoutRemoveButtons);
    }
    layoutRemoveButtons();
}

QRect QVCollectorTableView::visualRect(const QModelIndex &index) const
{
    if (!isVisible())
        return QRect();
    return QVKeyTableView::visualRect(index);
}

void QVCollectorTableView::resizeEvent(QResizeEvent *event)
{
    QVKeyTableView::resizeEvent(event);
    layoutRemoveButtons();
}

// The remove controls stand on the rows' places, which a hidden table has
// none of.
void QVCollectorTableView::showEvent(QShowEvent *event)
{
    QVKeyTableView::showEvent(event);
    layoutRemoveButtons();
}

void QVCollectorTableView::scrollContentsBy(int dx, int dy)
{
    QVKeyTableView::scrollContentsBy(dx, dy);
    layoutRemoveButtons();
}

QVCollectorRemoveButton *QVCollectorTableView::pooledButton(int index)
{
    while (buttons_.size() <= index) {
        auto *button = new QVCollectorRemoveButton(viewport());
        // Moves over the control reach the table, which follows the hover.
        button->setMouseTracking(true);
        connect(button, &QAbstractButton::clicked, this, [this, button] { emit removeButtonClicked(button); });
        buttons_.append(button);
    }
    return buttons_[index];
}

// A control made while the viewport has its updates off (as it has for a
// moment when many rows leave the list and fill the queue at once) starts
// with its own updates off and is not given them back: it would be shown,
// placed and clickable, yet never drawn. Each placed control draws once
// the viewport does.
void QVCollectorTableView::drawWithTheViewport(QVCollectorRemoveButton *button) const
{
    if (viewport()->updatesEnabled() && !button->updatesEnabled())
        button->setUpdatesEnabled(true);
}

void QVCollectorTableView::layoutRemoveButtons()
{
    int used = 0;
    if (model() && model()->rowCount() > 0) {
        const int first = std::max(0, rowAt(0));
        int last = rowAt(viewport()->height() - 1);
        if (last < 0)
            last = model()->rowCount() - 1;
        for (int row = first; row <= last; ++row) {
            QVCollectorRemoveButton *button = pooledButton(used++);
            const QModelIndex index = model()->index(row, 0);
            button->setTag(row);
            button->setAccessibleName(index.data(Qt::AccessibleTextRole).toString());
            button->setHoverProgress(row == lastHoveredRow() ? 1 : 0);
            button->setGeometry(visualRect(index));
            drawWithTheViewport(button);
            button->show();
        }
    }
    for (int i = used; i < buttons_.size(); ++i) {
        buttons_[i]->hide();
        buttons_[i]->setTag(-1);
    }
}

QList<QVCollectorRemoveButton *> QVCollectorTableView::visibleRemoveButtons() const
{
    QList<QVCollectorRemoveButton *> shown;
    for (QVCollectorRemoveButton *button : buttons_) {
        if (button->tag() >= 0)
            shown.append(button);
    }
    return shown;
}

QVCollectorRemoveButton *QVCollectorTableView::removeButtonForRow(int row) const
{
    for (QVCollectorRemoveButton *button : buttons_) {
        if (button->tag() == row && row >= 0)
            return button;
    }
    return nullptr;
}
