/*
 * Accepts a dragged folder to scan. On entering, a QVDroppedFolderCheck starts on the dragged
 * data, and a Folder answer turns on the drop look: the direct child widgets are hidden and a
 * dashed target with a prompt is painted. Leaving or dropping ends the check and restores the
 * children. A drop hands the folder found to scanDropHandler.
 */
#include "overview/QVScanDropView.h"

#include <QDragEnterEvent>
#include <QPainter>
#include <QPainterPath>

QVScanDropView::QVScanDropView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void QVScanDropView::setScanDragActive(bool on)
{
    // Repeated calls do nothing. A second "on" would otherwise record every child as already
    // hidden, and they would stay hidden afterwards.
    if (on == scanDragActive_)
        return;
    scanDragActive_ = on;
    if (on) {
        dragSubviewHiddenStates_.clear();
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Child widgets that are separate windows are left alone.
            if (child->isWindow())
                continue;
            dragSubviewHiddenStates_.emplace_back(child, child->isHidden());
            child->hide();
        }
    } else {
        for (const auto &[child, hidden] : dragSubviewHiddenStates_) {
            // A child is restored only while it still exists and is still parented to this view.
            if (child && child->parentWidget() == this)
                child->setHidden(hidden);
        }
        dragSubviewHiddenStates_.clear();
    }
    update();
}

void QVScanDropView::answerDrag(QDragMoveEvent *event)
{
    setScanDragActive(folderCheck_.answer() == QVDroppedFolderCheck::Answer::Folder);
    folderCheck_.answerDrag(event);
}

void QVScanDropView::dragEnterEvent(QDragEnterEvent *event)
{
    // The check dies with the view, and the answer with the check.
    folderCheck_.begin(event->mimeData(), [this] {
        setScanDragActive(folderCheck_.answer() == QVDroppedFolderCheck::Answer::Folder);
    });
    answerDrag(event);
}

void QVScanDropView::dragMoveEvent(QDragMoveEvent *event)
{
    answerDrag(event);
}

void QVScanDropView::dragLeaveEvent(QDragLeaveEvent *event)
{
    folderCheck_.end();
    setScanDragActive(false);
    event->accept();
}

void QVScanDropView::dropEvent(QDropEvent *event)
{
    // A drop before the file system answered is refused like any other
    // drop of something that is not a folder.
    const std::string url = folderCheck_.folder();
    folderCheck_.end();
    setScanDragActive(false);
    if (url.empty() || !scanDropHandler) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    scanDropHandler(url);
}

void QVScanDropView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!scanDragActive_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The target is inset 10 pixels on every side, with corners of radius 10.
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
