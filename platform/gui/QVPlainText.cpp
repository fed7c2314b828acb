#include "platform/gui/QVPlainText.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

constexpr char16_t controlPicturesStart = 0x2400; // "␀"
constexpr char16_t deletePicture = 0x2421;        // "␡"
constexpr char16_t newlinePicture = 0x2424;       // "␤"

// The widest a whole tooltip gets, and what its frame and margins take.
constexpr int toolTipMaximumWidth = 600;
constexpr int toolTipFrameAllowance = 24;

bool startsNewLine(char16_t c)
{
    return c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// The positions between two characters (grapheme clusters) of `text`,
// after the first, each with whether a line may break there.
std::vector<std::pair<qsizetype, bool>> characterEnds(const QString &text)
{
    std::vector<std::pair<qsizetype, bool>> ends;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, text);
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        lineBreaks.setPosition(end);
        ends.emplace_back(end, lineBreaks.boundaryReasons().testFlag(QTextBoundaryFinder::BreakOpportunity));
    }
    return ends;
}

} // namespace

QString QVVisibleText(const QString &text)
{
    QString visible = text;
    for (QChar &c : visible) {
        const char16_t code = c.unicode();
        if (code < 0x20)
            c = QChar(char16_t(controlPicturesStart + code));
        else if (code == 0x7f)
            c = QChar(deletePicture);
        else if (startsNewLine(code))
            c = QChar(newlinePicture);
    }
    return visible;
}

QString QVPlainToolTip(const QString &text)
{
    return QVPlainToolTipLines({text});
}

QString QVPlainToolTipLines(const QStringList &lines)
{
    // Tooltips read text that looks like markup as rich text: escape it.
    // Inside the preformatted paragraph a line feed breaks the line.
    const QFontMetricsF metrics(QToolTip::font());
    const qreal width = QVToolTipTextWidth();
    QStringList shown;
    for (const QString &line : lines)
        for (const QString &part : QVBreakToWidth(QVVisibleText(line), metrics, width))
            shown.append(part.toHtmlEscaped());
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(shown.join(QLatin1Char('\n')));
}

void QVSetPlainToolTip(QWidget &widget, const QString &text)
{
    widget.setToolTip(text.isEmpty() ? QString() : QVPlainToolTip(text));
    widget.setAccessibleDescription(QVVisibleText(text));
}

QString QVUnbreakableText(const QString &text)
{
    constexpr QChar wordJoiner(0x2060);
    QString result;
    result.reserve(text.size() * 2);
    for (qsizetype index = 0; index < text.size(); ++index) {
        // Never between the two halves of a surrogate pair.
        if (index > 0 && !text[index].isLowSurrogate())
            result.append(wordJoiner);
        result.append(text[index]);
    }
    return result;
}

QStringList QVBreakToWidth(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype lastFitting = 0; // the end of the longest part of this line that fits
    qsizetype breakable = -1;  // where this line may break, when it may
    for (const auto &[end, mayBreak] : characterEnds(text)) {
        while (metrics.horizontalAdvance(text.mid(start, end - start)) > width) {
            const qsizetype cut = breakable > start ? breakable : lastFitting;
            if (cut <= start)
                break;
            lines.append(text.mid(start, cut - start));
            start = cut;
            lastFitting = std::max(lastFitting, start);
        }
        lastFitting = end;
        if (mayBreak)
            breakable = end;
    }
    lines.append(text.mid(start));
    return lines;
}

qreal QVToolTipTextWidth()
{
    int width = toolTipMaximumWidth;
    for (const QScreen *screen : QGuiApplication::screens())
        width = std::min(width, screen->availableGeometry().width());
    return std::max(width - toolTipFrameAllowance, toolTipFrameAllowance);
}

QString QVLiteralMenuText(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}
