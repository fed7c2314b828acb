/*
 * Checks a stored scan date against the clock and formats it, showing a fixed text when the date
 * is missing or implausible.
 */
#include "platform/QVScanDate.h"

#include "platform/QVClock.h"
#include "platform/QVDateFormat.h"

#include <cmath>

bool QVIsPlausibleScanDate(double secondsSince1970)
{
    // One day in seconds, so a date up to a day ahead of now still counts.
    constexpr double aheadAllowed = 86400;
    return std::isfinite(secondsSince1970) && secondsSince1970 > 0
        && secondsSince1970 <= QVSecondsSince1970() + aheadAllowed;
}

QString QVFormatScanDate(std::optional<double> secondsSince1970)
{
    if (!secondsSince1970 || !QVIsPlausibleScanDate(*secondsSince1970))
        return QStringLiteral("Not recorded");
    return QVFormatMediumDateShortTime(*secondsSince1970);
}
