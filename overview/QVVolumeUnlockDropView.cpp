/*
 * Draws and runs the Unlock Disk sheet's drop box. setExpectedVolumeURL sets the disk name used by
 * both the accessibility text and the painted title. The drag events toggle dragActive_, which
 * selects the highlighted colours in paintEvent. A drop hands the first local file path to
 * didDropVolume and leaves the judging of that path to whoever set the callback.
 */
#include "overview/QVVolumeUnlockDropView.h"

#include "appearance/QVColors.h"
#include "overview/QVOverviewIcons.h"
#include "platform/QVPath.h"
#include "platform/QVVolumeInfo.h"
#include "platform/gui/QVDroppedPath.h"
#include "platform/gui/QVLabelStyle.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

QVVolumeUnlockDropView::QVVolumeUnlockDropView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Drop target"));
}

void QVVolumeUnlockDropView::setExpectedVolumeURL(std::string url)
{
    expectedVolumeURL_ = std::move(url);
    // An empty URL is treated as the root "/" when asking for the disk's name.
    volumeName_ = QVVolumeInfo::volumeName(expectedVolumeURL_.empty() ? "/" : expectedVolumeURL_, {});
    setAccessibleDescription(QStringLiteral("Drag %1 here").arg(expectedVolumeName()));
    // The painted title includes the name, so the box is repainted.
    update();
}

QString QVVolumeUnlockDropView::expectedVolumeName() const
{
    const std::string &name = volumeName_;
    // An empty name, or a bare "/", is shown as "Startup Disk".
    return (name.empty() || name == "/") ? QStringLiteral("Startup Disk") : QVDisplayString(name);
}

void QVVolumeUnlockDropView::setDragActive(bool active)
{
    dragActive_ = active;
    update();
}

void QVVolumeUnlockDropView::dragEnterEvent(QDragEnterEvent *event)
{
    setDragActive(true);
    // Every drag is accepted on entry, whatever it carries. The drop itself sorts out non-file
    // URLs.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void QVVolumeUnlockDropView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDragActive(false);
    event->accept();
}

void QVVolumeUnlockDropView::dropEvent(QDropEvent *event)
{
    setDragActive(false);
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    // Only the first local file URL counts; later ones are ignored. A drop with no local file is
    // ignored and reported back as not accepted.
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        event->setDropAction(Qt::CopyAction);
        event->accept();
        const std::string path = QVLocalPathOfURL(url);
        if (didDropVolume)
            didDropVolume(path);
        return;
    }
    event->ignore();
}

void QVVolumeUnlockDropView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset 8 px on every side, which leaves room for the 2 px dashed stroke and the
    // antialiasing.
    const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
    const QColor base = dragActive_ ? QVSystemBlueColor() : QColor::fromRgbF(0.32f, 0.48f, 0.64f, 1.0f);
    QPainterPath outline;
    outline.addRoundedRect(box, 13, 13);
    QColor fill = base;
    // During a drag the tint is three times stronger (alpha 0.18 against 0.06).
    fill.setAlphaF(dragActive_ ? 0.18f : 0.06f);
    painter.fillPath(outline, fill);
    QPen pen(base, 2);
    // Qt dash lengths are in units of pen width. At width 2, 3.5 and 2.5 give 7 px dashes with 5
    // px gaps.
    pen.setDashPattern({7.0 / 2, 5.0 / 2});
    painter.setPen(pen);
    painter.drawPath(outline);

    const double midX = box.center().x();
    // A 48 px icon centred horizontally, from 20 to 68 px below the box top.
    QVThemedIcon(QStringLiteral("drive-harddisk"), QFileIconProvider::Drive).paint(&painter, QRect(int(midX - 24), int(box.top() + 20), 48, 48));

    painter.setPen(QVPrimaryTextColor());
    painter.setFont(QVPixelFont(16, QFont::Medium));
    const QString title = QStringLiteral("Drag %1 here").arg(expectedVolumeName());
    // The title band runs from 78 to 100 px, 10 px under the icon. The subtitle below starts at
    // 105 px.
    painter.drawText(QRectF(box.left(), box.top() + 78, box.width(), 22), Qt::AlignHCenter | Qt::AlignTop, title);
    painter.setPen(QVSecondaryTextColor());
    painter.setFont(QVPixelFont(12, QFont::Normal));
    painter.drawText(QRectF(box.left(), box.top() + 105, box.width(), 18), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("This grants Quorvane access to scan the entire disk"));
}
