/*
 * Sets up the browser's root widget and routes its events. Resizes call layoutHandler, and drags
 * are checked by folderCheck_, whose folder is passed to scanDropHandler when a drop is accepted.
 */
#include "browser/QVBrowserRootView.h"

#include "appearance/QVColors.h"
#include "widgets/QVBrowserListModel.h"

#include <QDropEvent>
#include <QMimeData>

QVBrowserRootView::QVBrowserRootView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("browser"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QVBackgroundColor());
    setPalette(palette);
    setAcceptDrops(true);
    resize(960, 640);
}

void QVBrowserRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (layoutHandler)
        layoutHandler();
}

void QVBrowserRootView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Drags carrying the browser's own scan-node rows end any pending check instead of starting
    // one; every other drag starts a new check.
    if (data && data->hasFormat(QVBrowserListModel::scanNodeMimeType))
        folderCheck_.end();
    else
        folderCheck_.begin(data, nullptr);
    folderCheck_.answerDrag(event);
}

void QVBrowserRootView::dragMoveEvent(QDragMoveEvent *event)
{
    folderCheck_.answerDrag(event);
}

void QVBrowserRootView::dragLeaveEvent(QDragLeaveEvent *event)
{
    folderCheck_.end();
    event->accept();
}

void QVBrowserRootView::dropEvent(QDropEvent *event)
{
    // A drop before the file system answered is refused.
    const std::string folder = folderCheck_.folder();
    // The check ends before the empty test, so it is closed on refused and accepted drops alike.
    folderCheck_.end();
    if (folder.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (scanDropHandler) {
        // A copy is called, so the callable stays alive even if the call reassigns
        // scanDropHandler.
        const auto handler = scanDropHandler;
        handler(folder);
    }
}
