/*
 * Shows a name and size on a blue rounded label that moves from one rectangle to another while
 * fading out. `fly` sizes the start frame and shortens the name to fit. It then runs a geometry
 * move and an opacity fade together for `durationMilliseconds`, and the label deletes itself when
 * the group ends.
 */
#include "cleanup/QVFlyingLabel.h"

#include "platform/gui/QVLabelStyle.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>

QVFlyingLabel::QVFlyingLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(QVPixelFont(13, QFont::Medium));
    // Clicks pass through the label to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("QLabel { background-color: rgba(41, 102, 173, 235); color: white; "
                                 "border-radius: 6px; }"));
}

QRect QVFlyingLabel::startFrame(const QRect &from)
{
    // Width 100 gives 150 and width 400 gives 260; the 22-tall frame is centred on `from` by
    // `from.height() / 2 - 11`.
    const int width = std::clamp(from.width(), 150, 260);
    return QRect(from.x(), from.y() + from.height() / 2 - 11, width, 22);
}

QRect QVFlyingLabel::endFrame(const QRect &to)
{
    const QPoint centre(to.x() + to.width() / 2, to.y() + to.height() / 2);
    // A 32 by 18 rectangle around the centre of `to`, so the label shrinks as it flies.
    return QRect(centre.x() - 16, centre.y() - 9, 32, 18);
}

QVFlyingLabel *QVFlyingLabel::fly(QWidget *parent, const QString &name, const QString &size, const QRect &from,
                                  const QRect &to)
{
    auto *label = new QVFlyingLabel(parent);
    const QRect start = startFrame(from);
    // "  name    size  ", the name shortened in its middle to fit.
    const QString tail = QStringLiteral("    ") + size + QStringLiteral("  ");
    const QFontMetrics metrics(label->font());
    // The room for the name is the frame width minus the padding and the size text, never below 0.
    const int room = std::max(0, start.width() - metrics.horizontalAdvance(QStringLiteral("  ") + tail));
    label->setText(QStringLiteral("  ") + metrics.elidedText(name, Qt::ElideMiddle, room) + tail);
    label->setGeometry(start);
    auto *opacity = new QGraphicsOpacityEffect(label);
    opacity->setOpacity(0.95);
    label->setGraphicsEffect(opacity);
    label->show();
    label->raise();

    // The animation group is a child of the label; when it finishes, the label and with it the
    // group are deleted.
    auto *flight = new QParallelAnimationGroup(label);
    auto *move = new QPropertyAnimation(label, "geometry", flight);
    move->setDuration(durationMilliseconds);
    move->setEasingCurve(QEasingCurve::InOutQuad);
    move->setStartValue(start);
    move->setEndValue(endFrame(to));
    auto *fade = new QPropertyAnimation(opacity, "opacity", flight);
    fade->setDuration(durationMilliseconds);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(0.95);
    fade->setEndValue(0.0);
    flight->addAnimation(move);
    flight->addAnimation(fade);
    connect(flight, &QAbstractAnimation::finished, label, &QObject::deleteLater);
    flight->start();
    return label;
}
