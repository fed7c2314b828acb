#include "platform/gui/QVDroppedPath.h"

#include "platform/QVPath.h"

#include <QMimeData>
#include <QUrl>

std::optional<std::string> QVDroppedLocalPath(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    return QVStandardizePath(
        QVFromByteArray(QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1())));
}
