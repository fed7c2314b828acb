/*
 * Formats a double in fixed notation with std::to_chars, which rounds the exact binary value and
 * ignores the locale.
 */
#include "appearance/QVFormatNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>

QString QVFormatFixed(double value, int decimals)
{
    // Wide enough for every finite double in fixed notation.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                      std::clamp(decimals, 0, 17));
    if (result.ec != std::errc())
        return std::isnan(value) ? QStringLiteral("nan") : QStringLiteral("inf");
    return QString::fromLatin1(buffer, result.ptr - buffer);
}
