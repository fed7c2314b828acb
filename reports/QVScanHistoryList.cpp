/*
 * Reads and assembles the Scan History list. QVLoadScanHistory converts legacy scans and sorts the
 * scan files newest first. It then reads each file's metadata, skips unreadable files and other
 * locations, and marks the scan on show as current. QVBuildScanHistoryList turns those entries
 * into display rows, comparing each size with the next older scan of the same location. It also
 * writes the summary and appends any read or conversion problems.
 */
#include "reports/QVScanHistoryList.h"

#include "appearance/QVFormatByteCount.h"
#include "engine/store/QVRetainedScans.h"
#include "engine/store/QVScanDirectory.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "platform/QVScanDate.h"
#include "widgets/QVShownName.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// The em dash marks a row with nothing to compare with; U+2212 is a true minus sign, not a hyphen.
const QString emDash = QStringLiteral("\u2014");
const QString minusSign = QStringLiteral("\u2212");

QString plural(size_t count, const char *one, const char *many)
{
    return QString::fromUtf8(count == 1 ? one : many);
}

QString dateText(const QVScanMetadata &metadata)
{
    return QVFormatScanDate(metadata.scanDate);
}

QString locationText(const QVScanMetadata &metadata)
{
    // Falls back to the location's path when the metadata has no name.
    const std::string &name = metadata.locationName.empty() ? metadata.locationPath : metadata.locationName;
    return QVShownPath(name);
}

uint64_t sizeOf(const QVScanMetadata &metadata)
{
    // A negative logical size counts as 0, so the cast to unsigned cannot wrap.
    return uint64_t(std::max<int64_t>(metadata.logicalSize, 0));
}

// The first older entry after `index` that is an earlier scan of its
// location: the same location, never a copy of the same scan.
const QVScanHistoryEntry *previousScan(const std::vector<QVScanHistoryEntry> &entries, size_t index)
{
    // Entries are newest first, so the entries after `index` are the older scans.
    const QVScanIdentity shown = QVScanIdentity::ofRetained(entries[index].url, entries[index].metadata);
    for (size_t later = index + 1; later < entries.size(); ++later) {
        const QVScanRelation relation
            = QVRelationOfScan(QVScanIdentity::ofRetained(entries[later].url, entries[later].metadata), shown);
        // Any relation except another location or a copy of the same scan counts as an earlier
        // scan of this location.
        if (relation != QVScanRelation::OtherLocation && relation != QVScanRelation::SameScan)
            return &entries[later];
    }
    return nullptr;
}

void fillChange(QVScanHistoryRow &row, uint64_t size, const QVScanHistoryEntry *previous)
{
    if (!previous) {
        row.change = emDash;
        row.positive = false;
        row.neutral = true;
        return;
    }
    const uint64_t before = sizeOf(previous->metadata);
    // Takes the larger size minus the smaller, so the unsigned subtraction never wraps. Example:
    // size 150 and before 200 give difference 50 with a minus sign, positive false, neutral false.
    const uint64_t difference = size > before ? size - before : before - size;
    // Equal sizes get no sign and are marked neutral.
    const QString sign = size > before ? QStringLiteral("+") : size < before ? minusSign : QString();
    row.change = sign + QVFormatByteAmount(difference);
    row.positive = size > before;
    row.neutral = size == before;
}

QString problemsSuffix(const QVScanHistoryProblems &problems)
{
    QString suffix;
    if (problems.firstUnreadable) {
        // Raised to at least 1, so the message never reports zero databases when an error is
        // present.
        const size_t count = std::max<size_t>(problems.unreadableCount, 1);
        const QString reason = problems.firstUnreadable->localizedDescription.isEmpty()
            ? QStringLiteral("Unknown database error")
            : problems.firstUnreadable->localizedDescription;
        // Example: a count of 2 gives " • 2 unreadable scan databases were skipped: " followed by
        // the reason.
        suffix += QStringLiteral(" \u2022 %1 unreadable scan %2 skipped: %3")
                      .arg(count)
                      .arg(plural(count, "database was", "databases were"), reason);
    }
    if (problems.conversion) {
        const QString reason = problems.conversion->localizedDescription.isEmpty()
            ? QStringLiteral("Unknown error")
            : problems.conversion->localizedDescription;
        suffix += QStringLiteral(" \u2022 a legacy scan could not be converted: %1").arg(reason);
    }
    return suffix;
}

bool fileExists(const std::string &path)
{
    struct stat info {};
    // Only a regular file counts. A directory at the path, or a failing stat, makes this false.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

QVScanHistoryList QVBuildScanHistoryList(const std::vector<QVScanHistoryEntry> &entries, bool scoped,
                                         const QVScanHistoryProblems &problems)
{
    QVScanHistoryList list;
    list.rows.reserve(entries.size());
    for (size_t index = 0; index < entries.size(); ++index) {
        const QVScanHistoryEntry &entry = entries[index];
        QVScanHistoryRow row;
        row.date = dateText(entry.metadata);
        row.location = locationText(entry.metadata);
        row.size = QVFormatByteCount(sizeOf(entry.metadata));
        // The search for the previous scan walks the older entries for each row;
        // QVScanHistoryRowLimit bounds the work.
        fillChange(row, sizeOf(entry.metadata), previousScan(entries, index));
        row.archiveURL = entry.url;
        row.locationPath = QVStandardizePath(entry.metadata.locationPath);
        row.current = entry.current;
        row.exists = entry.exists;
        list.rows.push_back(std::move(row));
    }
    if (entries.empty()) {
        list.summaryValue = QStringLiteral("No scans");
        list.summaryDetail = scoped ? QStringLiteral("No retained scans exist for this location yet.")
                                    : QStringLiteral("Completed scans will appear here automatically.");
    } else {
        // The summary shows the newest scan's size, the first entry.
        list.summaryValue = QVFormatByteCount(sizeOf(entries.front().metadata));
        list.summaryDetail = QStringLiteral("Latest of %1 retained %2 \u2022 %3")
                                 .arg(entries.size())
                                 .arg(plural(entries.size(), "scan", "scans"), dateText(entries.front().metadata));
    }
    // The problems are appended in both cases, so an empty list still tells why scans may be
    // missing.
    list.summaryDetail += problemsSuffix(problems);
    return list;
}

QVScanHistoryList QVLoadScanHistory(const QVScanHistoryQuery &query)
{
    QVScanHistoryProblems problems;
    QVError conversion;
    // Conversion runs first so that the converted legacy scans are among the files listed.
    std::vector<std::string> urls = QVMigrateLegacyScansInDirectory(query.directory, &conversion);
    if (!conversion.isNull())
        problems.conversion = conversion;
    // This gives the newest-first order that the change column and the summary depend on.
    std::sort(urls.begin(), urls.end(), QVCompareScanURLsByNameDescending);

    const std::string scope = QVStandardizePath(query.scopePath);
    // Without a current URL, the identity has an empty URL, so it can match only by location and
    // date.
    const QVScanIdentity shown{query.currentScanURL.value_or(std::string()), scope, query.currentScanDate};
    std::vector<QVScanHistoryEntry> entries;
    for (const std::string &url : urls) {
        // The limit counts only listed entries; unreadable files and scans of other locations do
        // not use it up.
        if (entries.size() >= QVScanHistoryRowLimit)
            break;
        QVError error;
        std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(url, &error);
        if (!metadata) {
            ++problems.unreadableCount;
            if (!problems.firstUnreadable)
                problems.firstUnreadable = error;
            continue;
        }
        const QVScanIdentity retained = QVScanIdentity::ofRetained(url, *metadata);
        // An empty scope lists every location.
        if (!scope.empty() && retained.location != scope)
            continue;
        // Both paths are standardised so that different spellings of the same file still match.
        const bool sameFile = query.currentScanURL
            && QVStandardizePath(*query.currentScanURL) == QVStandardizePath(url);
        // The window opened for one location recognises the scan on show by
        // its file or its date; opened for all, by its file only.
        const bool current = sameFile || (!scope.empty() && QVRelationOfScan(retained, shown) == QVScanRelation::SameScan);
        // Whether the file still exists is checked at listing time and later decides whether the
        // row can be deleted.
        entries.push_back({url, std::move(*metadata), current, fileExists(url)});
    }
    return QVBuildScanHistoryList(entries, !scope.empty(), problems);
}
