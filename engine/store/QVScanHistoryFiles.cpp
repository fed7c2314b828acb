#include "engine/store/QVScanHistoryFiles.h"

#include "engine/store/QVRetainedScans.h"
#include "engine/store/QVScanDirectory.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVFileOperations.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/QVVolumeInfo.h"

#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <dirent.h>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *cacheName = "LastScan.sqlite";
constexpr const char *legacyCacheName = "LastScan.archive";
constexpr const char *markerName = "ScanInProgress";
constexpr const char *pendingSuffix = ".pending";

std::string newUUID()
{
    return QVFromByteArray(QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper());
}

bool exists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// All entry names of a folder, in listing order.
std::vector<std::string> entryNames(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *listing = ::opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// The leading decimal number of a name, when it starts with one.
std::optional<unsigned long long> leadingNumber(std::string_view name)
{
    unsigned long long value = 0;
    size_t digits = 0;
    for (; digits < name.size() && name[digits] >= '0' && name[digits] <= '9'; ++digits) {
        if (value > (~0ULL - 9) / 10)
            return std::nullopt;
        value = value * 10 + unsigned(name[digits] - '0');
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

// MARK: The program's own names
//
// The History folder may be a link to a folder other programs use too:
// only entries named as this program names its files, and regular files,
// are ever pruned or swept there.

constexpr size_t uuidLength = 36;

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in hexadecimal digits, as newUUID()
// and QVTemporaryPathBeside() write it.
bool isUUID(std::string_view text)
{
    if (text.size() != uuidLength)
        return false;
    for (size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (dash ? c != '-' : !hex)
            return false;
    }
    return true;
}

// `prefix` + UUID + `suffix`: answers whether `name` is of that form.
bool isNamedWithUUID(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    if (name.size() != prefix.size() + uuidLength + suffix.size() || !name.starts_with(prefix)
        || !name.ends_with(suffix))
        return false;
    return isUUID(name.substr(prefix.size(), uuidLength));
}

// "MILLISECONDS-UUID.sqlite", as newHistoryPath() names a History file.
bool isHistoryName(std::string_view name)
{
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    return digits > 0 && isNamedWithUUID(name.substr(digits), "-", ".sqlite");
}

// "LastScan-UUID.pending", as newPendingCachePath() names a cache's copy.
bool isPendingCacheName(std::string_view name)
{
    return isNamedWithUUID(name, "LastScan-", pendingSuffix);
}

// ".TARGET-UUID.pending", as QVTemporaryPathBeside() names what is built
// beside TARGET (a copy, an index build); `isOwnTarget` says which
// targets are this program's.
bool isTemporaryNameBeside(std::string_view name, bool (*isOwnTarget)(std::string_view))
{
    constexpr size_t tail = 1 + uuidLength + std::char_traits<char>::length(pendingSuffix);
    if (name.size() <= 1 + tail || name[0] != '.' || !name.ends_with(pendingSuffix))
        return false;
    const std::string_view target = name.substr(1, name.size() - 1 - tail);
    return isNamedWithUUID(name.substr(1 + target.size()), "-", pendingSuffix) && isOwnTarget(target);
}

// The targets this program builds beside in the data folder: the cache,
// its pending copy and the in-progress marker.
bool isDataFolderTarget(std::string_view name)
{
    return name == cacheName || name == markerName || isPendingCacheName(name);
}

bool isRegularFileEntry(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the file's SQLite header says it is a database of one of this
// program's scan schema versions (the "user_version" its writer sets).
// Read on a descriptor that waits for nothing and follows no link.
bool hasScanDatabaseHeader(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    unsigned char header[64] = {};
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    ::close(fd);
    static constexpr char magic[] = "SQLite format 3";
    if (!read || std::memcmp(header, magic, sizeof magic) != 0)
        return false;
    const uint32_t version = uint32_t(header[60]) << 24 | uint32_t(header[61]) << 16 | uint32_t(header[62]) << 8
        | uint32_t(header[63]);
    return version >= 1 && version <= uint32_t(QVScanStoreSchemaVersion);
}

// Copies what is left of `in` into `out`; 0 or the errno of the failure.
int copyContent(int in, int out)
{
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return errno;
        break;
    }
    // No in-kernel copy here: plain reads and writes from where it stopped.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t read = ::read(in, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return read < 0 ? errno : 0;
        for (ssize_t done = 0; done < read;) {
            const ssize_t written = ::write(out, buffer + done, size_t(read - done));
            if (written < 0 && errno != EINTR)
                return errno;
            if (written > 0)
                done += written;
        }
    }
}

// Copies `source` into the new file `target`: a clone that shares its
// blocks (and costs no space) where the file system has one, else a copy
// of the bytes.
bool copyBytes(const std::string &source, const std::string &target, QVError *error)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        QVSetError(error, QVError::fromErrno(errno, QStringLiteral("Copy scan database")));
        return false;
    }
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int failed = errno;
        ::close(in);
        QVSetError(error, QVError::fromErrno(failed, QStringLiteral("Copy scan database")));
        return false;
    }
    int failed = QVCloneFile(in, out) ? 0 : copyContent(in, out);
    if (::close(out) != 0 && failed == 0)
        failed = errno;
    ::close(in);
    if (failed != 0) {
        QVSetError(error, QVError::fromErrno(failed, QStringLiteral("Copy scan database")));
        return false;
    }
    return true;
}

struct HistoryFile {
    std::string path;
    std::optional<QVScanMetadata> metadata;

    bool hasScan() const { return metadata && metadata->scanDate > 0 && !location().empty(); }
    std::string location() const { return metadata ? QVStandardizePath(metadata->locationPath) : std::string(); }
    // The scan date, else the save time in the name.
    double age() const
    {
        if (hasScan())
            return metadata->scanDate;
        const auto number = leadingNumber(QVLastPathComponent(path));
        return number ? double(*number) / 1000.0 : 0.0;
    }
};

// The History files this program wrote: named as it names them, regular
// files, and scan databases by their metadata or, where that cannot be
// read, by their header. Nothing else there is pruned or counted.
std::vector<HistoryFile> readOwnHistory()
{
    std::vector<HistoryFile> files;
    for (std::string &path : QVScanHistoryFiles::historyDatabases()) {
        if (!isHistoryName(QVLastPathComponent(path)) || !isRegularFileEntry(path))
            continue;
        std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(path, nullptr);
        if (metadata || hasScanDatabaseHeader(path))
            files.push_back({std::move(path), std::move(metadata)});
    }
    return files;
}

std::optional<double> metadataDate(const QVScanMetadata &metadata)
{
    return metadata.scanDate > 0 ? std::optional<double>(metadata.scanDate) : std::nullopt;
}

// Opens the database of an entry and reads its root; on failure the error
// of the open, else the store's read error. A file whose parent links form
// a loop is refused as damaged: shown, it would hold nothing below its
// root while the root's size still counts the items of the loop.
QVScanNodePtr openRoot(const std::string &path, QVError *error)
{
    QVError openError;
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, &openError);
    QVScanNodePtr root = store ? store->rootNode() : QVScanNodePtr();
    if (root) {
        const std::optional<QVError> damage = store->parentLoopDamage();
        if (!damage)
            return root;
        QVSetError(error, *damage);
        return {};
    }
    if (openError.isNull() && store && store->lastReadError())
        openError = *store->lastReadError();
    if (openError.isNull())
        openError = QVError{QString::fromLatin1(QVSQLiteErrorDomain), 0,
                            QStringLiteral("“%1” holds no readable scan.").arg(QVDisplayString(path))};
    QVSetError(error, openError);
    return {};
}

// Whether a write failed because the disk (or the user's quota) is full.
bool isDiskFull(const QVError &error)
{
    constexpr int sqliteFull = 13;
    if (error.domain == QLatin1String(QVSQLiteErrorDomain))
        return error.code == sqliteFull;
    return error.domain == QLatin1String(QVPOSIXErrorDomain) && (error.code == ENOSPC || error.code == EDQUOT);
}

void holdFirst(std::optional<QVError> &held, const QVError &error)
{
    if (!held && !error.isNull())
        held = error;
}

} // namespace

// MARK: Folders and names

std::string QVScanHistoryFiles::dataDirectory()
{
    // Created here; when that fails, the paths still name where the files
    // belong, and the operations on them report the failure.
    QVApplicationDataDirectory();
    return QVDeletingLastPathComponent(QVPathFromUserText(QVScanHistoryDirectory()));
}

std::string QVScanHistoryFiles::cachePath()
{
    return QVAppendPathComponent(dataDirectory(), cacheName);
}

std::string QVScanHistoryFiles::legacyCachePath()
{
    return QVAppendPathComponent(dataDirectory(), legacyCacheName);
}

std::string QVScanHistoryFiles::scanMarkerPath()
{
    return QVAppendPathComponent(dataDirectory(), markerName);
}

std::string QVScanHistoryFiles::historyDirectory()
{
    const std::string folder = QVPathFromUserText(QVScanHistoryDirectory());
    QVCreateDirectories(folder, 0777);
    return folder;
}

std::string QVScanHistoryFiles::newPendingCachePath()
{
    return QVAppendPathComponent(dataDirectory(), "LastScan-" + newUUID() + pendingSuffix);
}

std::string QVScanHistoryFiles::newHistoryPath(double secondsSince1970)
{
    const long long milliseconds = std::llround(secondsSince1970 * 1000.0);
    return QVAppendPathComponent(historyDirectory(), std::to_string(milliseconds) + "-" + newUUID() + ".sqlite");
}

bool QVScanHistoryFiles::precedesInNameOrder(const std::string &a, const std::string &b)
{
    const std::string nameA = QVLastPathComponent(a);
    const std::string nameB = QVLastPathComponent(b);
    const auto numberA = leadingNumber(nameA);
    const auto numberB = leadingNumber(nameB);
    if (numberA.has_value() != numberB.has_value())
        return !numberA.has_value();
    if (numberA && *numberA != *numberB)
        return *numberA < *numberB;
    return nameA < nameB;
}

std::vector<std::string> QVScanHistoryFiles::historyDatabases()
{
    std::vector<std::string> databases = QVScanDatabaseURLsInDirectory(historyDirectory());
    std::sort(databases.begin(), databases.end(), precedesInNameOrder);
    return databases;
}

// MARK: Marker and launch cleanup

void QVScanHistoryFiles::writeScanMarker()
{
    QVReplaceFileDurably(scanMarkerPath(), [](const std::string &temporary, QVError *error) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            QVSetError(error, QVError::fromErrno(errno));
            return false;
        }
        ::close(fd);
        return true;
    }, nullptr);
}

void QVScanHistoryFiles::removeScanMarker()
{
    ::unlink(scanMarkerPath().c_str());
}

bool QVScanHistoryFiles::scanMarkerExists()
{
    return exists(scanMarkerPath());
}

std::vector<std::string> QVScanHistoryFiles::staleTemporaryFiles()
{
    std::vector<std::string> stale;
    const auto collect = [&stale](const std::string &folder, const auto &isStale) {
        for (const std::string &name : entryNames(folder)) {
            const std::string path = QVAppendPathComponent(folder, name);
            if (isStale(std::string_view(name)) && isRegularFileEntry(path))
                stale.push_back(path);
        }
    };
    collect(dataDirectory(), [](std::string_view name) {
        return isPendingCacheName(name) || isTemporaryNameBeside(name, isDataFolderTarget);
    });
    collect(historyDirectory(), [](std::string_view name) { return isTemporaryNameBeside(name, isHistoryName); });
    return stale;
}

void QVScanHistoryFiles::removeFiles(const std::vector<std::string> &paths)
{
    for (const std::string &path : paths)
        ::unlink(path.c_str());
}

// MARK: Saving

uint64_t QVScanHistoryFiles::spaceKeptFree(uint64_t capacity)
{
    constexpr uint64_t oneGiB = uint64_t(1) << 30;
    return std::max(oneGiB, capacity / 20);
}

QVScanHistoryFiles::SaveResult QVScanHistoryFiles::writeScan(const QVScanNodePtr &root, const std::string &historyPath,
                                                             const std::string &pendingPath,
                                                             const SpaceReader &readSpace)
{
    SaveResult result;
    const std::string folder = QVDeletingLastPathComponent(historyPath);
    const uint64_t estimate = QVScanStore::estimatedFileSize(root);
    const uint64_t needed = QVFolderCanCloneFiles(folder) ? estimate : 2 * estimate;
    // The space as it is now; when it cannot be read the save is tried.
    auto shortageNow = [&](bool whateverIsFree) -> std::optional<SpaceShortage> {
        uint64_t capacity = 0;
        uint64_t available = 0;
        const bool read = readSpace ? readSpace(folder, capacity, available)
                                    : QVVolumeInfo::readSpace(folder, capacity, available);
        const SpaceShortage shortage{needed, available, spaceKeptFree(capacity)};
        if (whateverIsFree || (read && available < needed + shortage.kept))
            return shortage;
        return std::nullopt;
    };
    if ((result.shortage = shortageNow(false))) {
        result.error = QVError::fromErrno(ENOSPC, QStringLiteral("Write scan database"));
        return result;
    }
    QVError error;
    if (!QVScanStore::writeRootNode(root, historyPath, &error)) {
        // The writer refuses some input without an error of its own.
        result.error = error.isNull() ? QVError::fromErrno(EINVAL, QStringLiteral("Write scan database")) : error;
        if (isDiskFull(error))
            result.shortage = shortageNow(true);
        return result;
    }
    result.written = true;
    result.copied = copyFileIntoPlace(historyPath, pendingPath, &error);
    if (!result.copied) {
        result.error = error;
        // Both files or neither: a History file kept alone would leave the
        // disk full.
        if (isDiskFull(error) && !removeFile(historyPath)) {
            result.written = false;
            result.shortage = shortageNow(true);
            return result;
        }
    }
    if ((result.store = QVScanStore::storeWithURL(historyPath, nullptr))) {
        if (const QVScanNodePtr stored = result.store->rootNode())
            result.rootNodeID = stored->databaseNodeID();
        else
            result.store.reset();
    }
    return result;
}

bool QVScanHistoryFiles::renameInPlace(const std::string &pendingPath, const std::string &targetPath, QVError *error)
{
    if (::rename(pendingPath.c_str(), targetPath.c_str()) != 0) {
        QVSetError(error, QVError::fromErrno(errno, QStringLiteral("Replace the current scan cache")));
        return false;
    }
    return true;
}

bool QVScanHistoryFiles::copyFileIntoPlace(const std::string &source, const std::string &target, QVError *error)
{
    return QVReplaceFileDurably(target, [&source](const std::string &temporary, QVError *failure) {
        return copyBytes(source, temporary, failure);
    }, error);
}

void QVScanHistoryFiles::pruneHistory(const std::string &keep, size_t limit)
{
    // Saves that end together prune one after the other, each seeing what
    // the other left.
    static std::mutex pruning;
    std::lock_guard guard(pruning);
    std::vector<HistoryFile> files = readOwnHistory();
    if (files.size() <= limit)
        return;
    // The newest scan of each location, the first in name order on equal
    // dates (the one a launch restores).
    std::map<std::string, const HistoryFile *> newest;
    for (const HistoryFile &file : files) {
        if (!file.hasScan())
            continue;
        const HistoryFile *&entry = newest[file.location()];
        if (!entry || entry->metadata->scanDate < file.metadata->scanDate)
            entry = &file;
    }
    std::vector<const HistoryFile *> removable;
    for (const HistoryFile &file : files) {
        const bool protectedFile = file.path == keep || (file.hasScan() && newest[file.location()] == &file);
        if (!protectedFile)
            removable.push_back(&file);
    }
    // Oldest first; the stable sort keeps name order among equal ages.
    std::stable_sort(removable.begin(), removable.end(),
                     [](const HistoryFile *a, const HistoryFile *b) { return a->age() < b->age(); });
    size_t count = files.size();
    for (const HistoryFile *file : removable) {
        if (count <= limit)
            break;
        if (::unlink(file->path.c_str()) == 0 || errno == ENOENT)
            --count;
    }
}

// MARK: Restoring

std::vector<std::vector<QVScanHistoryFiles::RestoreEntry>>
QVScanHistoryFiles::scansPerLocation(const std::vector<std::string> &candidates, const ForgottenDates &forgotten,
                                     QVError *firstError)
{
    std::vector<std::vector<RestoreEntry>> locations;
    std::map<std::string, size_t> indexOfLocation;
    for (const std::string &candidate : candidates) {
        QVError error;
        const std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(candidate, &error);
        if (!metadata) {
            if (firstError && firstError->isNull())
                *firstError = error;
            continue;
        }
        const std::optional<double> date = metadataDate(*metadata);
        const std::string location = QVStandardizePath(metadata->locationPath);
        if (!date || location.empty())
            continue;
        const auto hidden = forgotten.find(location);
        if (*date <= (hidden == forgotten.end() ? 0.0 : hidden->second))
            continue;
        const auto [found, added] = indexOfLocation.emplace(location, locations.size());
        if (added)
            locations.emplace_back();
        locations[found->second].push_back({candidate, location, *date});
    }
    // Newest first; on equal dates the earlier candidate.
    const auto newer = [](const RestoreEntry &a, const RestoreEntry &b) { return a.scanDate > b.scanDate; };
    for (std::vector<RestoreEntry> &scans : locations)
        std::stable_sort(scans.begin(), scans.end(), newer);
    std::stable_sort(locations.begin(), locations.end(),
                     [&newer](const auto &a, const auto &b) { return newer(a.front(), b.front()); });
    return locations;
}

std::vector<QVScanHistoryFiles::RestoreEntry>
QVScanHistoryFiles::newestScanPerLocation(const std::vector<std::string> &candidates, const ForgottenDates &forgotten,
                                          QVError *firstError)
{
    std::vector<RestoreEntry> entries;
    for (const std::vector<RestoreEntry> &scans : scansPerLocation(candidates, forgotten, firstError))
        entries.push_back(scans.front());
    return entries;
}

QVScanNodePtr QVScanHistoryFiles::openNewestReadable(const std::vector<RestoreEntry> &scans, Restored &restored,
                                                     double &scanDate)
{
    const std::string cache = cachePath();
    // A newest scan that cannot be shown (its parent links damaged, say)
    // leaves the location to its next older one.
    for (RestoreEntry entry : scans) {
        // The cache alone holds this scan: give it its History file, which
        // the shown result is then attached to.
        if (entry.path == cache) {
            const std::string twin = newHistoryPath(entry.scanDate);
            QVError error;
            if (copyFileIntoPlace(cache, twin, &error))
                entry.path = twin;
            else if (!restored.saveError)
                restored.saveError = error;
        }
        QVError error;
        if (QVScanNodePtr root = openRoot(entry.path, &error)) {
            scanDate = entry.scanDate;
            return root;
        }
        holdFirst(restored.readError, error);
    }
    return nullptr;
}

void QVScanHistoryFiles::restoreEach(const std::vector<std::vector<RestoreEntry>> &locations,
                                     const std::set<std::string> *only, Restored &restored)
{
    std::vector<std::pair<double, QVScanNodePtr>> opened;
    for (const std::vector<RestoreEntry> &scans : locations) {
        if (only && !only->count(scans.front().location))
            continue;
        double scanDate = 0;
        if (QVScanNodePtr root = openNewestReadable(scans, restored, scanDate))
            opened.emplace_back(scanDate, std::move(root));
    }
    // Newest first, by the scans restored.
    std::stable_sort(opened.begin(), opened.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (auto &[date, root] : opened)
        restored.roots.push_back(std::move(root));
}

QVScanHistoryFiles::Restored QVScanHistoryFiles::restoreNewestScans(const ForgottenDates &forgotten)
{
    Restored restored;
    const std::string cache = cachePath();
    const std::string legacyCache = legacyCachePath();
    const std::string history = historyDirectory();

    if (!exists(cache) && exists(legacyCache)) {
        QVError error;
        if (QVScanStore::migrateArchiveAtURL(legacyCache, cache, &error))
            ::unlink(legacyCache.c_str());
        else
            holdFirst(restored.readError, error.isNull() ? QVError::fromErrno(EINVAL, QStringLiteral("Convert scan archive")) : error);
    }
    {
        QVError error;
        QVMigrateLegacyScansInDirectory(history, &error);
        holdFirst(restored.readError, error);
    }

    std::vector<std::string> candidates = historyDatabases();
    if (exists(cache))
        candidates.push_back(cache);
    QVError metadataError;
    const auto locations = scansPerLocation(candidates, forgotten, &metadataError);
    holdFirst(restored.readError, metadataError);
    restoreEach(locations, nullptr, restored);
    return restored;
}

QVScanHistoryFiles::Restored QVScanHistoryFiles::restoreNewestScansOf(const std::set<std::string> &locations,
                                                                      const ForgottenDates &forgotten)
{
    Restored restored;
    QVError metadataError;
    restoreEach(scansPerLocation(historyDatabases(), forgotten, &metadataError), &locations, restored);
    holdFirst(restored.readError, metadataError);
    return restored;
}

// MARK: Deleting

std::string QVScanHistoryFiles::historyFileForScan(const std::string &storePath, const std::string &location,
                                                   std::optional<double> scanDate)
{
    const std::string history = historyDirectory();
    if (!storePath.empty() && QVStandardizePath(QVDeletingLastPathComponent(storePath)) == QVStandardizePath(history))
        return storePath;
    if (!scanDate)
        return {};
    for (const std::string &path : historyDatabases()) {
        const std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(path, nullptr);
        if (!metadata)
            continue;
        const std::optional<double> date = metadataDate(*metadata);
        if (date && QVStandardizePath(metadata->locationPath) == location && QVIsSameScanDate(*date, *scanDate))
            return path;
    }
    return {};
}

bool QVScanHistoryFiles::cacheHoldsScan(const std::string &location, std::optional<double> scanDate)
{
    const std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(cachePath(), nullptr);
    if (!metadata || QVStandardizePath(metadata->locationPath) != location)
        return false;
    const std::optional<double> date = metadataDate(*metadata);
    return !date || !scanDate || QVIsSameScanDate(*date, *scanDate);
}

std::optional<QVError> QVScanHistoryFiles::removeFile(const std::string &path)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return std::nullopt;
    return QVError::fromErrno(errno, QStringLiteral("Remove “%1”").arg(QVDisplayString(path)));
}

std::optional<QVError> QVScanHistoryFiles::removeScanDatabase(const std::string &path)
{
    if (QVScanStore::isOpenAtURL(path))
        return QVError{QVPOSIXErrorDomain, EBUSY,
                       QStringLiteral("“%1” is open in Quorvane. Close the scan's results, then try again.")
                           .arg(QVDisplayString(QVLastPathComponent(path)))};
    if (std::optional<QVError> error = removeFile(path))
        return error;
    for (const char *companion : {"-journal", "-wal", "-shm"})
        removeFile(path + companion);
    return std::nullopt;
}

std::optional<QVError> QVScanHistoryFiles::removeRetainedScan(const std::string &path)
{
    if (QVStandardizePath(QVDeletingLastPathComponent(path)) != QVStandardizePath(historyDirectory()))
        return QVError{QVPOSIXErrorDomain, EPERM,
                       QStringLiteral("“%1” is not a retained scan.").arg(QVDisplayString(path))};
    const std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(path, nullptr);
    if (std::optional<QVError> error = removeScanDatabase(path))
        return error;
    if (!metadata || metadata->scanDate <= 0)
        return std::nullopt;
    const std::string cache = cachePath();
    const std::optional<QVScanMetadata> cached = QVScanStore::metadataAtURL(cache, nullptr);
    const bool cacheHoldsIt = cached && cached->scanDate > 0
        && QVStandardizePath(cached->locationPath) == QVStandardizePath(metadata->locationPath)
        && QVIsSameScanDate(cached->scanDate, metadata->scanDate);
    return cacheHoldsIt ? removeScanDatabase(cache) : std::nullopt;
}

std::optional<QVError> QVScanHistoryFiles::removeAllScansOfLocation(const std::string &location)
{
    std::vector<std::string> files = historyDatabases();
    const std::string cache = cachePath();
    if (exists(cache))
        files.push_back(cache);
    std::optional<QVError> firstError;
    for (const std::string &path : files) {
        const std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(path, nullptr);
        if (!metadata || QVStandardizePath(metadata->locationPath) != location)
            continue;
        if (std::optional<QVError> error = removeFile(path); error && !firstError)
            firstError = std::move(error);
    }
    return firstError;
}
