/*
 * Turns a drag's data into the path of its single local item, and asks the file system whether the
 * item at a path is a folder by reading its file facts.
 */
#include "platform/gui/QVDroppedPath.h"

#include "platform/QVFileFacts.h"
#include "platform/QVPath.h"

#include <QMimeData>
#include <QUrl>

#include <fcntl.h>

std::optional<std::string> QVDroppedLocalPath(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    // A drag of several items, or of one item that is not a local file, names no path.
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    return QVStandardizePath(QVLocalPathOfURL(urls.front()));
}

std::string QVLocalPathOfURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    return QVFromByteArray(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool QVIsDroppableFolder(const std::string &path)
{
    QVFileFacts facts;
    return !path.empty() && QVReadFileFacts(AT_FDCWD, path.c_str(), facts) == 0 && facts.isDirectory();
}
