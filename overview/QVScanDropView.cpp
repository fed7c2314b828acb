#include "overview/QVScanDropView.h"

#include "platform/gui/QVDroppedPath.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <sys/stat.h>

QVScanDropView::QVScanDropView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

std::optional<std::string> QVScanDropView::directoryURLFromMimeData(const QMimeData *data)
{
    const std::optional<std::string> path = QVDroppedLocalPath(data);
    struct stat facts {};
    if (!path || path->empty() || ::stat(path->c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
        return std::nullopt;
    return path;
}

void QVScanDropView::setScanDragActive(bool on)
{
    if (on == scanDragActive_)
        return;
    scanDragActive_ = on;
    if (on) {
        dragSubviewHiddenStates_.clear();
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow())
                continue;
            dragSubviewHiddenStates_.emplace_back(child, child->isHidden());
            child->hide();
        }
    } else {
        for (const auto &[child, hidden] : dragSubviewHiddenStates_) {
            if (child && child->parentWidget() == this)
                child->setHidden(hidden);
        }
        dragSubviewHiddenStates_.clear();
    }
    update();
}

void QVScanDropView::answerDrag(QDragMoveEvent *event)
{
    const bool usable = directoryURLFromMimeData(event->mimeData()).has_value();
    setScanDragActive(usable);
    if (usable) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QVScanDropView::dragEnterEvent(QDragEnterEvent *event)
{
    answerDrag(event);
}

void QVScanDropView::dragMoveEvent(QDragMoveEvent *event)
{
    answerDrag(event);
}

void QVScanDropView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setScanDragActive(false);
    event->accept();
}

void QVScanDropView::dropEvent(QDropEvent *event)
{
    const std::optional<std::string> url = directoryURLFromMimeData(event->mimeData());
    setScanDragActive(false);
    if (!url || !scanDropHandler) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    scanDropHandler(*url);
}

void QVScanDropView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!scanDragActive_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF target = QRectF(rect()).adjusted(10, 10, -10, -10);
    painter.fillRect(target, QColor::fromRgbF(0.06f, 0.08f, 0.11f, 1.0f));
    QPen pen(QColor::fromRgbF(0.58f, 0.68f, 0.78f, 1.0f), 2);
    // Dash lengths count in pen widths: 8 points drawn, 5 left out.
    pen.setDashPattern({4.0, 2.5});
    painter.setPen(pen);
    QPainterPath border;
    border.addRoundedRect(target, 10, 10);
    painter.drawPath(border);
    QFont font = this->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(target, Qt::AlignCenter, QStringLiteral("Drop the disk or folder here to scan it"));
}
