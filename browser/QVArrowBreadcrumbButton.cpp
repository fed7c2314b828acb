/*
 * Draws a fixed-size button shaped as a filled tab, with its title in white, and sizes it from the
 * title's width plus a fixed margin. paintEvent fills the shape from the static outline and
 * fillColor, adds a focus ring from a smaller outline while focused, and draws the title in a
 * medium-weight copy of the widget font. Return and Enter go through QVClickOnReturn before the
 * base class sees the key.
 */
#include "browser/QVArrowBreadcrumbButton.h"

#include "platform/gui/QVReturnKey.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int titleFontSize = 12;
// Space beyond the title in sizeHint: a title 80.3 pixels wide gives a hint of ceil(80.3) + 26 =
// 107 by 24.
constexpr int extraWidth = 26;
constexpr int buttonHeight = 24;
constexpr qreal tipLength = 9;
constexpr qreal cornerRadius = 3;

} // namespace

QVArrowBreadcrumbButton::QVArrowBreadcrumbButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    QFont font = this->font();
    font.setPixelSize(titleFontSize);
    setFont(font);
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Like the other buttons of the bars: reached with Tab, not focused by a click.
    setFocusPolicy(Qt::TabFocus);
}

QFont QVArrowBreadcrumbButton::titleFont() const
{
    QFont font = this->font();
    font.setWeight(QFont::Medium);
    return font;
}

QSize QVArrowBreadcrumbButton::sizeHint() const
{
    // The width comes from font(), while paintEvent draws the title with titleFont()'s medium
    // weight.
    const qreal titleWidth = QFontMetricsF(font()).horizontalAdvance(text());
    return QSize(int(std::ceil(titleWidth)) + extraWidth, buttonHeight);
}

QPainterPath QVArrowBreadcrumbButton::outline(const QRectF &bounds)
{
    const QRectF r = bounds.adjusted(0.5, 1, -0.5, -1);
    QPainterPath path;
    // Traced clockwise from just right of the top-left corner: along the top to where the tip
    // starts, out to the tip at mid-height, back in, along the bottom, then one curve round each
    // left corner.
    path.moveTo(r.left() + cornerRadius, r.top());
    path.lineTo(r.right() - tipLength, r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(r.right() - tipLength, r.bottom());
    path.lineTo(r.left() + cornerRadius, r.bottom());
    // Control points 1 pixel from the corner give a tight rounding, not a circular arc.
    path.cubicTo(QPointF(r.left() + 1, r.bottom()), QPointF(r.left(), r.bottom() - 1),
                 QPointF(r.left(), r.bottom() - cornerRadius));
    path.lineTo(r.left(), r.top() + cornerRadius);
    path.cubicTo(QPointF(r.left(), r.top() + 1), QPointF(r.left() + 1, r.top()),
                 QPointF(r.left() + cornerRadius, r.top()));
    path.closeSubpath();
    return path;
}

QColor QVArrowBreadcrumbButton::fillColor(bool pressed)
{
    return pressed ? QColor::fromRgbF(0.19f, 0.42f, 0.7f) : QColor::fromRgbF(0.25f, 0.52f, 0.84f);
}

void QVArrowBreadcrumbButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The same insets that outline applies, so the title is centred on the filled shape rather
    // than on the widget rect.
    const QRectF r = QRectF(rect()).adjusted(0.5, 1, -0.5, -1);
    painter.fillPath(outline(QRectF(rect())), fillColor(isDown()));
    if (hasFocus()) {
        // The keyboard focus: a white ring just inside the tab's edge.
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(Qt::NoBrush);
        // This box is inset again by outline, so the ring lies just inside the fill and its tip
        // stays inside the fill's tip.
        painter.drawPath(outline(QRectF(rect()).adjusted(1.5, 1.5, -2.5, -1.5)));
    }
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text());
    // The horizontal centre is shifted 2 pixels left. Vertically, the line box is centred and
    // drawText adds the ascent to reach the baseline: a centre of 12 with height 16 and ascent 12
    // puts the baseline at 16.
    const QPointF origin(r.center().x() - width / 2 - 2, r.center().y() - metrics.height() / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(origin.x(), origin.y() + metrics.ascent()), text());
}

// Return and Enter open the breadcrumb, as Space does.
void QVArrowBreadcrumbButton::keyPressEvent(QKeyEvent *event)
{
    // QVClickOnReturn reports whether it handled the key; if it did not, the base class gets the
    // key, so Space and other keys behave as usual.
    if (!QVClickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}
