#include "engine/legacy/QVLegacyScanArchive.h"

#include "engine/legacy/QVPropertyListReader.h"

#include <cmath>
#include <limits>

namespace {

// A companion is a few hundred bytes; anything far larger is not one.
constexpr int64_t maxCompanionSize = 1 << 20;

// The value of a number as an unsigned 64-bit integer: integers keep their
// bits (so a negative fingerprint reads back as the large value it was),
// booleans are 0 or 1, reals are truncated toward zero and clamped to the
// range (NaN is 0).
std::optional<uint64_t> unsignedNumber(const QVPropertyListValue *value)
{
    if (!value)
        return std::nullopt;
    switch (value->type()) {
    case QVPropertyListValue::Type::Integer:
        return value->toUInt64();
    case QVPropertyListValue::Type::Boolean:
        return value->toBool() ? 1 : 0;
    case QVPropertyListValue::Type::Real: {
        const double real = value->toReal();
        if (std::isnan(real) || real <= 0)
            return 0;
        if (real >= 18446744073709551616.0)
            return std::numeric_limits<uint64_t>::max();
        return uint64_t(real);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::string QVLegacyScanArchive::companionURL(std::string_view archiveURL)
{
    return std::string(archiveURL) + ".metadata.plist";
}

QVScanNodePtr QVLegacyScanArchive::readRootNode(const std::string &archiveURL, QVError *error,
                                                const QVScanNodeArchiveLimits &limits)
{
    std::optional<QByteArray> bytes =
        QVPropertyListReader::readFile(archiveURL, limits.propertyList.maxInputSize, error);
    if (!bytes)
        return nullptr;
    QVScanNodePtr root = QVScanNodeArchive::decode(*bytes, error, limits);
    bytes.reset();
    if (!root)
        return nullptr;
    std::optional<QByteArray> companionBytes =
        QVPropertyListReader::readFile(companionURL(archiveURL), maxCompanionSize, nullptr);
    if (companionBytes) {
        std::optional<QVPropertyListValue> companion = QVPropertyListReader::read(*companionBytes, nullptr);
        if (companion)
            applyCompanion(*companion, *root);
    }
    return root;
}

void QVLegacyScanArchive::applyCompanion(const QVPropertyListValue &companion, QVScanNode &root)
{
    if (companion.type() != QVPropertyListValue::Type::Dictionary)
        return;
    const QVPropertyListValue *scanDate = companion.value(QStringLiteral("scanDate"));
    if (scanDate && scanDate->type() == QVPropertyListValue::Type::Date && std::isfinite(scanDate->toDateSince1970()))
        root.setScanDate(scanDate->toDateSince1970());
    if (auto fingerprint = unsignedNumber(companion.value(QStringLiteral("sourceFingerprint"))))
        root.setSourceFingerprint(*fingerprint);
    if (auto count = unsignedNumber(companion.value(QStringLiteral("sourceItemCount"))))
        root.setSourceItemCount(*count);
}
