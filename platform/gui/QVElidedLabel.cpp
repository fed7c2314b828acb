/*
 * Re-elides the whole text to the label's current width each time the text is set or the label is
 * resized. The size hint asks for the whole text, while the minimum width is zero.
 */
#include "platform/gui/QVElidedLabel.h"

#include "platform/gui/QVPlainText.h"

#include <QResizeEvent>

QVElidedLabel::QVElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), mode_(mode)
{
    setTextFormat(Qt::PlainText);
    // The Ignored horizontal policy lets the row shrink the label below its size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void QVElidedLabel::setFullText(const QString &text)
{
    fullText_ = QVVisibleText(text);
    setAccessibleName(fullText_);
    updateShownText();
}

QSize QVElidedLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

QSize QVElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(fullText_) + 2, fontMetrics().height());
}

void QVElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateShownText();
}

void QVElidedLabel::updateShownText()
{
    const QString shown = fontMetrics().elidedText(fullText_, mode_, width());
    if (shown != text())
        setText(shown);
    // A tooltip appears only while the shown text differs from the whole text.
    QVSetPlainToolTip(*this, shown == fullText_ ? QString() : fullText_);
    updateGeometry();
}
