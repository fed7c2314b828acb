#include "browser/QVNodeButton.h"

#include "platform/gui/QVPlainText.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace {

// Horizontal room the button's frame takes around its text.
constexpr int framePadding = 12;

QString withoutMnemonics(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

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
    setToolTip(QVPlainToolTip(title));
    updateShownText();
    updateGeometry();
}

int QVNodeButton::textRoom(int buttonWidth) const
{
    return std::max(0, buttonWidth - framePadding);
}

QSize QVNodeButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(QVVisibleText(title_)) + framePadding;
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
    setText(withoutMnemonics(shown));
}
