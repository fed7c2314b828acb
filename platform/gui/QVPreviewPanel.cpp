#include "platform/gui/QVPreviewPanel.h"

#include "platform/QVDispatch.h"
#include "platform/gui/QVPlainText.h"
#include "platform/gui/QVPreviewContent.h"

#include <QDateTime>
#include <QFileIconProvider>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A byte count as "1,234,567 bytes" for the summary page.
QString byteCountText(uint64_t size)
{
    // The C locale leaves out group separators unless asked for them.
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(qulonglong(size)) + (size == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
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
    summaryLabel_->setAccessibleDescription(QStringLiteral("Item"));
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
    showSummary(shownName, size, modificationDate);
    content_ = Content::Summary;
    readContent();
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

// On the probe pool: a file on a mount that never answers ties up none of
// the workers the scans and tools use, and nothing waits for it.
void QVPreviewPanel::readContent()
{
    const uint64_t generation = ++generation_;
    reading_ = true;
    QPointer<QVPreviewPanel> self(this);
    QVDispatchProbe([self, generation, path = path_] {
        QVPreviewContent content = QVPreviewContent::read(path);
        QVDispatchMain([self, generation, content = std::move(content)] {
            if (self && generation == self->generation_)
                self->showContent(content);
        });
    });
}

void QVPreviewPanel::showContent(const QVPreviewContent &content)
{
    reading_ = false;
    switch (content.kind()) {
    case QVPreviewContent::Kind::Image:
        image_ = content.image();
        imageSize_ = content.imageSize();
        content_ = Content::Image;
        pages_->setCurrentWidget(imageLabel_);
        fitImage();
        break;
    case QVPreviewContent::Kind::Text:
        textView_->setPlainText(content.text());
        content_ = Content::Text;
        pages_->setCurrentWidget(textView_);
        break;
    case QVPreviewContent::Kind::None:
        break;
    }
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
