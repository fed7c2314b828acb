#include "platform/gui/QVLabelStyle.h"

#include <QLabel>
#include <QPalette>

void QVStyleLabel(QLabel *label, int pixelSize, QFont::Weight weight, const QColor &color)
{
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel *QVMakeStyledLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QVStyleLabel(label, pixelSize, weight, color);
    return label;
}
