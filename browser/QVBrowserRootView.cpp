#include "browser/QVBrowserRootView.h"

#include "appearance/QVColors.h"
#include "browser/QVBrowserListModel.h"
#include "platform/QVFileFacts.h"
#include "platform/QVPath.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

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
    if (!data || !data->hasUrls() || data->hasFormat(QVBrowserListModel::scanNodeMimeType))
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    // The path's own bytes: percent-encoded bytes are decoded as bytes.
    const std::string path = QVStandardizePath(
        QVFromByteArray(QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1())));
    QVFileFacts facts;
    if (QVReadFileFacts(AT_FDCWD, path.c_str(), facts) != 0 || !facts.isDirectory())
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
