#include "reports/QVReportText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace {

// An outline font with the symbols and emoji of names, tried before the
// system's own choice: that may be a colour bitmap font, whose glyphs a PDF
// page cannot hold (they come out blank).
const QString symbolsFamily = QStringLiteral("Symbola");

} // namespace

QFont QVReportFont(QVReportFontWeight weight, qreal points)
{
    QFont font = QGuiApplication::font();
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    if (!families.contains(symbolsFamily))
        families.append(symbolsFamily);
    font.setFamilies(families);
    font.setPointSizeF(points);
    switch (weight) {
    case QVReportFontWeight::Regular:
        font.setWeight(QFont::Normal);
        break;
    case QVReportFontWeight::Medium:
        font.setWeight(QFont::Medium);
        break;
    case QVReportFontWeight::Semibold:
        font.setWeight(QFont::DemiBold);
        break;
    case QVReportFontWeight::Bold:
        font.setWeight(QFont::Bold);
        break;
    }
    return font;
}

namespace {

// Whether the page shows `c` as itself in `font` (or a font tried after
// it) and gives it back to a reader of the PDF: Qt's PDF writer maps only
// characters of the Basic Multilingual Plane back from their glyphs, so
// one beyond it (most emoji) reads back as nothing whatever draws it; and
// a character no font has would be an empty box.
bool printsAsItself(char32_t c, const QFontMetricsF &metrics)
{
    if (c < 0x80)
        return true;
    if (c > 0xFFFF)
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return metrics.inFontUcs4(c);
    }
}

bool isVariationSelector(char32_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// `text` with every character the page cannot show and give back as itself
// replaced by U+FFFD, never left out or blank. A variation selector only
// chooses how the character before it looks: it is dropped.
QString printableText(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    QString printable;
    printable.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (isVariationSelector(c))
            continue;
        if (printsAsItself(c, metrics))
            printable.append(QStringView(QChar::fromUcs4(c)));
        else
            printable.append(QChar::ReplacementCharacter);
    }
    return printable;
}

// `font` made smaller, as far as QVReportTextSmallestPoints, until `text`
// is no wider than `width` on `device`.
QFont shrunkToFit(const QFont &font, const QString &text, qreal width, QPaintDevice *device)
{
    QFont shrunk = font;
    qreal points = font.pointSizeF();
    // Widths grow nearly in proportion to the size: one guess, then steps
    // for what hinting adds.
    const qreal natural = QFontMetricsF(font, device).horizontalAdvance(text);
    if (natural <= width || points <= QVReportTextSmallestPoints)
        return shrunk;
    points = std::max(QVReportTextSmallestPoints, points * width / natural);
    for (;;) {
        shrunk.setPointSizeF(points);
        if (points <= QVReportTextSmallestPoints || QFontMetricsF(shrunk, device).horizontalAdvance(text) <= width)
            return shrunk;
        points = std::max(QVReportTextSmallestPoints, points - 0.25);
    }
}

} // namespace

void QVDrawReportText(QPainter &painter, const QString &text, const QFont &font, const QColor &color,
                      Qt::Alignment alignment, QVReportTextFit fit, const QRectF &rect)
{
    painter.save();
    const QString printable = printableText(text, font);
    const QFont used =
        fit == QVReportTextFit::Shrink ? shrunkToFit(font, printable, rect.width(), painter.device()) : font;
    painter.setFont(used);
    painter.setPen(color);
    painter.setClipRect(rect, Qt::IntersectClip);
    QString shown = printable;
    if (fit != QVReportTextFit::Clip) {
        const QFontMetricsF metrics(used, painter.device());
        shown = metrics.elidedText(printable, fit == QVReportTextFit::Middle ? Qt::ElideMiddle : Qt::ElideRight,
                                   rect.width());
    }
    // A smaller line stays in the middle of the room a full one takes.
    const Qt::Alignment vertical = used.pointSizeF() < font.pointSizeF() ? Qt::AlignVCenter : Qt::AlignTop;
    painter.drawText(rect, (alignment & Qt::AlignHorizontal_Mask) | vertical | Qt::TextSingleLine, shown);
    painter.restore();
}
