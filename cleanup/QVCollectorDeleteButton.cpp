/*
 * Draws a flat push button as a rounded pill filled red, darker red while pressed or grey when
 * disabled, with a thin white ring when it has keyboard focus. The white title is centred on the
 * whole button rather than on the pill.
 */
#include "cleanup/QVCollectorDeleteButton.h"

#include "platform/gui/QVLabelStyle.h"

#include <QPainter>

#include <cmath>

QVCollectorDeleteButton::QVCollectorDeleteButton(const QString &title, QWidget *parent) : QPushButton(title, parent)
{
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setFont(QVPixelFont(13, QFont::DemiBold));
}

QColor QVCollectorDeleteButton::fillColor(bool enabled, bool pressed)
{
    if (!enabled)
        return QColor::fromRgbF(0.35f, 0.35f, 0.35f);
    return pressed ? QColor::fromRgbF(0.72f, 0.03f, 0.1f) : QColor::fromRgbF(0.86f, 0.04f, 0.13f);
}

void QVCollectorDeleteButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect(rect());
    // A radius of half the height turns the rectangle's short ends into semicircles.
    const qreal radius = pill.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor(isEnabled(), isDown()));
    painter.drawRoundedRect(pill, radius, radius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 140), 1.5));
        // The focus ring is inset by 1.5 pixels, with its radius reduced to match, so it stays
        // inside the fill.
        painter.drawRoundedRect(pill.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
    }
    // The title centred on the whole button, not on the pill.
    painter.setPen(Qt::white);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const QString title = text();
    const QSizeF size(metrics.horizontalAdvance(title), metrics.height());
    const QRectF bounds = rect();
    // Flooring the top-left corner puts the text on whole pixels so it renders crisp.
    const QPointF topLeft(std::floor(bounds.x() + bounds.width() * 0.5 - size.width() / 2),
                          std::floor(bounds.y() + bounds.height() * 0.5 - size.height() / 2));
    // With TextShowMnemonic, an ampersand in the title underlines the next letter instead of being
    // drawn.
    painter.drawText(QRectF(topLeft, size), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, title);
}
