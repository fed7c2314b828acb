/*
 * Adds an author to a finished PDF by appending bytes, never by rewriting earlier ones. It reads
 * the last trailer for the object count, the catalog, the information dictionary and the previous
 * cross-reference offset, then copies the old dictionary's entries. It appends a new dictionary
 * under the next free object number, a one-entry cross-reference section that points at it, and a
 * trailer that links back through /Prev.
 */
#include "reports/QVPDFDocumentInfo.h"

#include <QRegularExpression>

#include <optional>

namespace {

// A text as a PDF string: Latin-1 text in parentheses with "(", ")" and
// "\" escaped, anything else as UTF-16 with a byte-order mark in hex.
QByteArray pdfString(const QString &text)
{
    bool latin1 = true;
    for (const QChar c : text)
        latin1 = latin1 && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (latin1) {
        QByteArray escaped = text.toLatin1();
        escaped.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        return '(' + escaped + ')';
    }
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

// The number after `key` in `dictionary` ("/Size 12" gives 12).
std::optional<qint64> numberAfter(const QByteArray &dictionary, const char *key)
{
    const QRegularExpression pattern(QString::fromLatin1(key) + QStringLiteral("\\s+(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(dictionary));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

} // namespace

bool QVSetPDFDocumentAuthor(QByteArray &pdf, const QString &author)
{
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const qsizetype startAt = pdf.lastIndexOf("startxref");
    // startxref must follow the last trailer, or there is no trailer section between them to read.
    if (trailerAt < 0 || startAt < trailerAt)
        return false;
    const QByteArray trailer = pdf.mid(trailerAt, startAt - trailerAt);
    const std::optional<qint64> size = numberAfter(trailer, "/Size");
    const std::optional<qint64> root = numberAfter(trailer, "/Root");
    const std::optional<qint64> info = numberAfter(trailer, "/Info");
    const std::optional<qint64> previous = numberAfter(pdf.mid(startAt), "startxref");
    if (!size || !root || !info || !previous)
        return false;

    // The old dictionary's entries, found as "<number> 0 obj" at a line start.
    const QByteArray objectStart = QByteArray::number(*info) + " 0 obj";
    qsizetype objectAt = -1;
    for (qsizetype at = pdf.indexOf(objectStart); at >= 0; at = pdf.indexOf(objectStart, at + 1)) {
        // Requiring a line start keeps "12 0 obj" from matching inside "112 0 obj".
        if (at == 0 || pdf.at(at - 1) == '\n' || pdf.at(at - 1) == '\r') {
            objectAt = at;
            break;
        }
    }
    if (objectAt < 0)
        return false;
    const qsizetype open = pdf.indexOf("<<", objectAt);
    const qsizetype close = pdf.indexOf(">>", open);
    const qsizetype end = pdf.indexOf("endobj", objectAt);
    // The dictionary's ">>" must come before "endobj", or the object holds no dictionary here to
    // copy.
    if (open < 0 || close < 0 || end < 0 || close > end)
        return false;
    const QByteArray entries = pdf.mid(open + 2, close - open - 2);

    QByteArray update;
    if (!pdf.endsWith('\n'))
        update += '\n';
    // /Size is one more than the highest object number, so that number is free: /Size 12 gives
    // object 12 and a new /Size 13.
    const qint64 number = *size;
    const qint64 offset = pdf.size() + update.size();
    update += QByteArray::number(number) + " 0 obj\n<<" + entries + "/Author " + pdfString(author) + "\n>>\nendobj\n";
    const qint64 xrefOffset = pdf.size() + update.size();
    update += "xref\n" + QByteArray::number(number) + " 1\n"
        + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    update += "trailer\n<<\n/Size " + QByteArray::number(number + 1) + "\n/Root " + QByteArray::number(*root)
        + " 0 R\n/Info " + QByteArray::number(number) + " 0 R\n/Prev " + QByteArray::number(*previous)
        + "\n>>\nstartxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    pdf += update;
    return true;
}
