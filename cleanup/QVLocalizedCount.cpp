/*
 * Formats a count with the current locale's digits and grouping.
 */
#include "cleanup/QVLocalizedCount.h"

#include <QLocale>

QString QVLocalizedCount(uint64_t count)
{
    return QLocale().toString(static_cast<qulonglong>(count));
}
