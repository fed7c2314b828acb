#pragma once
// Labels in the dark look: a font size in pixels (one point is one pixel),
// a weight and a text colour. The text is always plain, never markup.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Sets the colour the widget draws its text in.
void QVSetTextColor(QWidget *widget, const QColor &color);
// Fills the widget's background (and, for lists, its base) with `color`.
void QVSetBackgroundColor(QWidget *widget, const QColor &color);

// The application font at `pixelSize` pixels and `weight`.
QFont QVPixelFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// Sets the label's font size, weight and text colour.
void QVStyleLabel(QLabel *label, int pixelSize, QFont::Weight weight, const QColor &color);
// A new plain-text label styled as QVStyleLabel does.
QLabel *QVMakeStyledLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color);
