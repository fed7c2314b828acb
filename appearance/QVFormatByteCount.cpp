#include "appearance/QVFormatByteCount.h"

#include <array>
#include <charconv>

namespace {

// Decimal units, a factor of 1000 apart.
constexpr std::array<const char *, 6> unitNames = {"B", "KB", "MB", "GB", "TB", "PB"};

// `value` with one decimal, rounded as C's "%.1f" rounds the exact binary
// value (half to even on exact ties), never with a locale's decimal comma.
std::string oneDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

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
    return QString::fromStdString(oneDecimal(value)) + QLatin1Char(' ') + QLatin1String(unitNames[unit]);
}

QString QVFormatOneDecimal(double value)
{
    return QString::fromStdString(oneDecimal(value));
}
