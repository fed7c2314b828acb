#include "platform/QVDateText.h"

#include <QDateTime>
#include <QLocale>

#include <unicode/udat.h>

#include <memory>
#include <string>

namespace {

struct FormatCloser {
    void operator()(UDateFormat *format) const { udat_close(format); }
};

// A formatter is not safe to share between threads, and costs more to
// make than to use: each thread keeps one for the locale it last wrote.
UDateFormat *formatterFor(const std::string &locale)
{
    thread_local std::string cachedLocale;
    thread_local std::unique_ptr<UDateFormat, FormatCloser> cached;
    if (!cached || cachedLocale != locale) {
        UErrorCode status = U_ZERO_ERROR;
        cached.reset(udat_open(UDAT_SHORT, UDAT_MEDIUM, locale.c_str(), nullptr, -1, nullptr, -1, &status));
        if (U_FAILURE(status))
            cached.reset();
        cachedLocale = locale;
    }
    return cached.get();
}

} // namespace

QString QVMediumDateShortTimeText(double secondsSince1970)
{
    const std::string locale = QLocale().name().toStdString();
    if (UDateFormat *format = formatterFor(locale)) {
        UChar text[128];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = udat_format(format, secondsSince1970 * 1000.0, text, 128, nullptr, &status);
        if (U_SUCCESS(status) && length <= 128)
            return QString(reinterpret_cast<const QChar *>(text), length);
    }
    // No formatter for the locale: Qt's own short form.
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0)), QLocale::ShortFormat);
}
