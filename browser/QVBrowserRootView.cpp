#include "browser/QVBrowserRootView.h"

#include "appearance/QVColors.h"
#include "browser/QVBrowserListModel.h"
#include "platform/QVFileFacts.h"
#include "platform/gui/QVDroppedPath.h"

#include <QDropEvent>
#include <QMimeData>

#include <fcntl.h>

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

std::optional<std::string> QVBrowserRootView::droppedFolder(const QMimeData *data)
{
    if (!data || data->hasFormat(QVBrowserListModel::scanNodeMimeType))
        return std::nullopt;
    const std::optional<std::string> path = QVDroppedLocalPath(data);
    QVFileFacts facts;
    if (!path || QVReadFileFacts(AT_FDCWD, path->c_str(), facts) != 0 || !facts.isDirectory())
        return std::nullopt;
    return path;
}

void QVBrowserRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (layoutHandler)
        layoutHandler();
}

void QVBrowserRootView::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedFolder(event->mimeData()))
        event->acceptProposedAction();
}

void QVBrowserRootView::dragMoveEvent(QDragMoveEvent *event)
{
    if (droppedFolder(event->mimeData()))
        event->acceptProposedAction();
}

void QVBrowserRootView::dropEvent(QDropEvent *event)
{
    const std::optional<std::string> folder = droppedFolder(event->mimeData());
    if (!folder)
        return;
    event->acceptProposedAction();
    if (scanDropHandler) {
        const auto handler = scanDropHandler;
        handler(*folder);
    }
}
