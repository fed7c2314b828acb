/*
 * Lists, opens and compares the scans kept in the scan history directory. Opening a scan always
 * leaves an error on failure, taking the first of the store's own error, the file's unreadable
 * reason, or a generic message. A scan's identity is its file, standardized location and recorded
 * date. QVRelationOfScan compares two identities, and QVForEachEarlierScan uses it to hand each
 * earlier scan's metadata to a callback.
 */
#include "engine/store/QVRetainedScans.h"

#include "engine/store/QVScanDirectory.h"
#include "engine/store/QVScanHistoryFiles.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"

#include <algorithm>
#include <cmath>

namespace {

QVError noReadableScan(const std::string &url)
{
    return QVError{QVSQLiteErrorDomain, 0, QStringLiteral("“%1” holds no readable scan.").arg(QVDisplayString(url))};
}

// A date of 0 or below counts as unrecorded, so such a scan compares as Undated rather than as the
// earliest of all.
std::optional<double> recordedDate(double date)
{
    return date > 0 ? std::optional<double>(date) : std::nullopt;
}

} // namespace

bool QVIsSameScanDate(double a, double b)
{
    return std::fabs(a - b) < QVSameScanTolerance;
}

bool QVCompareScanURLsByNameDescending(const std::string &a, const std::string &b)
{
    // The arguments are swapped, so `a` sorts first when `b` precedes it in name order, which
    // gives descending order.
    return QVScanHistoryFiles::precedesInNameOrder(b, a);
}

std::vector<std::string> QVRetainedScanURLsInDirectory(const std::string &directory)
{
    std::vector<std::string> urls = QVMigrateLegacyScansInDirectory(directory, nullptr);
    std::sort(urls.begin(), urls.end(), QVCompareScanURLsByNameDescending);
    return urls;
}

std::vector<std::string> QVRetainedScanURLs()
{
    return QVRetainedScanURLsInDirectory(QVPathFromUserText(QVScanHistoryDirectory()));
}

std::shared_ptr<QVScanStore> QVOpenRetainedScan(const std::string &url, QVError *error)
{
    QVError openError;
    std::shared_ptr<QVScanStore> store = QVScanStore::readOnlyStoreWithURL(url, &openError);
    if (store)
        return store;
    // Each fallback is tried only while no error is set yet.
    if (openError.isNull())
        openError = QVScanStore::unreadableReasonAtURL(url);
    if (openError.isNull())
        openError = noReadableScan(url);
    QVSetError(error, openError);
    return nullptr;
}

QVScanNodePtr QVLoadRetainedScanRoot(const std::string &url, QVError *error)
{
    const std::shared_ptr<QVScanStore> store = QVOpenRetainedScan(url, error);
    if (!store)
        return nullptr;
    QVScanNodePtr root = store->rootNode();
    if (root) {
        // Damaged parent links would show an empty scan of the saved size.
        if (const std::optional<QVError> damage = store->parentLoopDamage()) {
            QVSetError(error, *damage);
            return nullptr;
        }
    } else {
        // With no root, the store's last read error is preferred; the null root is returned as it
        // is.
        const std::optional<QVError> readError = store->lastReadError();
        QVSetError(error, readError ? *readError : noReadableScan(url));
    }
    return root;
}

QVScanIdentity QVScanIdentity::ofRoot(const QVScanNodePtr &root)
{
    QVScanIdentity identity;
    if (!root)
        return identity;
    // A root without a store leaves the file empty, so only the location and date can match it.
    if (const std::shared_ptr<QVScanStore> store = root->scanStore())
        identity.file = store->url();
    identity.location = QVStandardizePath(root->url());
    identity.scanDate = root->scanDate();
    return identity;
}

QVScanIdentity QVScanIdentity::ofRetained(const std::string &file, const QVScanMetadata &metadata)
{
    return {file, QVStandardizePath(metadata.locationPath), recordedDate(metadata.scanDate)};
}

QVScanRelation QVRelationOfScan(const QVScanIdentity &retained, const QVScanIdentity &shown)
{
    const std::string location = QVStandardizePath(retained.location);
    // A different or empty location ends the comparison before files and dates; two empty
    // locations never match.
    if (location.empty() || location != QVStandardizePath(shown.location))
        return QVScanRelation::OtherLocation;
    // The same file is the same scan, whatever its dates say.
    if (!retained.file.empty() && !shown.file.empty()
        && QVStandardizePath(retained.file) == QVStandardizePath(shown.file))
        return QVScanRelation::SameScan;
    if (!retained.scanDate || !shown.scanDate)
        return QVScanRelation::Undated;
    if (QVIsSameScanDate(*retained.scanDate, *shown.scanDate))
        return QVScanRelation::SameScan;
    // For example, a retained date of 100 and a shown date of 200, further apart than the
    // tolerance, give Earlier.
    return *retained.scanDate < *shown.scanDate ? QVScanRelation::Earlier : QVScanRelation::NotEarlier;
}

void QVForEachEarlierScan(const std::vector<std::string> &urls, const QVScanIdentity &shown, bool acceptUndated,
                          const std::function<bool(const std::string &url, const QVScanMetadata &metadata)> &take,
                          std::optional<QVError> *firstError)
{
    for (const std::string &url : urls) {
        QVError error;
        const std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(url, &error);
        if (!metadata) {
            // An unreadable file is skipped. Only the first error is kept, so later failures do
            // not overwrite it.
            if (firstError && !*firstError)
                *firstError = error;
            continue;
        }
        const QVScanRelation relation = QVRelationOfScan(QVScanIdentity::ofRetained(url, *metadata), shown);
        const bool wanted = relation == QVScanRelation::Earlier
            || (acceptUndated && relation == QVScanRelation::Undated);
        // When `take` returns false, the walk stops and no further URL's metadata is read.
        if (wanted && !take(url, *metadata))
            return;
    }
}
