/*
 * Reads a file's preview through one file descriptor: first as an image, then, after rewinding, as
 * text, and the kind that succeeds is recorded. Both readers borrow the descriptor without closing
 * it, so read() closes it exactly once.
 */
#include "platform/gui/QVPreviewContent.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QMimeDatabase>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool looksLikeText(const QByteArray &start)
{
    // A NUL byte counts as binary whatever the MIME guess says.
    if (start.contains('\0'))
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForData(start);
    return type.inherits(QStringLiteral("text/plain"));
}

} // namespace

QVPreviewContent QVPreviewContent::read(const std::string &path)
{
    QVPreviewContent content;
    // O_NONBLOCK keeps the open from hanging on a FIFO or device node.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return content;
    // The image reader has consumed bytes, so the descriptor is rewound before the text attempt.
    if (content.readImage(fd))
        content.kind_ = Kind::Image;
    else if (::lseek(fd, 0, SEEK_SET) == 0 && content.readText(fd))
        content.kind_ = Kind::Text;
    ::close(fd);
    return content;
}

bool QVPreviewContent::readImage(int fd)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return false;
    const QSize stored = reader.size();
    const QSize bound(imageSideLimit, imageSideLimit);
    // A 4096x3072 image is decoded as 2048x1536.
    if (stored.isValid() && (stored.width() > bound.width() || stored.height() > bound.height()))
        reader.setScaledSize(stored.scaled(bound, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return false;
    imageSize_ = stored.isValid() ? stored : image.size();
    // For a quarter-turn orientation, a stored 3000x2000 size is reported as 2000x3000.
    if (stored.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        imageSize_.transpose();
    // This covers formats that ignore setScaledSize.
    if (image.width() > bound.width() || image.height() > bound.height())
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image_ = std::move(image);
    return true;
}

bool QVPreviewContent::readText(int fd)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    const QByteArray start = file.read(textPreviewBytes);
    if (start.isEmpty() || !looksLikeText(start))
        return false;
    text_ = QString::fromUtf8(start);
    return true;
}
