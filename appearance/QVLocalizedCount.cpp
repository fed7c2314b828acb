/*
 * Formats counts with the default QLocale at call time, and picks the noun by whether the count is
 * exactly one.
 */
#include "appearance/QVLocalizedCount.h"

#include <QLocale>

QString QVLocalizedCount(uint64_t count)
{
    return QLocale().toString(static_cast<qulonglong>(count));
}

QString QVNounForCount(uint64_t count, const char *one, const char *many)
{
    return QString::fromUtf8(count == 1 ? one : many);
}
