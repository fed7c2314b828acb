/*
 * Turns a disk's facts into the texts and numbers its row shows. `make` copies the result and
 * scanning flag, takes the name from known figures or else from the volume itself, and builds the
 * capacity texts only from known figures. It chooses the button title through `titleFor`.
 */
#include "overview/QVDiskRowState.h"

#include "appearance/QVFormatByteCount.h"
#include "overview/QVFormatVolumeCapacity.h"
#include "platform/QVPath.h"
#include "platform/QVVolumeInfo.h"

QString QVDiskRowState::titleFor(bool completeAccess, bool hasResult, bool scanning)
{
    // Precedence: a running scan always gives Cancel, then missing access gives Unlock, and only
    // then does a result decide between View and Scan.
    if (scanning)
        return QStringLiteral("Cancel");
    if (!completeAccess)
        return QStringLiteral("Unlock");
    return hasResult ? QStringLiteral("View") : QStringLiteral("Scan");
}

QVDiskRowState QVDiskRowState::make(const Facts &facts)
{
    QVDiskRowState state;
    state.root = facts.root;
    state.scanning = facts.scanning;
    const QVVolumeFigures *figures = facts.figures;
    const bool known = figures && figures->known;
    state.name = QVDisplayString(known && !figures->name.empty() ? figures->name
                                                                 : QVVolumeInfo::volumeName(facts.path, {}));
    const QString kind = facts.path == "/" ? QStringLiteral("startup disk") : QStringLiteral("volume");
    // No figures yet gives only the kind. Figures that were read but are not known give "Unknown
    // capacity" instead of a size.
    if (!figures)
        state.detail = kind;
    else
        state.detail = known ? QStringLiteral("%1 %2").arg(QVFormatByteCount(figures->totalBytes), kind)
                             : QStringLiteral("Unknown capacity");
    const uint64_t total = figures ? figures->totalBytes : 0;
    const uint64_t available = figures ? figures->availableBytes : 0;
    // Clamped so the unsigned subtraction cannot wrap. For example, total 100 with available 120
    // gives used 0, not a huge number.
    const uint64_t used = available > total ? 0 : total - available;
    state.totalBytes = total;
    state.availableBytes = available;
    // Without known figures both amount texts stay empty, and the row view then gives the
    // available label no spoken name.
    if (known) {
        state.usedText = QStringLiteral("%1 used").arg(QVFormatVolumeCapacity(used, total));
        state.availableText = QVFormatVolumeCapacity(available, total);
    }
    state.title = titleFor(facts.completeAccess, facts.root != nullptr, facts.scanning);
    // The gauge needs a non-zero range. An unread or zero-sized disk gets 0..1.
    state.gaugeMaximum = total == 0 ? 1 : double(total);
    // A value saved from before the last scan wins over the used bytes. For example, with no saved
    // value and 60 of 100 used, the gauge shows 60 of 100.
    state.gaugeValue = facts.idleGaugeValue.value_or(double(used));
    return state;
}
