/*
 * Formats a byte count in MB or GB with one locale-formatted decimal. The unit is chosen by
 * whether the reference total is below 1e9, and "0.0" is used when the locale returns an empty
 * string.
 */
#include "overview/QVFormatVolumeCapacity.h"

#include <QLocale>

QString QVFormatVolumeCapacity(uint64_t bytes, uint64_t referenceTotal)
{
    const bool megabytes = referenceTotal < 1000000000ull;
    const double divisor = megabytes ? 1e6 : 1e9;
    QString number = QLocale().toString(double(bytes) / divisor, 'f', 1);
    if (number.isEmpty())
        number = QStringLiteral("0.0");
    return QStringLiteral("%1 %2").arg(number, megabytes ? QStringLiteral("MB") : QStringLiteral("GB"));
}
