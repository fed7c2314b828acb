/*
 * Builds the overview's scroll view and fills its vertical layout with disk rows, then folder
 * rows, then a trailing stretch. Disk rows are held by path in diskRows_ and by order in
 * volumeRows_. Folder rows are held in folderRows_, with their paths kept index for index in
 * folderRowPaths_. Rows are watched through QPointer, and each press on a row reaches the handlers
 * only while the row lives, with the pressed button taken from it. makeScrollView has to run
 * before any row is added, since rows_ is made there.
 */
#include "overview/QVOverviewRowList.h"

#include "appearance/QVColors.h"
#include "overview/QVActionMenuButton.h"
#include "overview/QVDiskRowView.h"
#include "overview/QVFavoriteButton.h"
#include "overview/QVFolderRowState.h"
#include "overview/QVFolderRowView.h"
#include "overview/QVOverviewDocumentView.h"
#include "overview/QVResultButton.h"
#include "overview/QVURLButton.h"
#include "platform/gui/QVLabelStyle.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

QScrollArea *QVOverviewRowList::makeScrollView(QWidget *parent)
{
    auto *document = new QVOverviewDocumentView;
    rows_ = new QVBoxLayout(document);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // The stretch, added before any row, stays after every row inserted by index, so the rows sit
    // at the top of the view.
    rows_->addStretch(1);
    auto *scrollView = new QScrollArea(parent);
    scrollView->setFrameShape(QFrame::NoFrame);
    // Resizable, so the document takes the viewport's width and there is no horizontal scrolling.
    scrollView->setWidgetResizable(true);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No Tab stop of its own, where it would show nothing: every row's
    // buttons take the focus, the view scrolls to each one Tab reaches, and
    // the arrow and page keys a button leaves alone still reach the view
    // and scroll it.
    scrollView->setFocusPolicy(Qt::NoFocus);
    QVSetBackgroundColor(scrollView->viewport(), QVOverviewRowView::listBackgroundColor());
    scrollView->setWidget(document);
    return scrollView;
}

void QVOverviewRowList::dropRow(QVOverviewRowView *row)
{
    // Taken out of the layout and hidden at once, but deleteLater rather than delete: the row may
    // still be handling its own press on the call stack.
    rows_->removeWidget(row);
    row->hide();
    row->deleteLater();
}

void QVOverviewRowList::dropRows(std::vector<QPointer<QVOverviewRowView>> &rows)
{
    // Rows already gone are skipped; the vector is emptied either way.
    for (const QPointer<QVOverviewRowView> &row : rows)
        if (row)
            dropRow(row);
    rows.clear();
}

// MARK: Disk rows

void QVOverviewRowList::clearDiskRows()
{
    dropRows(volumeRows_);
    // diskRows_ holds the same rows as volumeRows_, so both are emptied together.
    diskRows_.clear();
}

QVDiskRowView *QVOverviewRowList::addDiskRow(const std::string &path, const QVDiskRowState &state)
{
    auto *row = new QVDiskRowView(path, state);
    // The callbacks capture a weak pointer, not the row, so a press arriving after the row is
    // deleted does nothing.
    QPointer<QVDiskRowView> weak(row);
    row->buttonPressed = [this, weak] {
        if (weak && handlers_.diskButtonPressed)
            handlers_.diskButtonPressed(weak->button());
    };
    row->actionsPressed = [this, weak] {
        if (weak && handlers_.actionsPressed)
            handlers_.actionsPressed(weak->actionsButton());
    };
    // Inserted after the disk rows already there, so disk rows keep the order they were added in
    // and stay above every folder row. Example: with two disk rows the third goes to index 2.
    rows_->insertWidget(int(volumeRows_.size()), row);
    volumeRows_.emplace_back(row);
    diskRows_.emplace_back(path, row);
    return row;
}

QVDiskRowView *QVOverviewRowList::diskRow(const std::string &path) const
{
    for (const auto &[rowPath, row] : diskRows_)
        if (rowPath == path)
            return row.data();
    return nullptr;
}

QVURLButton *QVOverviewRowList::volumeButtonForPath(const std::string &path) const
{
    QVDiskRowView *row = diskRow(path);
    return row ? row->button() : nullptr;
}

std::vector<std::string> QVOverviewRowList::diskRowPaths() const
{
    std::vector<std::string> paths;
    for (const auto &entry : diskRows_)
        paths.push_back(entry.first);
    return paths;
}

// MARK: Folder rows

QVFolderRowView *QVOverviewRowList::makeFolderRow(const QVFolderRowState &state)
{
    auto *row = new QVFolderRowView(state);
    QPointer<QVFolderRowView> weak(row);
    row->buttonPressed = [this, weak] {
        if (weak && handlers_.folderButtonPressed)
            handlers_.folderButtonPressed(weak->button());
    };
    row->starPressed = [this, weak] {
        if (weak && handlers_.starPressed)
            handlers_.starPressed(weak->star());
    };
    row->actionsPressed = [this, weak] {
        if (weak && handlers_.actionsPressed)
            handlers_.actionsPressed(weak->actionsButton());
    };
    return row;
}

void QVOverviewRowList::addFolderRow(const QVFolderRowState &state)
{
    QVFolderRowView *row = makeFolderRow(state);
    // Placed after all disk and folder rows but before the stretch. Example: with 2 disk rows and
    // 3 folder rows the new one goes to index 5.
    rows_->insertWidget(int(volumeRows_.size() + folderRows_.size()), row);
    folderRows_.emplace_back(row);
    // folderRowPaths_ grows in step with folderRows_; folderRow relies on the same index in both.
    folderRowPaths_.push_back(state.path);
}

QVFolderRowView *QVOverviewRowList::folderRow(const std::string &path) const
{
    // A linear search; the first row with this path is answered.
    for (size_t index = 0; index < folderRows_.size(); ++index)
        if (folderRowPaths_[index] == path)
            return static_cast<QVFolderRowView *>(folderRows_[index].data());
    return nullptr;
}

void QVOverviewRowList::showFolderRows(const std::vector<QVFolderRowState> &states)
{
    std::vector<QPointer<QVOverviewRowView>> rows;
    std::vector<std::string> paths;
    for (const QVFolderRowState &state : states) {
        QVFolderRowView *row = folderRow(state.path);
        if (row)
            row->showState(state);
        else
            row = makeFolderRow(state);
        rows.emplace_back(row);
        paths.push_back(state.path);
    }
    // Kept rows are recognised by pointer; each old row not among them leaves the layout.
    for (const QPointer<QVOverviewRowView> &old : folderRows_)
        if (old && std::find(rows.begin(), rows.end(), old) == rows.end())
            dropRow(old);
    folderRows_ = std::move(rows);
    folderRowPaths_ = std::move(paths);
    // Moving a row within the list keeps its widgets, and their focus.
    for (size_t index = 0; index < folderRows_.size(); ++index) {
        QVOverviewRowView *row = folderRows_[index];
        const int position = int(volumeRows_.size() + index);
        // A row already at its place is not touched; a moved one is taken out and put back at its
        // index. Example: with one disk row, the first folder row belongs at index 1.
        if (rows_->indexOf(row) == position)
            continue;
        rows_->removeWidget(row);
        rows_->insertWidget(position, row);
    }
    orderFolderRowTabStops();
}

bool QVOverviewRowList::showFolderRowState(const QVFolderRowState &state)
{
    QVFolderRowView *row = folderRow(state.path);
    if (!row)
        return false;
    row->showState(state);
    return true;
}

// A kept row stays where it was in the window's Tab chain and a new one
// joins it at its end: the folder rows' controls are put back in the order
// shown, after the last disk row's.
void QVOverviewRowList::orderFolderRowTabStops()
{
    QWidget *previous = nullptr;
    // The chain starts from the last disk row still alive, searching backwards past any gone; with
    // no disk row the first folder control starts it.
    for (auto it = diskRows_.rbegin(); it != diskRows_.rend() && !previous; ++it)
        if (it->second)
            previous = it->second->actionsButton();
    for (const QPointer<QVOverviewRowView> &row : folderRows_) {
        auto *folderRow = static_cast<QVFolderRowView *>(row.data());
        // Within a row the order is star, main button, actions button.
        for (QWidget *stop : {static_cast<QWidget *>(folderRow->star()), static_cast<QWidget *>(folderRow->button()),
                              static_cast<QWidget *>(folderRow->actionsButton())}) {
            if (previous)
                QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}
