#include "engine/store/QVScanDirectory.h"

#include "engine/legacy/QVLegacyScanArchive.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVASCIICase.h"
#include "platform/QVFileOperations.h"
#include "platform/QVPath.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace {

bool hasExtension(std::string_view name, std::string_view extension)
{
    return QVHasPathExtension(name) && QVEqualIgnoringASCIICase(QVPathExtension(name), extension);
}

// Names of the entries that are not hidden, in listing order.
std::vector<std::string> visibleEntryNames(const std::string &directory)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing)
        return names;
    while (const dirent *entry = ::readdir(listing.get())) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    return names;
}

bool entryExists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// "A.archive" -> "A.sqlite", in the same folder.
std::string databaseURLForArchive(const std::string &directory, const std::string &archiveName)
{
    const std::string extension = QVPathExtension(archiveName);
    const std::string stem = archiveName.substr(0, archiveName.size() - extension.size() - 1);
    return QVAppendPathComponent(directory, stem + ".sqlite");
}

// Converts one archive unless its database exists, then removes the pair
// once the database reads back as the current version. Answers the first
// failure, or a null error.
QVError migrateArchive(const std::string &archive, const std::string &database)
{
    if (!entryExists(database)) {
        QVError error;
        if (!QVScanStore::migrateArchiveAtURL(archive, database, &error)) {
            // The writer refuses some paths without saying why; a failure
            // must still be reported as one.
            return error.isNull() ? QVError::fromErrno(EINVAL, QStringLiteral("Convert scan archive")) : error;
        }
    }
    QVError error;
    const std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(database, &error);
    if (!metadata)
        return error;
    if (metadata->schemaVersion == QVScanStoreSchemaVersion) {
        ::unlink(archive.c_str());
        ::unlink(QVLegacyScanArchive::companionURL(archive).c_str());
    }
    return {};
}

} // namespace

std::vector<std::string> QVMigrateLegacyScansInDirectory(const std::string &directoryURL, QVError *error)
{
    // One conversion at a time in the whole process: two callers (a Scan
    // History load, a report, the launch) would otherwise both convert an
    // archive, or one would list or read a database the other is still
    // writing or has just removed the archive of.
    static std::mutex converting;
    std::lock_guard guard(converting);
    // Failures are left for the listing to find.
    QVCreateDirectories(directoryURL, 0777);
    QVError firstError;
    for (const std::string &name : visibleEntryNames(directoryURL)) {
        if (!hasExtension(name, "archive"))
            continue;
        const std::string archive = QVAppendPathComponent(directoryURL, name);
        const QVError failure = migrateArchive(archive, databaseURLForArchive(directoryURL, name));
        if (firstError.isNull())
            firstError = failure;
    }
    QVSetError(error, firstError);
    return QVScanDatabaseURLsInDirectory(directoryURL);
}

std::vector<std::string> QVScanDatabaseURLsInDirectory(const std::string &directoryURL)
{
    std::vector<std::string> databases;
    for (const std::string &name : visibleEntryNames(directoryURL))
        if (hasExtension(name, "sqlite"))
            databases.push_back(QVAppendPathComponent(directoryURL, name));
    return databases;
}
