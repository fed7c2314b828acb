/*
 * Formats a date through an ICU formatter opened on each call for the locale's name, falling back
 * to Qt's short format when ICU cannot open one.
 */
#include "platform/QVDateFormat.h"

#include <QDateTime>
#include <QLocale>

#include <unicode/udat.h>

#include <algorithm>
#include <memory>

namespace {

struct FormatCloser {
    void operator()(UDateFormat *format) const { udat_close(format); }
};

} // namespace

QString QVFormatMediumDateShortTime(double secondsSince1970)
{
    return QVFormatMediumDateShortTime(secondsSince1970, QLocale());
}

QString QVFormatMediumDateShortTime(double secondsSince1970, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray localeName = locale.name().toLatin1();
    // udat_open takes the time style first, so UDAT_SHORT is the time and UDAT_MEDIUM the date;
    // the null zone selects the default zone.
    const std::unique_ptr<UDateFormat, FormatCloser> format(
        udat_open(UDAT_SHORT, UDAT_MEDIUM, localeName.constData(), nullptr, -1, nullptr, -1, &status));
    if (U_FAILURE(status) || !format)
        return locale.toString(QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0)),
                               QLocale::ShortFormat);
    UChar text[128];
    status = U_ZERO_ERROR;
    const int32_t length = udat_format(format.get(), secondsSince1970 * 1000.0, text, 128, nullptr, &status);
    // A failed format, including text longer than 128 units, gives an empty string rather than the
    // fallback.
    if (U_FAILURE(status) || length <= 0)
        return QString();
    static_assert(sizeof(UChar) == sizeof(char16_t));
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), qsizetype(std::min(length, 128)));
}
