/*
 * Maps a scan root's capacity and free space to a band, a word and a detail line. It also maps
 * each band to the colour its word is shown in.
 */
#include "reports/QVStorageStatus.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatNumber.h"

QVStorageStatus QVStorageStatusFor(bool isVolumeRoot, uint64_t capacity, uint64_t freeSpace)
{
    if (!isVolumeRoot)
        return {QVStorageBand::Folder, QStringLiteral("Scanned"), std::nullopt, QStringLiteral("Folder scan")};
    if (capacity == 0)
        return {QVStorageBand::Unknown, QStringLiteral("Unknown"), std::nullopt,
                QStringLiteral("Capacity not recorded")};
    // For example, 8 GB free of 100 GB gives 8.0, so the band is Low and the detail reads 8.0%
    // free. The status starts as Healthy and is lowered by the first threshold the percentage
    // falls under, checked from the lowest up.
    const double percent = double(freeSpace) * 100.0 / double(capacity);
    QVStorageStatus status{QVStorageBand::Healthy, QStringLiteral("Healthy"), percent,
                           QVFormatFixed(percent, 1) + QStringLiteral("% free")};
    if (percent < 5) {
        status.band = QVStorageBand::Critical;
        status.word = QStringLiteral("Critical");
    } else if (percent < 10) {
        status.band = QVStorageBand::Low;
        status.word = QStringLiteral("Low");
    } else if (percent < 20) {
        status.band = QVStorageBand::Watch;
        status.word = QStringLiteral("Watch");
    }
    return status;
}

QColor QVStorageStatusColor(QVStorageBand band)
{
    switch (band) {
    case QVStorageBand::Critical:
        return QVSystemRedColor();
    case QVStorageBand::Low:
    case QVStorageBand::Watch:
        return QVSystemOrangeColor();
    case QVStorageBand::Healthy:
        return QVSystemGreenColor();
    case QVStorageBand::Unknown:
        return QVSecondaryTextColor();
    // A folder scan falls through to the primary text colour below, as does any band value not
    // listed in the switch.
    case QVStorageBand::Folder:
        break;
    }
    return QVPrimaryTextColor();
}
