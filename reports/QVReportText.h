#pragma once
// Text on a printed report page: one line in a rectangle, at its top, in
// the given alignment, clipped to the rectangle or shortened at its end or
// in its middle with an ellipsis when it does not fit, or drawn smaller so
// that it fits whole. A character the page cannot show and give back to a
// reader of the PDF as itself (an emoji beyond the Basic Multilingual
// Plane, a character no font has) is drawn as U+FFFD, never left blank.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

enum class QVReportFontWeight { Regular, Medium, Semibold, Bold };
// How a text that does not fit its rectangle is shown. Shrink: in a
// smaller font, down to QVReportTextSmallestPoints, centred on the
// rectangle's height; shortened at its end only if even that is too wide.
enum class QVReportTextFit { Clip, Tail, Middle, Shrink };

inline constexpr qreal QVReportTextSmallestPoints = 5.5;

// The report's font (the application's font family, then Symbola for the
// symbols it lacks) at `points` and `weight`. Its digits are of equal width
// wherever the family's are.
QFont QVReportFont(QVReportFontWeight weight, qreal points);

// Draws `text` (a null text as "") into `rect` of `painter`.
void QVDrawReportText(QPainter &painter, const QString &text, const QFont &font, const QColor &color,
                      Qt::Alignment alignment, QVReportTextFit fit, const QRectF &rect);
