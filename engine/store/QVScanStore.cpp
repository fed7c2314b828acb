// Opening a scan database, bringing older schema versions up to date, and
// reading the metadata row.

#include "engine/store/QVScanStore.h"

#include "engine/store/QVCleanupKind.h"
#include "engine/store/QVParentLoopCheck.h"
#include "engine/store/QVParentLoopCheckTask.h"
#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStoreSQLite.h"

#include "platform/QVClock.h"
#include "platform/QVPath.h"
#include "platform/QVScanDate.h"

#include <sqlite3.h>

#include <cmath>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {

// How long a connection waits for a lock another connection holds.
constexpr int busyTimeoutMilliseconds = 3000;

constexpr int refusedVersionCode = 17;
// A read-only open met a file of an older version (SQLITE_READONLY: the
// conversion needs a write). Never passed out of readOnlyStoreWithURL().
constexpr int needsConversionCode = 8;

constexpr const char *migrateToVersion2Script =
    "BEGIN IMMEDIATE; ALTER TABLE items ADD COLUMN is_deleted INTEGER NOT NULL DEFAULT 0; "
    "UPDATE scan_metadata SET schema_version=2 WHERE id=1; PRAGMA user_version=2; COMMIT;";

// Adds the digest bookkeeping and the cleanup kind, classifies every row
// from its stored path, name and extension, and creates the issues table
// and the cleanup index where missing.
std::string migrateToVersion3Script()
{
    return "BEGIN IMMEDIATE;"
           "ALTER TABLE items ADD COLUMN checksum_size INTEGER;"
           "ALTER TABLE items ADD COLUMN checksum_modification_date REAL;"
           "ALTER TABLE items ADD COLUMN cleanup_kind TEXT;"
           "CREATE TABLE IF NOT EXISTS scan_issues (id INTEGER PRIMARY KEY, path TEXT NOT NULL, message TEXT NOT NULL);"
           "UPDATE items SET cleanup_kind="
        + QVCleanupKindSQLExpression()
        + ";"
          "CREATE INDEX IF NOT EXISTS items_cleanup_idx ON items(cleanup_kind,modification_date,size DESC) "
          "WHERE is_deleted=0;"
          "UPDATE scan_metadata SET schema_version=3 WHERE id=1;"
          "PRAGMA user_version=3; COMMIT;";
}

constexpr const char *metadataQuery =
    "SELECT schema_version,scan_date,root_node_id,root_path,root_name,logical_size,volume_capacity,"
    "volume_free_space,volume_available_space,source_fingerprint,source_item_count FROM scan_metadata WHERE id=1";

// The file's `PRAGMA user_version`, or 0 when it cannot be read.
int readUserVersion(sqlite3 *database)
{
    QVSQLiteStatement statement;
    if (!statement.prepare(database, "PRAGMA user_version") || statement.step() != SQLITE_ROW)
        return 0;
    return sqlite3_column_int(statement.get(), 0);
}

// Whether an unmarked file's metadata row says schema version 1.
bool metadataSaysVersion1(sqlite3 *database)
{
    QVSQLiteStatement statement;
    if (!statement.prepare(database, "SELECT schema_version FROM scan_metadata WHERE id=1")
        || statement.step() != SQLITE_ROW)
        return false;
    return sqlite3_column_type(statement.get(), 0) == SQLITE_INTEGER
        && sqlite3_column_int64(statement.get(), 0) == 1;
}

QVError refusal(const QString &description)
{
    return QVError{QVSQLiteErrorDomain, refusedVersionCode, description};
}

QVError newerVersionRefusal()
{
    return refusal(QStringLiteral("This scan database was created by a newer version of Quorvane."));
}

bool runMigrationScript(sqlite3 *database, const char *script, QVError *error)
{
    if (QVScanStoreExec(database, script, error))
        return true;
    QVScanStoreExec(database, "ROLLBACK", nullptr);
    return false;
}

// A stored scan date as the program uses it: one a scan can have been
// made at (QVIsPlausibleScanDate). NaN, infinities, dates before 1970 and
// dates far ahead (a damaged or hand-made file) read as unknown, as NULL
// does: shown as they are, they would be counted from in days of hundreds
// of digits.
double knownScanDate(double stored)
{
    return QVIsPlausibleScanDate(stored) ? stored : 0;
}

QVScanMetadata metadataFromRow(sqlite3_stmt *row)
{
    QVScanMetadata metadata;
    metadata.schemaVersion = sqlite3_column_int(row, 0);
    metadata.scanDate = knownScanDate(sqlite3_column_double(row, 1));
    metadata.rootNodeID = sqlite3_column_int64(row, 2);
    metadata.locationPath = QVScanStoreColumnString(row, 3);
    metadata.locationName = QVScanStoreColumnString(row, 4);
    metadata.logicalSize = sqlite3_column_int64(row, 5);
    metadata.volumeCapacity = sqlite3_column_int64(row, 6);
    metadata.volumeFreeSpace = sqlite3_column_int64(row, 7);
    metadata.volumeAvailableSpace = sqlite3_column_int64(row, 8);
    metadata.sourceFingerprint = sqlite3_column_int64(row, 9);
    metadata.sourceItemCount = sqlite3_column_int64(row, 10);
    return metadata;
}

} // namespace

QVScanStore::QVScanStore(std::string url, bool readOnly) : url_(std::move(url)), readOnly_(readOnly) {}

QVScanStore::~QVScanStore()
{
    close();
}

namespace {

// The files this process holds stores of, by standardized path, with how
// many stores of each are open. Never destroyed: a store may close on a
// pool thread while the program ends.
std::mutex &openFilesLock()
{
    static std::mutex &lock = *new std::mutex;
    return lock;
}

std::map<std::string, int> &openFiles()
{
    static std::map<std::string, int> &files = *new std::map<std::string, int>;
    return files;
}

void registerOpenFile(const std::string &url)
{
    std::lock_guard guard(openFilesLock());
    ++openFiles()[QVStandardizePath(url)];
}

void unregisterOpenFile(const std::string &url)
{
    std::lock_guard guard(openFilesLock());
    const auto found = openFiles().find(QVStandardizePath(url));
    if (found != openFiles().end() && --found->second <= 0)
        openFiles().erase(found);
}

} // namespace

bool QVScanStore::isOpenAtURL(const std::string &url)
{
    std::lock_guard guard(openFilesLock());
    return openFiles().count(QVStandardizePath(url)) != 0;
}

void QVScanStore::close()
{
    std::lock_guard guard(lock_);
    if (loopCheck_)
        loopCheck_->cancel();
    loopCheck_.reset();
    childrenStatement_.reset();
    largestChildStatement_.reset();
    childSizesStatement_.reset();
    childRowsStatement_.reset();
    if (sqlite3 *database = database_.exchange(nullptr))
        sqlite3_close_v2(database);
    if (registered_) {
        registered_ = false;
        unregisterOpenFile(url_);
    }
}

std::shared_ptr<QVScanStore> QVScanStore::storeWithURL(const std::string &url, QVError *error)
{
    return open(url, false, error);
}

std::shared_ptr<QVScanStore> QVScanStore::readOnlyStoreWithURL(const std::string &url, QVError *error)
{
    QVError openError;
    std::shared_ptr<QVScanStore> store = open(url, true, &openError);
    if (!store && openError.code == needsConversionCode && openError.domain == QVSQLiteErrorDomain) {
        // An older file: converted once through a writable connection.
        if (!storeWithURL(url, error))
            return nullptr;
        openError = QVError();
        store = open(url, true, &openError);
    }
    if (!store && !openError.isNull())
        QVSetError(error, openError);
    return store;
}

std::shared_ptr<QVScanStore> QVScanStore::open(const std::string &url, bool readOnly, QVError *error)
{
    QVScanStoreConfigureSQLite();
    std::shared_ptr<QVScanStore> store(new QVScanStore(url, readOnly));
    // The file the connection is about to open, to know it again.
    struct stat identity {};
    const bool identified = ::stat(url.c_str(), &identity) == 0;
    sqlite3 *database = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    const bool opened = QVScanStoreOpenExisting(url, flags, &database, QStringLiteral("Open scan database"), error);
    store->database_ = database;
    registerOpenFile(url);
    store->registered_ = true;
    if (!opened) {
        store->close();
        return nullptr;
    }
    sqlite3_busy_timeout(database, busyTimeoutMilliseconds);
    if (!QVScanStoreInstallFunctions(database)) {
        QVSetError(error, QVScanStoreError(database, QStringLiteral("Open scan database")));
        store->close();
        return nullptr;
    }

    const int version = readUserVersion(database);
    if (version > QVScanStoreSchemaVersion) {
        QVSetError(error, newerVersionRefusal());
        store->close();
        return nullptr;
    }
    if (version != QVScanStoreSchemaVersion) {
        // Only a writable connection converts; a reader asks for one.
        const bool converted = !readOnly && store->migrateFromVersion(version, error);
        if (readOnly && (version != 0 || metadataSaysVersion1(database)))
            QVSetError(error, QVError{QVSQLiteErrorDomain, needsConversionCode,
                                      QStringLiteral("Open scan database: the file needs converting first.")});
        if (!converted) {
            store->close();
            return nullptr;
        }
    }

    const std::optional<QVScanMetadata> metadata = readMetadata(database, error);
    if (metadata && metadata->schemaVersion == QVScanStoreSchemaVersion) {
        store->rootNodeID_ = metadata->rootNodeID;
        if (identified && uint64_t(identity.st_size) >= backgroundLoopCheckBytes)
            store->largeFileIdentity_ = FileIdentity{uint64_t(identity.st_dev), uint64_t(identity.st_ino)};
        store->startParentLoopCheck(identified ? &identity : nullptr);
        return store;
    }
    if (error && error->isNull()) {
        const int found = metadata ? metadata->schemaVersion : 0;
        *error = refusal(QStringLiteral("Unsupported scan database schema %1.").arg(found));
    }
    store->close();
    return nullptr;
}

// Reads below the root need to know whether the parent links form a loop.
// In a large file that takes longer than a window may wait: the check
// starts as the store opens, beside the reads of the root, provided the
// file at the path is still the one opened. A small file is checked at the
// first read below the root, in a few milliseconds.
void QVScanStore::startParentLoopCheck(const struct stat *identity)
{
    if (!identity || uint64_t(identity->st_size) < backgroundLoopCheckBytes)
        return;
    sqlite3 *database = database_.load();
    loopCheckDataVersion_ = dataVersion(database);
    const std::optional<int64_t> largest = QVParentLoopCheck::largestRowID(database);
    if (loopCheckDataVersion_ && largest)
        loopCheck_ = QVParentLoopCheckTask::start(url_, uint64_t(identity->st_dev), uint64_t(identity->st_ino),
                                                  *largest);
}

// SQLite's count of the changes other connections have committed to the
// file, as this connection sees it; none when it cannot be read.
std::optional<int64_t> QVScanStore::dataVersion(sqlite3 *database)
{
    QVSQLiteStatement statement;
    if (!statement.prepare(database, "PRAGMA data_version") || statement.step() != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0);
}

// One version at a time, each step committed by itself: a file whose later
// step fails keeps the version its earlier steps reached.
bool QVScanStore::migrateFromVersion(int version, QVError *error)
{
    sqlite3 *database = database_.load();
    if (version == 0) {
        if (!metadataSaysVersion1(database))
            return false;
        if (!QVScanStoreExec(database, "PRAGMA user_version=1", error))
            return false;
        version = 1;
    }
    if (version == 1) {
        if (!runMigrationScript(database, migrateToVersion2Script, error))
            return false;
        version = 2;
    }
    if (version == 2)
        return runMigrationScript(database, migrateToVersion3Script().c_str(), error);
    return false; // a negative version
}

QVError QVScanStore::unreadableReasonAtURL(const std::string &url)
{
    QVScanStoreConfigureSQLite();
    const QString context = QStringLiteral("Open scan database");
    sqlite3 *database = nullptr;
    QVError reason;
    if (!QVScanStoreOpenExisting(url, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, &database, context, &reason))
        return reason;
    sqlite3_busy_timeout(database, busyTimeoutMilliseconds);
    // The header, then a row of each table a scan needs.
    for (const char *sql : {"PRAGMA user_version", "SELECT id,parent_id,is_deleted FROM items LIMIT 1", metadataQuery}) {
        QVSQLiteStatement statement;
        const int rc = statement.prepare(database, sql) ? statement.step() : SQLITE_ERROR;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            reason = QVScanStoreError(database, context);
            break;
        }
    }
    sqlite3_close_v2(database);
    return reason;
}

std::optional<QVScanMetadata> QVScanStore::metadataAtURL(const std::string &url, QVError *error)
{
    QVScanStoreConfigureSQLite();
    sqlite3 *database = nullptr;
    if (!QVScanStoreOpenExisting(url, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, &database,
                                 QStringLiteral("Read scan metadata"), error))
        return std::nullopt;
    // Another connection may be writing (a deletion mark, a digest batch):
    // wait for it like the store's own connection does.
    sqlite3_busy_timeout(database, busyTimeoutMilliseconds);
    std::optional<QVScanMetadata> metadata = readMetadata(database, error);
    // A file of a later program may mean anything by its rows: it is no
    // scan this program can list or compare with.
    if (metadata
        && (readUserVersion(database) > QVScanStoreSchemaVersion || metadata->schemaVersion > QVScanStoreSchemaVersion)) {
        QVSetError(error, newerVersionRefusal());
        metadata.reset();
    }
    sqlite3_close_v2(database);
    return metadata;
}

std::optional<QVScanMetadata> QVScanStore::readMetadata(sqlite3 *database, QVError *error)
{
    QVSQLiteStatement statement;
    if (!statement.prepare(database, metadataQuery) || statement.step() != SQLITE_ROW) {
        QVSetError(error, QVScanStoreError(database, QStringLiteral("Read scan metadata")));
        return std::nullopt;
    }
    return metadataFromRow(statement.get());
}

std::optional<QVScanMetadata> QVScanStore::metadata(QVError *error)
{
    std::lock_guard guard(lock_);
    sqlite3 *database = database_.load();
    if (!database) {
        QVSetError(error, QVScanStoreError(database, QStringLiteral("Read scan metadata")));
        return std::nullopt;
    }
    return readMetadata(database, error);
}

bool QVScanStore::setSourceFigures(uint64_t fingerprint, uint64_t itemCount, QVError *error)
{
    const QString context = QStringLiteral("Update source figures");
    std::lock_guard guard(lock_);
    sqlite3 *database = database_.load();
    QVSQLiteStatement statement;
    if (!database
        || !statement.prepare(database, "UPDATE scan_metadata SET source_fingerprint=?,source_item_count=? WHERE id=1")) {
        QVSetError(error, QVScanStoreError(database, context));
        return false;
    }
    // The fingerprint keeps its 64 bits in the signed column, as the writer
    // stores it.
    statement.bindInt64(1, int64_t(fingerprint));
    statement.bindInt64(2, int64_t(itemCount));
    if (statement.step() != SQLITE_DONE) {
        QVSetError(error, QVScanStoreError(database, context));
        return false;
    }
    return true;
}

std::optional<QVError> QVScanStore::lastReadError() const
{
    std::lock_guard guard(lock_);
    return lastReadError_;
}

void QVScanStore::setLastReadError(std::optional<QVError> error)
{
    std::lock_guard guard(lock_);
    lastReadError_ = std::move(error);
}
