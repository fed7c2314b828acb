#pragma once
// File names are data, never markup or layout: how a name (or a path) is
// put into a label, a list row or a tooltip so that it shows exactly.

#include <QFontMetricsF>
#include <QString>
#include <QStringList>

class QWidget;

// `text` with its control characters drawn as visible symbols: C0 controls
// and DEL as the matching Control Pictures ("\n" as "␊", a tab as "␉"),
// and the characters that start a new line (NEL, line and paragraph
// separators) as "␤". Everything else is kept.
QString QVVisibleText(const QString &text);

// A tooltip that shows `text` as QVVisibleText does, even when it looks
// like markup: on one line, broken onto more only where it would be wider
// than QVToolTipTextWidth.
QString QVPlainToolTip(const QString &text);
// A tooltip of several such lines, one under the other.
QString QVPlainToolTipLines(const QStringList &lines);
// Gives `widget` QVPlainToolTip(text) as its tooltip (none for an empty
// text) and the same text, as QVVisibleText shows it, as its accessible
// description: assistive technology reads a widget's tooltip where it has
// no description, and would read the tooltip's markup out.
void QVSetPlainToolTip(QWidget &widget, const QString &text);

// `text` cut into lines no wider than `width` as drawn with `metrics`,
// keeping every character: at a place where a line may break when there
// is one, else between two characters. A single character wider than
// `width` is a line of its own.
QStringList QVBreakToWidth(const QString &text, const QFontMetricsF &metrics, qreal width);
// The widest line of tooltip text in pixels, so that a tooltip with its
// frame fits the narrowest screen and is never wider than 600 pixels.
qreal QVToolTipTextWidth();

// `text` as a menu item's or a button's title that shows every "&" of it
// (a file name's) as written: doubled, so none becomes a mnemonic.
QString QVLiteralMenuText(const QString &text);

// `text` that a wrapping label never breaks inside (an example pattern such
// as "*/DerivedData/*", where a line could otherwise end after a "/"): its
// characters are joined by WORD JOINER, which is not drawn.
QString QVUnbreakableText(const QString &text);
