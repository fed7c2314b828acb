#include "platform/gui/QVPreviewPanel.h"

#include "platform/QVPath.h"
#include "platform/gui/QVPlainText.h"

#include <QDateTime>
#include <QFile>
#include <QFileIconProvider>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A byte count as "1,234,567 bytes" for the summary page.
QString byteCountText(uint64_t size)
{
    // The C locale leaves out group separators unless asked for them.
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(qulonglong(size)) + (size == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

// Opens `path` by its bytes for reading; -1 when it cannot.
int openForReading(const std::string &path)
{
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

bool looksLikeText(const QByteArray &start)
{
    if (start.contains('\0'))
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForData(start);
    return type.inherits(QStringLiteral("text/plain"));
}

} // namespace

QVPreviewPanel::QVPreviewPanel(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Preview"));
    setAccessibleName(QStringLiteral("Preview"));
    resize(560, 460);
    pages_ = new QStackedLayout(this);
    imageLabel_ = new QLabel;
    imageLabel_->setAlignment(Qt::AlignCenter);
    imageLabel_->setMinimumSize(1, 1);
    imageLabel_->setAccessibleName(QStringLiteral("Image"));
    textView_ = new QPlainTextEdit;
    textView_->setReadOnly(true);
    textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textView_->setAccessibleName(QStringLiteral("Text"));
    summaryPage_ = new QWidget;
    iconLabel_ = new QLabel;
    iconLabel_->setAlignment(Qt::AlignCenter);
    summaryLabel_ = new QLabel;
    summaryLabel_->setTextFormat(Qt::PlainText);
    summaryLabel_->setAlignment(Qt::AlignCenter);
    summaryLabel_->setWordWrap(true);
    summaryLabel_->setAccessibleName(QStringLiteral("Item"));
    auto *summaryLayout = new QVBoxLayout(summaryPage_);
    summaryLayout->addStretch();
    summaryLayout->addWidget(iconLabel_);
    summaryLayout->addWidget(summaryLabel_);
    summaryLayout->addStretch();
    pages_->addWidget(imageLabel_);
    pages_->addWidget(textView_);
    pages_->addWidget(summaryPage_);
}

void QVPreviewPanel::showItem(const std::string &path, const QString &name, uint64_t size,
                              std::optional<double> modificationDate)
{
    path_ = path;
    image_ = QImage();
    imageSize_ = QSize();
    const QString shownName = QVVisibleText(name);
    setWindowTitle(shownName);
    const int fd = openForReading(path);
    if (fd >= 0 && showImage(fd))
        content_ = Content::Image;
    else if (fd >= 0 && showText(fd))
        content_ = Content::Text;
    else {
        showSummary(shownName, size, modificationDate);
        content_ = Content::Summary;
    }
    if (fd >= 0)
        ::close(fd);
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

bool QVPreviewPanel::showImage(int fd)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return false;
    QImage image = reader.read();
    if (image.isNull())
        return false;
    image_ = std::move(image);
    imageSize_ = image_.size();
    pages_->setCurrentWidget(imageLabel_);
    fitImage();
    return true;
}

bool QVPreviewPanel::showText(int fd)
{
    lseek(fd, 0, SEEK_SET);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    const QByteArray start = file.read(textPreviewBytes);
    if (start.isEmpty() || !looksLikeText(start))
        return false;
    textView_->setPlainText(QString::fromUtf8(start));
    pages_->setCurrentWidget(textView_);
    return true;
}

void QVPreviewPanel::showSummary(const QString &name, uint64_t size, std::optional<double> modificationDate)
{
    const QIcon icon = QFileIconProvider().icon(QFileIconProvider::File);
    iconLabel_->setPixmap(icon.pixmap(64, 64));
    QStringList lines{name, byteCountText(size)};
    if (modificationDate)
        lines.append(QLocale().toString(QDateTime::fromMSecsSinceEpoch(qint64(*modificationDate * 1000.0)),
                                        QLocale::LongFormat));
    summaryLabel_->setText(lines.join(QLatin1Char('\n')));
    pages_->setCurrentWidget(summaryPage_);
}

QString QVPreviewPanel::shownText() const
{
    return content_ == Content::Text ? textView_->toPlainText() : QString();
}

QString QVPreviewPanel::summaryText() const
{
    return content_ == Content::Summary ? summaryLabel_->text() : QString();
}

void QVPreviewPanel::fitImage()
{
    if (image_.isNull())
        return;
    const QSize room = imageLabel_->size().boundedTo(image_.size());
    imageLabel_->setPixmap(QPixmap::fromImage(image_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void QVPreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (content_ == Content::Image)
        fitImage();
}

void QVPreviewPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
