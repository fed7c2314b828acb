#pragma once
// What the preview panel can show of a file, read and decoded in one go so
// that it can run off the main thread: an image that Qt can read (decoded
// no larger than a bound, with its full size noted), else the start of a
// text file, else nothing (the panel keeps the file's icon and facts).
// The file is opened by its bytes without following a final symbolic link.

#include <QImage>
#include <QSize>
#include <QString>

#include <string>

class QVPreviewContent {
public:
    enum class Kind { None, Image, Text };

    // How much of a text file is read at most.
    static constexpr qint64 textPreviewBytes = 64 * 1024;
    // The longest side an image is decoded at; a larger one is scaled down
    // while it is read.
    static constexpr int imageSideLimit = 2048;

    // May block as long as the file's mount makes it; any thread.
    static QVPreviewContent read(const std::string &path);

    Kind kind() const { return kind_; }
    // The decoded image, at most imageSideLimit on its longer side.
    const QImage &image() const { return image_; }
    // The image's own size, upright.
    QSize imageSize() const { return imageSize_; }
    const QString &text() const { return text_; }

private:
    bool readImage(int fd);
    bool readText(int fd);

    Kind kind_ = Kind::None;
    QImage image_;
    QSize imageSize_;
    QString text_;
};
