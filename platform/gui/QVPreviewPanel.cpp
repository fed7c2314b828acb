/*
 * Shows one file at a time in a separate window. The panel stacks an image page, a text page and a
 * summary page, with a navigation row under them. Showing an item fills in the summary at once,
 * then reads the file on the probe pool. The result comes back to the main thread and is used only
 * if the generation counter still matches. Index, items and generation are main-thread state that
 * the buttons, arrow keys and showItems change.
 */
#include "platform/gui/QVPreviewPanel.h"

#include "platform/QVDispatch.h"
#include "platform/gui/QVPlainText.h"
#include "platform/gui/QVPreviewContent.h"

#include <QDateTime>
#include <QFileIconProvider>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A byte count as "1,234,567 bytes" for the summary page.
QString byteCountText(uint64_t size)
{
    // The C locale leaves out group separators unless asked for them.
    QLocale locale = QLocale::c();
    // For example, 1234567 becomes "1,234,567 bytes", and 1 becomes "1 byte".
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(qulonglong(size)) + (size == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

} // namespace

// Qt::Window makes the panel a top-level window even though it has a parent.
QVPreviewPanel::QVPreviewPanel(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Preview"));
    setAccessibleName(QStringLiteral("Preview"));
    resize(560, 460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pages_ = new QStackedLayout;
    column->addLayout(pages_, 1);
    imageLabel_ = new QLabel;
    imageLabel_->setAlignment(Qt::AlignCenter);
    // Without this the label's pixmap size hint would stop the window from shrinking.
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

    navigation_ = new QWidget;
    previousButton_ = new QPushButton(QStringLiteral("Previous"));
    previousButton_->setAccessibleName(QStringLiteral("Previous"));
    nextButton_ = new QPushButton(QStringLiteral("Next"));
    nextButton_->setAccessibleName(QStringLiteral("Next"));
    positionLabel_ = new QLabel;
    positionLabel_->setAlignment(Qt::AlignCenter);
    auto *row = new QHBoxLayout(navigation_);
    row->setContentsMargins(10, 6, 10, 8);
    row->addWidget(previousButton_);
    row->addWidget(positionLabel_, 1);
    row->addWidget(nextButton_);
    column->addWidget(navigation_);
    // The navigation row becomes visible only when showItems receives more than one item.
    navigation_->hide();
    connect(previousButton_, &QPushButton::clicked, this, [this] { showPreviousItem(); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { showNextItem(); });
}

void QVPreviewPanel::showItem(const std::string &path, const QString &name, uint64_t size,
                              std::optional<double> modificationDate)
{
    showItems({Item{path, name, size, modificationDate}});
}

void QVPreviewPanel::showItems(std::vector<Item> items, size_t index)
{
    // With no items, the previous items, index and window are left as they were.
    if (items.empty())
        return;
    items_ = std::move(items);
    // The index is clamped, so three items with index 7 show the third one.
    index_ = std::min(index, items_.size() - 1);
    navigation_->setVisible(items_.size() > 1);
    showCurrentItem();
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void QVPreviewPanel::showNextItem()
{
    if (items_.size() < 2)
        return;
    // With 3 items, index 2 wraps to 0.
    index_ = (index_ + 1) % items_.size();
    showCurrentItem();
}

void QVPreviewPanel::showPreviousItem()
{
    if (items_.size() < 2)
        return;
    // Adding the size first keeps the unsigned arithmetic from going below zero: index 0 of 3
    // becomes (0 + 3 - 1) % 3 = 2.
    index_ = (index_ + items_.size() - 1) % items_.size();
    showCurrentItem();
}

void QVPreviewPanel::showCurrentItem()
{
    const Item &item = items_[index_];
    path_ = item.path;
    // Clearing the previous file's image means a resize cannot redraw it while the new file is
    // being read.
    image_ = QImage();
    imageSize_ = QSize();
    const QString shownName = QVVisibleText(item.name);
    setWindowTitle(shownName);
    positionLabel_->setText(QStringLiteral("%1 of %2").arg(index_ + 1).arg(items_.size()));
    showSummary(shownName, item.size, item.modificationDate);
    // The summary stays the content until showContent replaces it.
    content_ = Content::Summary;
    readContent();
}

// On the probe pool: a file on a mount that never answers ties up none of
// the workers the scans and tools use, and nothing waits for it.
void QVPreviewPanel::readContent()
{
    // Each shown item bumps the generation, so a slower read of an earlier item is dropped. The
    // QPointer drops the result if the panel has been destroyed.
    const uint64_t generation = ++generation_;
    reading_ = true;
    QPointer<QVPreviewPanel> self(this);
    // The path is captured by value, so the worker never touches the panel.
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
    // Nothing readable: the summary page stays shown.
    case QVPreviewContent::Kind::None:
        break;
    }
}

void QVPreviewPanel::showSummary(const QString &name, uint64_t size, std::optional<double> modificationDate)
{
    // This is the generic file icon, the same for every file.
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
    // boundedTo never enlarges the image. A label of 400x300 and an image of 2048x1536 give a room
    // of 400x300. A 100x80 image stays 100x80.
    const QSize room = imageLabel_->size().boundedTo(image_.size());
    imageLabel_->setPixmap(QPixmap::fromImage(image_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void QVPreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rescales from the kept full image, so repeated resizes do not lose quality.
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
    // With a single item, the arrows go to the base class.
    if ((event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) && items_.size() > 1) {
        if (event->key() == Qt::Key_Right)
            showNextItem();
        else
            showPreviousItem();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
