#include "browser/QVNodeButton.h"

#include "platform/gui/QVPlainText.h"
#include "platform/gui/QVReturnKey.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// Horizontal room the button's frame takes around its text.
constexpr int framePadding = 12;

} // namespace

QVNodeButton::QVNodeButton(QVScanNodePtr node, QWidget *parent) : QToolButton(parent), node_(std::move(node))
{
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(true);
}

void QVNodeButton::setTitle(const QString &title)
{
    title_ = title;
    setAccessibleName(title);
    QVSetPlainToolTip(*this, title);
    updateShownText();
    updateGeometry();
}

int QVNodeButton::textRoom(int buttonWidth) const
{
    return std::max(0, buttonWidth - framePadding);
}

QSize QVNodeButton::sizeHint() const
{
    // Rounded up, with a pixel to spare: a button exactly as wide as its
    // rounded title would still elide it.
    const QFontMetricsF metrics(font());
    const int width = int(std::ceil(metrics.horizontalAdvance(QVVisibleText(title_)))) + 1 + framePadding;
    return QSize(std::min(width, maximumWidth()), QToolButton::sizeHint().height());
}

void QVNodeButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    updateShownText();
}

void QVNodeButton::updateShownText()
{
    const QString visible = QVVisibleText(title_);
    const QString shown = QFontMetrics(font()).elidedText(visible, Qt::ElideMiddle, textRoom(width()));
    setText(QVLiteralMenuText(shown));
}

// Return and Enter open the breadcrumb, as Space does.
void QVNodeButton::keyPressEvent(QKeyEvent *event)
{
    if (!QVClickOnReturn(*this, *event))
        QToolButton::keyPressEvent(event);
}
