#include "overview/QVOverviewRowList.h"

#include "appearance/QVColors.h"
#include "overview/QVActionMenuButton.h"
#include "overview/QVDiskRowView.h"
#include "overview/QVFolderRowState.h"
#include "overview/QVFolderRowView.h"
#include "overview/QVOverviewDocumentView.h"
#include "overview/QVURLButton.h"
#include "platform/gui/QVLabelStyle.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

QScrollArea *QVOverviewRowList::makeScrollView(QWidget *parent)
{
    auto *document = new QVOverviewDocumentView;
    rows_ = new QVBoxLayout(document);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    rows_->addStretch(1);
    auto *scrollView = new QScrollArea(parent);
    scrollView->setFrameShape(QFrame::NoFrame);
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
    rows_->removeWidget(row);
    row->hide();
    row->deleteLater();
}

void QVOverviewRowList::dropRows(std::vector<QPointer<QVOverviewRowView>> &rows)
{
    for (const QPointer<QVOverviewRowView> &row : rows)
        if (row)
            dropRow(row);
    rows.clear();
}

// MARK: Disk rows

void QVOverviewRowList::clearDiskRows()
{
    dropRows(volumeRows_);
    diskRows_.clear();
}

QVDiskRowView *QVOverviewRowList::addDiskRow(const std::string &path, const QVDiskRowState &state)
{
    auto *row = new QVDiskRowView(path, state);
    QPointer<QVDiskRowView> weak(row);
    row->buttonPressed = [this, weak] {
        if (weak && handlers_.diskButtonPressed)
            handlers_.diskButtonPressed(weak->button());
    };
    row->actionsPressed = [this, weak] {
        if (weak && handlers_.actionsPressed)
            handlers_.actionsPressed(weak->actionsButton());
    };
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

void QVOverviewRowList::clearFolderRows()
{
    dropRows(folderRows_);
    folderRowPaths_.clear();
}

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
    rows_->insertWidget(int(volumeRows_.size() + folderRows_.size()), row);
    folderRows_.emplace_back(row);
    folderRowPaths_.push_back(state.path);
}

bool QVOverviewRowList::replaceFolderRow(const QVFolderRowState &state)
{
    for (size_t index = 0; index < folderRows_.size(); ++index) {
        QPointer<QVOverviewRowView> &old = folderRows_[index];
        if (!old || folderRowPaths_[index] != state.path)
            continue;
        QVFolderRowView *row = makeFolderRow(state);
        const int position = rows_->indexOf(old.data());
        dropRow(old);
        rows_->insertWidget(position, row);
        old = row;
        return true;
    }
    return false;
}
