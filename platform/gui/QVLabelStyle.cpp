/*
 * Sets fonts and palette colours on widgets. The label helpers build on QVSetTextColor, so a
 * styled label's colour lives in the window-text role of its palette.
 */
#include "platform/gui/QVLabelStyle.h"

#include <QLabel>
#include <QPalette>

void QVSetTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

void QVSetBackgroundColor(QWidget *widget, const QColor &color)
{
    // Without auto-fill, the palette's window colour is not painted behind the widget.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
}

QFont QVPixelFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void QVStyleLabel(QLabel *label, int pixelSize, QFont::Weight weight, const QColor &color)
{
    // Starting from the label's own font keeps its family and other settings, whereas QVPixelFont
    // starts from a default QFont.
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QVSetTextColor(label, color);
}

QLabel *QVMakeStyledLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QVStyleLabel(label, pixelSize, weight, color);
    return label;
}
