/*
 * Finds the earlier scan a storage trend is measured against and turns the difference into one
 * sentence. QVFindHealthBaseline walks the retained scans through QVForEachEarlierScan and takes
 * its size and date from the first one the walk yields. QVHealthTrendText then compares the shown
 * scan's size and date with that baseline. It states the change and the daily rate, and for a
 * volume root it projects how many days remain until its free space is used up.
 */
#include "reports/QVStorageHealthTrend.h"

#include "appearance/QVFormatByteCount.h"
#include "appearance/QVFormatNumber.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double secondsPerDay = 86400;
constexpr double shortestInterval = 3600;
constexpr double projectionLimitDays = 36500;
const QString bullet = QStringLiteral("  \u2022  ");

} // namespace

QVHealthHistory QVFindHealthBaseline(const std::vector<std::string> &urls, const QVScanIdentity &shown)
{
    QVHealthHistory history;
    QVForEachEarlierScan(urls, shown, false, [&](const std::string &, const QVScanMetadata &metadata) {
        // A negative logical size is clamped to 0 before it is taken as unsigned, and returning
        // false ends the walk after this first earlier scan.
        history.baseline = QVHealthBaseline{uint64_t(std::max<int64_t>(metadata.logicalSize, 0)), metadata.scanDate};
        return false;
    }, &history.error);
    return history;
}

QString QVHealthTrendText(const QVHealthFigures &now, const std::optional<QVHealthBaseline> &baseline)
{
    const QString again = QStringLiteral("Scan this location again to begin tracking how quickly its storage use changes.");
    if (!baseline || !now.scanDate)
        return again;
    const double interval = *now.scanDate - baseline->scanDate;
    // Scans less than 3600 seconds apart (for example 1800) give no trend; they get the same
    // sentence as a missing baseline.
    if (interval < shortestInterval)
        return again;
    const double days = interval / secondsPerDay;
    const int64_t delta = now.size >= baseline->size ? int64_t(now.size - baseline->size)
                                                     : -int64_t(baseline->size - now.size);
    const double perDay = double(delta) / days;
    const QString change = delta > 0 ? QStringLiteral("Increased") : delta < 0 ? QStringLiteral("Decreased")
                                                                               : QStringLiteral("Unchanged");
    // Negating delta directly would overflow when it is the lowest int64_t, so one is added first
    // and restored after the cast; for example, -5 gives 4 + 1 = 5.
    const uint64_t magnitude = delta < 0 ? uint64_t(-(delta + 1)) + 1 : uint64_t(delta);
    QString text = QStringLiteral("%1 by %2 over %3 days").arg(change, QVFormatByteCount(magnitude), QVFormatFixed(days, 1));
    if (perDay > 0) {
        text += bullet + QStringLiteral("%1 per day").arg(QVFormatByteCount(uint64_t(perDay)));
        if (now.isVolumeRoot && now.volumeFreeSpace != 0) {
            // For example, 10 GB free at 1 GB per day gives 10 days; a projection of 36500 days or
            // more is left out of the sentence.
            const double daysUntilFull = double(now.volumeFreeSpace) / perDay;
            if (std::isfinite(daysUntilFull) && daysUntilFull < projectionLimitDays)
                text += bullet + QStringLiteral("about %1 days until full").arg(QVFormatFixed(daysUntilFull, 0));
        }
    } else if (delta < 0) {
        text += bullet + QStringLiteral("storage use is moving in the right direction");
    }
    return text;
}
