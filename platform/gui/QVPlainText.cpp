#include "platform/gui/QVPlainText.h"

namespace {

constexpr char16_t controlPicturesStart = 0x2400; // "␀"
constexpr char16_t deletePicture = 0x2421;        // "␡"
constexpr char16_t newlinePicture = 0x2424;       // "␤"

bool startsNewLine(char16_t c)
{
    return c == 0x0085 || c == 0x2028 || c == 0x2029;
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
    QStringList shown;
    for (const QString &line : lines)
        shown.append(QVVisibleText(line).toHtmlEscaped());
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(shown.join(QLatin1Char('\n')));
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
