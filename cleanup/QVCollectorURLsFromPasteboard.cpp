/*
 * Reads the paths that a drag onto the Delete Queue carries and answers the drag and drop events
 * of the queue's targets. QVCollectorURLsFromPasteboard merges the scan-node payload and the local
 * file URLs into one ordered list; QVCollectorDeliverDrop hands that list to the queue's handler;
 * and the two Answer functions turn the result into taking the event as a copy or ignoring it.
 * Drag answers only look at the formats present, while drop answers depend on the handler's reply.
 */
#include "cleanup/QVCollectorURLsFromPasteboard.h"

#include "platform/QVPath.h"
#include "platform/gui/QVDroppedPath.h"
#include "widgets/QVBrowserListModel.h"

#include <QDataStream>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <set>

namespace {

// The scan-node payload: a list of paths, or one path on its own; anything
// else, or bytes left over, reads as nothing.
QList<QByteArray> scanNodeItems(const QMimeData &data)
{
    const QByteArray payload = data.data(QVBrowserListModel::scanNodeMimeType);
    if (payload.isEmpty())
        return {};
    {
        QDataStream stream(payload);
        QList<QByteArray> paths;
        stream >> paths;
        if (stream.status() == QDataStream::Ok && stream.atEnd())
            return paths;
    }
    // A fresh stream reads the payload again from its start, this time as one byte array.
    QDataStream stream(payload);
    QByteArray single;
    stream >> single;
    if (stream.status() == QDataStream::Ok && stream.atEnd())
        return {single};
    return {};
}

} // namespace

std::vector<std::string> QVCollectorURLsFromPasteboard(const QMimeData *data)
{
    if (!data)
        return {};
    std::vector<std::string> paths;
    // Holds standardized paths, so a URL naming a scan-node item in another spelling is skipped.
    // The scan-node entries are not checked against it, so repeats among them stay.
    std::set<std::string> seen;
    for (const QByteArray &item : scanNodeItems(*data)) {
        if (item.isEmpty())
            continue;
        paths.push_back(QVFromByteArray(item));
        seen.insert(QVStandardizePath(paths.back()));
    }
    if (!data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        std::string path = QVLocalPathOfURL(url);
        const std::string standardized = QVStandardizePath(path);
        // insert answers false for a path already seen, which also drops repeats among the URLs; a
        // URL whose standardized path is empty adds nothing.
        if (standardized.empty() || !seen.insert(standardized).second)
            continue;
        paths.push_back(std::move(path));
    }
    return paths;
}

bool QVCollectorCarriesItems(const QMimeData *data)
{
    return data && (data->hasUrls() || data->hasFormat(QVBrowserListModel::scanNodeMimeType));
}

bool QVCollectorDeliverDrop(const QMimeData *data, const QVCollectorDropHandler &handler)
{
    if (!handler)
        return false;
    const std::vector<std::string> paths = QVCollectorURLsFromPasteboard(data);
    if (paths.empty())
        return false;
    // The handler runs from a copy, so replacing the stored handler while it runs leaves the
    // running call intact.
    const auto call = handler;
    return call(paths);
}

bool QVCollectorAnswerDrag(QDragMoveEvent *event)
{
    if (!QVCollectorCarriesItems(event->mimeData())) {
        event->ignore();
        return false;
    }
    // Only the formats are checked here; whether the queue will take any item is known only at the
    // drop.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void QVCollectorAnswerDrop(QDropEvent *event, const QVCollectorDropHandler &handler)
{
    if (!QVCollectorDeliverDrop(event->mimeData(), handler)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
