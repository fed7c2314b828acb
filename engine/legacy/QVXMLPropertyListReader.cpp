/*
 * Parses an XML property list with QXmlStreamReader as a pull loop. run() dispatches start and end
 * tags, and containers push a Frame. Each scalar element is read whole by readScalar and delivered
 * to the innermost frame or, at top level, kept as the result. Closing a container turns its frame
 * into an array, a dictionary, or a UID for a lone CF$UID entry. insidePlist_ and plistClosed_
 * track the single plist element, valueCount_ and the stack size enforce the limits, and only the
 * first failure message and code reach the caller.
 */
#include "engine/legacy/QVXMLPropertyListReader.h"

#include "engine/legacy/QVArchiveError.h"

#include <cmath>
#include <limits>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads exactly `count` digits at `*pos`.
bool readDigits(QStringView text, qsizetype *pos, int count, int64_t *value)
{
    int64_t result = 0;
    for (int i = 0; i < count; ++i, ++*pos) {
        if (*pos >= text.size() || !isDigit(text[*pos]))
            return false;
        result = result * 10 + (text[*pos].unicode() - '0');
    }
    *value = result;
    return true;
}

bool expect(QStringView text, qsizetype *pos, char c)
{
    if (*pos >= text.size() || text[*pos] != QLatin1Char(c))
        return false;
    ++*pos;
    return true;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Gregorian leap rule: year 1900 gives February 28 days, year 2000 gives 29. month must already
// lie in 1..12, which parseDate checks before calling.
int daysInMonth(int64_t year, int64_t month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

std::optional<QVPropertyListValue> QVXMLPropertyListReader::read(QByteArrayView bytes,
                                                                 const QVPropertyListLimits &limits, QVError *error)
{
    QVXMLPropertyListReader reader(bytes, limits);
    return reader.run(error);
}

// fromRawData wraps the caller's bytes without copying, so they must outlive the reader; read()
// keeps the reader no longer than the call.
QVXMLPropertyListReader::QVXMLPropertyListReader(QByteArrayView bytes, const QVPropertyListLimits &limits)
    : bytes_(QByteArray::fromRawData(bytes.data(), bytes.size())), limits_(limits), xml_(bytes_)
{
}

// Keeps only the first failure, so later errors it causes do not hide the cause. It always returns
// false, so callers can write return fail(...).
bool QVXMLPropertyListReader::fail(const QString &detail)
{
    if (failure_.isEmpty()) {
        failure_ = detail;
        failureCode_ = QVArchiveErrorMalformed;
    }
    return false;
}

bool QVXMLPropertyListReader::failLimit(const QString &detail)
{
    if (failure_.isEmpty()) {
        failure_ = detail;
        failureCode_ = QVArchiveErrorLimitExceeded;
    }
    return false;
}

std::optional<QVPropertyListValue> QVXMLPropertyListReader::run(QVError *error)
{
    bool ok = true;
    // Checked before any parsing; on failure the loop never starts.
    if (bytes_.size() > limits_.maxInputSize)
        ok = failLimit(QStringLiteral("the property list is larger than %1 bytes").arg(limits_.maxInputSize));
    while (ok && !xml_.atEnd()) {
        switch (xml_.readNext()) {
        case QXmlStreamReader::StartElement:
            ok = startElement();
            break;
        case QXmlStreamReader::EndElement:
            ok = endElement();
            break;
        // Text inside scalar elements and keys is consumed by readElementText, so only stray text
        // between elements reaches this case; whitespace such as indentation is allowed.
        case QXmlStreamReader::Characters:
            if (!xml_.isWhitespace())
                ok = fail(QStringLiteral("text outside a value on line %1").arg(xml_.lineNumber()));
            break;
        case QXmlStreamReader::EntityReference:
            ok = fail(QStringLiteral("unresolved entity on line %1").arg(xml_.lineNumber()));
            break;
        case QXmlStreamReader::Invalid:
            ok = fail(QStringLiteral("%1 on line %2").arg(xml_.errorString()).arg(xml_.lineNumber()));
            break;
        default:
            break; // declarations, the document type, comments
        }
    }
    // A document that ends without </plist>, or whose plist element holds no value, fails here.
    if (ok && (!plistClosed_ || !result_))
        ok = fail(QStringLiteral("no complete plist element"));
    if (!ok) {
        QVSetError(error, QVArchiveError(QVArchiveErrorCode(failureCode_), failure_));
        return std::nullopt;
    }
    return std::move(result_);
}

bool QVXMLPropertyListReader::countValue()
{
    // Keys count as values too. Depth example with maxDepth 2: a value inside one container checks
    // 1+1 = 2 and passes, while one inside two checks 3 and fails. Containers are counted before
    // their frame is pushed.
    if (++valueCount_ > limits_.maxObjectCount)
        return failLimit(QStringLiteral("more than %1 values").arg(limits_.maxObjectCount));
    // A value at stack depth d nests d containers above it.
    if (stack_.size() + 1 > size_t(limits_.maxDepth))
        return failLimit(QStringLiteral("values nested deeper than %1").arg(limits_.maxDepth));
    return true;
}

bool QVXMLPropertyListReader::startElement()
{
    const QStringView name = xml_.name();
    // The first element must be plist, and once it has closed no further element is accepted.
    if (!insidePlist_) {
        if (plistClosed_ || name != QLatin1String("plist"))
            return fail(QStringLiteral("the document is not a plist"));
        insidePlist_ = true;
        return true;
    }
    // A second top-level value is rejected once the first is complete; an open top-level container
    // keeps the stack nonempty, so its contents pass.
    if (stack_.empty() && result_)
        return fail(QStringLiteral("more than one value in the plist"));
    // Keys are handled before the check below, since a key is what that check waits for.
    if (name == QLatin1String("key"))
        return readKey();
    if (!stack_.empty() && stack_.back().dictionary && !stack_.back().pendingKey)
        return fail(QStringLiteral("dictionary value without a key on line %1").arg(xml_.lineNumber()));
    if (!countValue())
        return false;
    if (name == QLatin1String("dict") || name == QLatin1String("array")) {
        Frame frame;
        frame.dictionary = name == QLatin1String("dict");
        stack_.push_back(std::move(frame));
        return true;
    }
    QVPropertyListValue value;
    return readScalar(name, &value) && deliver(std::move(value));
}

bool QVXMLPropertyListReader::endElement()
{
    // Scalars and keys consume their own end tags, so only container ends and </plist> get here.
    if (stack_.empty()) {
        // Only </plist> can close here; the parser matches the tags.
        insidePlist_ = false;
        plistClosed_ = true;
        return true;
    }
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (!frame.dictionary)
        return deliver(QVPropertyListValue::array(std::move(frame.elements)));
    // A dictionary whose last key has no value fails rather than dropping the key.
    if (frame.pendingKey)
        return fail(QStringLiteral("dictionary key without a value on line %1").arg(xml_.lineNumber()));
    return deliver(finishDictionary(std::move(frame.entries)));
}

bool QVXMLPropertyListReader::readKey()
{
    // A key outside a dictionary, or two keys in a row, fails.
    if (stack_.empty() || !stack_.back().dictionary || stack_.back().pendingKey)
        return fail(QStringLiteral("misplaced key on line %1").arg(xml_.lineNumber()));
    if (!countValue())
        return false;
    const QString key = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml_.hasError())
        return fail(QStringLiteral("%1 on line %2").arg(xml_.errorString()).arg(xml_.lineNumber()));
    stack_.back().pendingKey = key;
    return true;
}

bool QVXMLPropertyListReader::deliver(QVPropertyListValue value)
{
    if (stack_.empty()) {
        result_ = std::move(value);
        return true;
    }
    Frame &frame = stack_.back();
    if (!frame.dictionary) {
        frame.elements.push_back(std::move(value));
        return true;
    }
    // startElement refuses a value in a dictionary without a pending key, so the key is always
    // present here.
    frame.entries.emplace_back(std::move(*frame.pendingKey), std::move(value));
    frame.pendingKey.reset();
    return true;
}

// A dictionary whose only entry is "CF$UID" with a small integer is an
// object reference of a keyed archive.
QVPropertyListValue QVXMLPropertyListReader::finishDictionary(QVPropertyListValue::Dictionary entries)
{
    // Example: a lone CF$UID of 7 becomes uid(7). A negative value, one above 4294967295, or a
    // second key leaves an ordinary dictionary, which keeps the last of any duplicate keys through
    // QVPropertyListValue::dictionary.
    if (entries.size() == 1 && entries[0].first == QLatin1String("CF$UID")
        && entries[0].second.type() == QVPropertyListValue::Type::Integer && !entries[0].second.isNegativeInteger()
        && entries[0].second.toUInt64() <= std::numeric_limits<uint32_t>::max())
        return QVPropertyListValue::uid(entries[0].second.toUInt64());
    return QVPropertyListValue::dictionary(std::move(entries));
}

bool QVXMLPropertyListReader::readScalar(QStringView name, QVPropertyListValue *value)
{
    // Copied because the view from xml_.name() refers to the current token, which readElementText
    // moves past.
    const QString elementName = name.toString();
    const QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml_.hasError())
        return fail(QStringLiteral("%1 on line %2").arg(xml_.errorString()).arg(xml_.lineNumber()));
    const QStringView trimmed = QStringView(text).trimmed();
    // Strings keep their text as written, surrounding whitespace included; the other kinds parse
    // the trimmed text.
    if (elementName == QLatin1String("string")) {
        *value = QVPropertyListValue::string(text);
    } else if (elementName == QLatin1String("integer")) {
        if (!parseInteger(trimmed, value))
            return fail(QStringLiteral("invalid integer on line %1").arg(xml_.lineNumber()));
    } else if (elementName == QLatin1String("real")) {
        double real = 0;
        if (!parseReal(trimmed, &real))
            return fail(QStringLiteral("invalid real on line %1").arg(xml_.lineNumber()));
        *value = QVPropertyListValue::real(real);
    } else if (elementName == QLatin1String("date")) {
        double seconds = 0;
        if (!parseDate(trimmed, &seconds))
            return fail(QStringLiteral("invalid date on line %1").arg(xml_.lineNumber()));
        *value = QVPropertyListValue::dateSince1970(seconds);
    } else if (elementName == QLatin1String("data")) {
        QByteArray encoded;
        encoded.reserve(text.size());
        // Characters from 0x80 up fail. Whitespace anywhere, such as line breaks, is dropped
        // before strict Base64 decoding.
        for (QChar c : text) {
            if (c.unicode() >= 0x80)
                return fail(QStringLiteral("invalid data on line %1").arg(xml_.lineNumber()));
            if (!c.isSpace())
                encoded.append(char(c.unicode()));
        }
        auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(QStringLiteral("invalid data on line %1").arg(xml_.lineNumber()));
        *value = QVPropertyListValue::data(*decoded);
    } else if (elementName == QLatin1String("true") || elementName == QLatin1String("false")) {
        if (!trimmed.isEmpty())
            return fail(QStringLiteral("text in a boolean on line %1").arg(xml_.lineNumber()));
        *value = QVPropertyListValue::boolean(elementName == QLatin1String("true"));
    } else {
        return fail(QStringLiteral("unknown element \u201c%1\u201d on line %2").arg(elementName).arg(xml_.lineNumber()));
    }
    return true;
}

// Decimal, optionally signed; any value from INT64_MIN to UINT64_MAX.
bool QVXMLPropertyListReader::parseInteger(QStringView text, QVPropertyListValue *value)
{
    qsizetype pos = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    // A lone sign fails at the check below.
    if (negative || text.startsWith(QLatin1Char('+')))
        ++pos;
    if (pos >= text.size())
        return false;
    uint64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (!isDigit(text[pos]))
            return false;
        // A value past UINT64_MAX fails instead of wrapping. Positive values go through
        // unsignedInteger, which for values up to INT64_MAX stores the same as integer().
        if (__builtin_mul_overflow(magnitude, uint64_t(10), &magnitude)
            || __builtin_add_overflow(magnitude, uint64_t(text[pos].unicode() - '0'), &magnitude))
            return false;
    }
    if (!negative) {
        *value = QVPropertyListValue::unsignedInteger(magnitude);
        return true;
    }
    // The magnitude may reach INT64_MAX + 1, so "-9223372036854775808" passes and 0 - magnitude
    // wraps to the bits of INT64_MIN. "-0" yields integer(0), which is not negative.
    if (magnitude > uint64_t(std::numeric_limits<int64_t>::max()) + 1)
        return false;
    *value = QVPropertyListValue::integer(int64_t(0 - magnitude));
    return true;
}

bool QVXMLPropertyListReader::parseReal(QStringView text, double *value)
{
    const QString lower = text.toString().toLower();
    if (lower == QLatin1String("nan")) {
        *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (lower == QLatin1String("inf") || lower == QLatin1String("infinity") || lower == QLatin1String("+infinity")) {
        *value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity")) {
        *value = -std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    *value = lower.toDouble(&ok);
    return ok;
}

// "YYYY-MM-DDTHH:MM:SSZ", in UTC, with an optional fraction of a second.
bool QVXMLPropertyListReader::parseDate(QStringView text, double *secondsSince1970)
{
    qsizetype pos = 0;
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A leading minus allows years before zero: "-0001" gives year -1. The year always takes four
    // digits.
    const bool negativeYear = text.startsWith(QLatin1Char('-'));
    if (negativeYear)
        ++pos;
    if (!readDigits(text, &pos, 4, &year) || !expect(text, &pos, '-') || !readDigits(text, &pos, 2, &month)
        || !expect(text, &pos, '-') || !readDigits(text, &pos, 2, &day) || !expect(text, &pos, 'T')
        || !readDigits(text, &pos, 2, &hour) || !expect(text, &pos, ':') || !readDigits(text, &pos, 2, &minute)
        || !expect(text, &pos, ':') || !readDigits(text, &pos, 2, &second))
        return false;
    if (negativeYear)
        year = -year;
    double fraction = 0;
    // The dot and its digits get a leading zero and are parsed as a number, so ".25" gives 0.25; a
    // dot with no digits fails.
    if (pos < text.size() && text[pos] == QLatin1Char('.')) {
        const qsizetype start = pos;
        ++pos;
        while (pos < text.size() && isDigit(text[pos]))
            ++pos;
        if (pos == start + 1)
            return false;
        fraction = text.mid(start, pos - start).toString().prepend(QLatin1Char('0')).toDouble();
    }
    if (!expect(text, &pos, 'Z') || pos != text.size())
        return false;
    // Range checks come after parsing: second 60, hour 24 and February 29 in a non-leap year all
    // fail.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return false;
    // Example: "1970-01-01T00:00:01.5Z" gives days 0, so 0*86400 + 1 + 0.5 = 1.5.
    const int64_t days = daysFromCivil(year, month, day);
    *secondsSince1970 = double(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
    return std::isfinite(*secondsSince1970);
}
