/*
 * Steps a byte count through decimal units by dividing by 1000 and writes it with one decimal.
 * Zero and counts under 1000 are written exactly.
 */
#include "appearance/QVFormatByteCount.h"

#include "appearance/QVFormatNumber.h"

#include <array>

namespace {

// Decimal units, a factor of 1000 apart.
constexpr std::array<const char *, 6> unitNames = {"B", "KB", "MB", "GB", "TB", "PB"};

} // namespace

QString QVFormatByteCount(uint64_t byteCount)
{
    if (byteCount == 0)
        return QStringLiteral("0");
    if (byteCount < 1000)
        return QString::number(byteCount) + QStringLiteral(" B");
    double value = double(byteCount);
    size_t unit = 0;
    do {
        value /= 1000.0;
        ++unit;
    } while (value >= 1000.0 && unit + 1 < unitNames.size());
    return QVFormatFixed(value, 1) + QLatin1Char(' ') + QLatin1String(unitNames[unit]);
}

QString QVFormatByteAmount(uint64_t byteCount)
{
    return byteCount == 0 ? QStringLiteral("Zero KB") : QVFormatByteCount(byteCount);
}

QString QVFormatOneDecimal(double value)
{
    return QVFormatFixed(value, 1);
}
