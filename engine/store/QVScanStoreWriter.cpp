// Writing a scan tree into a new scan database file.

#include "engine/store/QVScanStore.h"

#include "engine/QVHardLinkNames.h"
#include "engine/store/QVCleanupKind.h"
#include "engine/store/QVIndexesBeside.h"
#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanRowWalk.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVClock.h"
#include "platform/QVFileOperations.h"
#include "platform/QVParallelFor.h"
#include "platform/QVPath.h"

#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

constexpr const char *pragmaScript =
    "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=FILE; PRAGMA user_version=3;";

// How the six indexes are built. With its temporary storage in memory
// SQLite sorts each index's keys as one list on one thread, all of them in
// memory at once: the path index of six million rows alone took as much
// memory again as the scan's tree. Sorted runs of a bounded size, each
// sorted on a worker thread of SQLite's own and merged from temporary
// files (hence temp_store=FILE above), keep memory bounded and use the
// machine's cores. A run is as large as the page cache, which the rows
// themselves, appended in order, do not need: the runs being filled,
// sorted and cached take together about this much per row (under half of
// what the scan's tree holds of a node), between these bounds.
constexpr int64_t sortBytesPerRow = 32;
constexpr int64_t smallestRunKilobytes = 2 * 1024;
constexpr int64_t largestRunKilobytes = 32 * 1024;

constexpr const char *createTablesScript =
    "CREATE TABLE scan_metadata (id INTEGER PRIMARY KEY CHECK(id=1), schema_version INTEGER NOT NULL, "
    "scan_date REAL, root_node_id INTEGER, root_path TEXT NOT NULL, root_name TEXT NOT NULL, "
    "logical_size INTEGER NOT NULL, volume_capacity INTEGER NOT NULL, volume_free_space INTEGER NOT NULL, "
    "volume_available_space INTEGER NOT NULL, source_fingerprint INTEGER NOT NULL, "
    "source_item_count INTEGER NOT NULL);"
    "CREATE TABLE items (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES items(id), name TEXT NOT NULL, "
    "path TEXT NOT NULL, size INTEGER NOT NULL, is_directory INTEGER NOT NULL, is_package INTEGER NOT NULL, "
    "is_aggregate INTEGER NOT NULL, is_volume_root INTEGER NOT NULL, is_virtual INTEGER NOT NULL, "
    "is_apfs_clone INTEGER NOT NULL, clone_allocation_elsewhere INTEGER NOT NULL, "
    "clone_shared_size INTEGER NOT NULL, modification_date REAL, extension TEXT, checksum BLOB, "
    "is_deleted INTEGER NOT NULL DEFAULT 0, checksum_size INTEGER, checksum_modification_date REAL, "
    "cleanup_kind TEXT, device INTEGER, inode INTEGER, birth_time INTEGER);"
    "CREATE TABLE scan_issues (id INTEGER PRIMARY KEY, path TEXT NOT NULL, message TEXT NOT NULL);";

constexpr const char *insertItemSQL =
    "INSERT INTO items(parent_id,name,path,size,is_directory,is_package,is_aggregate,is_volume_root,"
    "is_virtual,is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,modification_date,extension,"
    "cleanup_kind,device,inode,birth_time) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

constexpr const char *insertMetadataSQL = "INSERT INTO scan_metadata VALUES(1,?,?,?,?,?,?,?,?,?,?,?)";

constexpr const char *insertIssueSQL = "INSERT INTO scan_issues(path,message) VALUES(?,?)";

// Where the walk met the further names of its files with several links
// (QVHardLinkNames): every name of such a file, by the file's number, the
// counted name first and the others in the order met. A file the walk
// kept no record for (an older one) has no such table.
constexpr const char *createHardLinkNamesScript =
    "CREATE TABLE hard_link_names (file INTEGER NOT NULL, path TEXT NOT NULL);"
    "CREATE INDEX hard_link_names_path_idx ON hard_link_names(path);";

constexpr const char *insertHardLinkNameSQL = "INSERT INTO hard_link_names(file,path) VALUES(?,?)";

constexpr const char *optimizeScript = "PRAGMA optimize;";


const QString writeContext = QStringLiteral("Write scan database");

// The rows of one write, on one connection. Any failure is recorded once,
// with SQLite's code and message taken at the failing call.
class TreeWriter {
public:
    explicit TreeWriter(sqlite3 *database) : database_(database) {}

    // The tables and every row, in a transaction left open.
    bool fill(const QVScanNode &root);
    // Builds the indexes the way SQLite builds them, then commits.
    bool buildIndexesAndCommit();
    // Commits the rows alone (their indexes come from elsewhere).
    bool commit() { return exec("COMMIT;"); }
    int64_t rowCount() const { return rowCount_; }
    const QVScanRowDigest &digest() const { return digest_; }
    const std::optional<QVError> &failure() const { return failure_; }

private:
    bool exec(const char *sql);
    bool fail(); // records the connection's current error; returns false
    bool insertTree(const QVScanNode &root);
    bool insertItem(const QVScanRow &row, int64_t parentID, int64_t &id);
    bool insertMetadata(const QVScanNode &root);
    bool insertIssues(const QVScanNode &root);
    bool insertHardLinkNames(const QVScanNode &root);

    sqlite3 *database_;
    // The paths of the rows being walked. Declared before the statement,
    // which binds it.
    QVScanRowWalk rows_;
    QVSQLiteStatement itemStatement_;
    int64_t rootID_ = 0;
    int64_t rowCount_ = 0;
    QVScanRowDigest digest_;
    std::optional<QVError> failure_;
};

bool TreeWriter::exec(const char *sql)
{
    QVError error;
    if (QVScanStoreExec(database_, sql, &error))
        return true;
    failure_ = error;
    return false;
}

bool TreeWriter::fail()
{
    if (!failure_)
        failure_ = QVScanStoreError(database_, writeContext);
    return false;
}

// For the index builds of `rows` rows.
std::string indexBuildPragmas(int64_t rows)
{
    // SQLite takes at most 8 worker threads. The connection's thread takes
    // part too, and one core stays free for the main thread.
    const int workers = std::clamp(QThread::idealThreadCount() - 2, 0, 8);
    const int64_t runKilobytes =
        std::clamp(rows * sortBytesPerRow / 1024 / (workers + 2), smallestRunKilobytes, largestRunKilobytes);
    return "PRAGMA threads=" + std::to_string(workers) + "; PRAGMA cache_size=-" + std::to_string(runKilobytes) + ";";
}

bool TreeWriter::fill(const QVScanNode &root)
{
    const bool filled = exec(pragmaScript) && exec(createTablesScript) && exec("BEGIN IMMEDIATE;")
        && insertTree(root) && insertMetadata(root) && insertIssues(root) && insertHardLinkNames(root);
    if (!filled)
        QVScanStoreExec(database_, "ROLLBACK;", nullptr);
    return filled;
}

// Builds the indexes in the open transaction of `rows` rows the way SQLite
// builds them, then commits.
bool buildIndexesAndCommit(sqlite3 *database, int64_t rows, QVError *error)
{
    bool built = QVScanStoreExec(database, indexBuildPragmas(rows).c_str(), error);
    for (const char *index : QVScanIndexStatements)
        built = built && QVScanStoreExec(database, index, error);
    if (!built) {
        QVScanStoreExec(database, "ROLLBACK;", nullptr);
        return false;
    }
    // A failed commit leaves nothing to roll back into; the file is not
    // used then.
    return QVScanStoreExec(database, "COMMIT;", error) && QVScanStoreExec(database, optimizeScript, error);
}

bool TreeWriter::buildIndexesAndCommit()
{
    QVError error;
    if (::buildIndexesAndCommit(database_, rowCount_, &error))
        return true;
    failure_ = error;
    return false;
}

// Ids 1..N in depth-first pre-order.
bool TreeWriter::insertTree(const QVScanNode &root)
{
    if (!itemStatement_.prepare(database_, insertItemSQL))
        return fail();
    const bool walked = rows_.run(root, [this](const QVScanRow &row, int64_t parentID) {
        int64_t id = 0;
        return insertItem(row, parentID, id) ? std::optional<int64_t>(id) : std::nullopt;
    });
    if (!walked)
        return false;
    itemStatement_.finalize();
    return rootID_ != 0 || fail();
}

bool TreeWriter::insertItem(const QVScanRow &row, int64_t parentID, int64_t &id)
{
    const QVScanNode &node = row.node;
    const std::optional<double> modified = node.modificationDate();

    // The statement is reset and its bindings cleared after every step, so
    // it never keeps pointers to the bytes bound here: SQLite need not copy
    // them.
    sqlite3_stmt *statement = itemStatement_.get();
    if (parentID != 0)
        itemStatement_.bindInt64(1, parentID);
    QVScanStoreBindText(statement, 2, node.nameView(), QVBoundTextLifetime::UntilReset);
    QVScanStoreBindText(statement, 3, row.path, QVBoundTextLifetime::UntilReset);
    itemStatement_.bindInt64(4, int64_t(node.size()));
    itemStatement_.bindInt64(5, node.isDirectory());
    itemStatement_.bindInt64(6, node.isPackage());
    itemStatement_.bindInt64(7, node.isAggregate());
    itemStatement_.bindInt64(8, node.isVolumeRoot());
    itemStatement_.bindInt64(9, node.isVirtualNode());
    itemStatement_.bindInt64(10, node.isAPFSClone());
    itemStatement_.bindInt64(11, node.cloneAllocationElsewhere());
    itemStatement_.bindInt64(12, int64_t(node.cloneSharedSize()));
    if (modified)
        itemStatement_.bindDouble(13, *modified);
    QVScanStoreBindText(statement, 14, row.extension, QVBoundTextLifetime::UntilReset);
    if (row.cleanupKind)
        QVScanStoreBindText(statement, 15, row.cleanupKind, QVBoundTextLifetime::UntilReset);
    // What the walk saw of the item (the columns' bits hold the unsigned
    // numbers; no birth where the file system records none).
    if (const std::optional<QVFileIdentity> identity = node.identity()) {
        itemStatement_.bindInt64(16, int64_t(identity->device));
        itemStatement_.bindInt64(17, int64_t(identity->inode));
        if (identity->birth != 0)
            itemStatement_.bindInt64(18, identity->birth);
    }
    if (itemStatement_.step() != SQLITE_DONE)
        return fail();
    itemStatement_.resetAndClearBindings();

    id = sqlite3_last_insert_rowid(database_);
    digest_.add(row, id, parentID);
    if (rootID_ == 0)
        rootID_ = id;
    ++rowCount_;
    return true;
}

bool TreeWriter::insertMetadata(const QVScanNode &root)
{
    QVSQLiteStatement statement;
    if (!statement.prepare(database_, insertMetadataSQL))
        return fail();
    // A folder scan that hashed no items keeps 0, so that a later snapshot
    // of the still-empty folder matches; a volume scan hashes nothing and
    // records its row count instead.
    uint64_t itemCount = root.sourceItemCount();
    if (itemCount == 0 && root.isVolumeRoot())
        itemCount = uint64_t(rowCount_);
    const std::string path = root.url();
    statement.bindInt64(1, QVScanStoreSchemaVersion);
    statement.bindDouble(2, root.scanDate().value_or(QVSecondsSince1970()));
    statement.bindInt64(3, rootID_);
    QVScanStoreBindText(statement.get(), 4, path);
    QVScanStoreBindText(statement.get(), 5, root.nameView());
    statement.bindInt64(6, int64_t(root.size()));
    statement.bindInt64(7, int64_t(root.volumeCapacity()));
    statement.bindInt64(8, int64_t(root.volumeFreeSpace()));
    statement.bindInt64(9, int64_t(root.volumeAvailableSpace()));
    statement.bindInt64(10, int64_t(root.sourceFingerprint()));
    statement.bindInt64(11, int64_t(itemCount));
    return statement.step() == SQLITE_DONE || fail();
}

bool TreeWriter::insertIssues(const QVScanNode &root)
{
    const std::vector<QVScanIssue> issues = root.scanIssues();
    if (issues.empty())
        return true;
    QVSQLiteStatement statement;
    if (!statement.prepare(database_, insertIssueSQL))
        return fail();
    const std::string rootPath = root.url();
    const QByteArray unreadable = QByteArrayLiteral("Unable to read this item.");
    for (const QVScanIssue &issue : issues) {
        const QByteArray message = issue.message.isEmpty() ? unreadable : issue.message.toUtf8();
        statement.resetAndClearBindings();
        QVScanStoreBindText(statement.get(), 1, issue.path.empty() ? rootPath : issue.path);
        QVScanStoreBindText(statement.get(), 2, std::string_view(message.constData(), size_t(message.size())));
        if (statement.step() != SQLITE_DONE)
            return fail();
    }
    return true;
}

bool TreeWriter::insertHardLinkNames(const QVScanNode &root)
{
    const std::shared_ptr<const QVHardLinkNames> names = root.tree().hardLinkNames();
    if (!names)
        return true;
    if (!exec(createHardLinkNamesScript))
        return false;
    QVSQLiteStatement statement;
    if (!statement.prepare(database_, insertHardLinkNameSQL))
        return fail();
    int64_t file = 0;
    for (const std::vector<std::string> &paths : names->pathsByFile()) {
        ++file;
        for (const std::string &path : paths) {
            statement.resetAndClearBindings();
            statement.bindInt64(1, file);
            QVScanStoreBindText(statement.get(), 2, QVStandardizePath(path));
            if (statement.step() != SQLITE_DONE)
                return fail();
        }
    }
    return true;
}

// A connection of its own to the database at `path`, or the failure.
sqlite3 *openDatabase(const std::string &path, const QString &context, std::optional<QVError> &failure)
{
    sqlite3 *database = nullptr;
    // The connection is used by one thread at a time: SQLite need not take
    // its lock on each of the twenty calls every row makes.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &database, flags, nullptr) == SQLITE_OK)
        return database;
    failure = QVScanStoreError(database, context);
    sqlite3_close_v2(database);
    return nullptr;
}

void closeDatabase(sqlite3 *database, std::optional<QVError> &failure)
{
    if (sqlite3_close_v2(database) != SQLITE_OK && !failure)
        failure = QVScanStoreError(database, writeContext);
}

// Whether the indexes are built in files of their own beside the rows: the
// rows' writer and the four builds then keep five cores busy; with fewer
// than four cores, the builds would only take turns with the rows.
bool buildsIndexesBeside()
{
    return QThread::idealThreadCount() >= 4;
}

// The indexes SQLite builds itself in the file at `path` of `rows` rows,
// once the ones built beside could not be moved there.
std::optional<QVError> buildIndexesInPlace(const std::string &path, int64_t rows)
{
    std::optional<QVError> failure;
    sqlite3 *database = openDatabase(path, writeContext, failure);
    if (!database)
        return failure;
    QVError error;
    if (!QVScanStoreExec(database, pragmaScript, &error) || !QVScanStoreExec(database, "BEGIN IMMEDIATE;", &error)
        || !buildIndexesAndCommit(database, rows, &error))
        failure = error;
    closeDatabase(database, failure);
    return failure;
}

// Builds the database at `path`: the rows on one connection and, with
// `indexesBeside`, the indexes in files of their own at the same time;
// every connection is closed on return.
std::optional<QVError> writeDatabase(const QVScanNode &root, const std::string &path, bool indexesBeside)
{
    std::optional<QVError> failure;
    sqlite3 *database = openDatabase(path, QStringLiteral("Create scan database"), failure);
    if (!database)
        return failure;
    std::optional<QVIndexesBeside> beside;
    if (indexesBeside)
        beside.emplace(path);
    const size_t builds = beside ? beside->buildCount() : 0;
    // Jobs are taken in order: the two longest builds, the rows, the rest.
    const size_t rowsJob = std::min<size_t>(2, builds);
    TreeWriter writer(database);
    bool rowsWritten = false;
    QVParallelFor::run(builds + 1, builds + 1, [&](size_t job) {
        if (job != rowsJob) {
            beside->runBuild(job < rowsJob ? job : job - 1, root);
            return;
        }
        rowsWritten = writer.fill(root) && (!beside || writer.commit());
        if (beside && rowsWritten) {
            closeDatabase(std::exchange(database, nullptr), failure);
            if (!failure)
                beside->rowsWritten(writer.digest());
        }
    });
    if (!rowsWritten) {
        failure = writer.failure();
    } else if (!beside) {
        writer.buildIndexesAndCommit();
        failure = writer.failure();
    }
    if (database)
        closeDatabase(database, failure);
    if (failure || !beside)
        return failure;
    switch (beside->finish()) {
    case QVIndexesBeside::Outcome::Entered:
        return std::nullopt;
    case QVIndexesBeside::Outcome::WithoutIndexes:
        return buildIndexesInPlace(path, writer.rowCount());
    case QVIndexesBeside::Outcome::Damaged:
        break;
    }
    return QVError::fromErrno(errno ? errno : EIO, writeContext);
}

} // namespace

bool QVScanStore::writeRootNode(const QVScanNodePtr &root, const std::string &url, QVError *error)
{
    if (!root || url.empty() || url.front() != '/')
        return false;
    QVScanStoreConfigureSQLite();
    // A folder that cannot be made shows as the failure to create the file.
    QVCreateDirectories(QVDeletingLastPathComponent(url), 0777);
    return QVReplaceFileDurably(
        url,
        [&root](const std::string &temporary, QVError *writeError) {
            std::optional<QVError> failure = writeDatabase(*root, temporary, buildsIndexesBeside());
            // The builds beside the rows take room of their own while they
            // run: a disk too full for both may still hold the file.
            if (failure && failure->domain == QVSQLiteErrorDomain && failure->code == SQLITE_FULL
                && buildsIndexesBeside()) {
                ::unlink(temporary.c_str());
                failure = writeDatabase(*root, temporary, false);
            }
            if (failure)
                QVSetError(writeError, *failure);
            return !failure;
        },
        error);
}

namespace {

constexpr double pageBytes = 4096;
// What a page keeps of a payload before the rest goes to overflow pages:
// at most this much in a table, this much in an index, never less than the
// least.
constexpr double tableMaxLocal = pageBytes - 35;
constexpr double indexMaxLocal = (pageBytes - 12) * 64 / 255 - 23;
constexpr double minLocal = (pageBytes - 12) * 32 / 255 - 23;
constexpr double overflowPageData = pageBytes - 4;

// The bytes one B-tree entry of `payload` bytes takes: its share of a page
// (entries of a similar size share a page; one too big for two takes a
// page alone) and the overflow pages of what the page does not keep.
double entryBytes(double payload, double maxLocal)
{
    double local = payload;
    double overflowPages = 0;
    if (payload > maxLocal) {
        local = minLocal + std::fmod(payload - minLocal, overflowPageData);
        if (local > maxLocal)
            local = minLocal;
        overflowPages = std::ceil((payload - local) / overflowPageData);
    }
    // A page keeps its header; each entry a pointer and its size.
    const double perPage = std::max(1.0, std::floor((pageBytes - 8) / (local + 4)));
    return pageBytes / perPage + overflowPages * pageBytes;
}

// What one row costs on disk: its record in the items table and its key in
// each of the six indexes, with SQLite's rules for what a page keeps of an
// entry (long paths go to overflow pages, each used by one entry alone).
// Only the path's length counts, not its bytes.
double rowBytes(const QVScanNode &node, size_t pathLength, std::string_view extension, const char *kind)
{
    // The record's header, the parent, size and date of a row and the rowid
    // and sizes every entry carries.
    constexpr double rowFixed = 36;
    // The keys of the indexes on parent, size, extension, (size, checksum)
    // and the cleanup columns, without their text.
    constexpr double smallKeysFixed = 64;
    constexpr double pathKeyFixed = 6;
    const double texts = double(extension.size()) + (kind ? double(std::strlen(kind)) : 0);
    const double pathBytes = double(pathLength);
    return entryBytes(rowFixed + double(node.nameView().size()) + pathBytes + texts, tableMaxLocal)
        + entryBytes(pathKeyFixed + pathBytes, indexMaxLocal) + smallKeysFixed + texts;
}

double rowBytes(const QVScanRow &row)
{
    return rowBytes(row.node, row.path.size(), row.extension, row.cleanupKind);
}

// A node about to be opened up: the length of its path, whether the path
// ends in "/", its location as a folder and what its own row costs.
struct Opening {
    const QVScanNode *node;
    size_t pathLength;
    bool endsInSlash;
    QVCleanupLocation location;
    double bytes;
};

// `child`, listed in the children of `parent`, as a node to open up. A
// walked node's path is never built: its length is its parent's plus its
// name's, its location follows from its parent's (where that is exact).
Opening openingOfChild(const Opening &parent, const QVScanNode &child, std::string &extension)
{
    if (!child.hasDerivedURL() || child.parent() != parent.node
        || !parent.location.isExactFor(child.nameView())) {
        const std::string path = child.url();
        QVScanRowWalk::lowercasedExtension(child, path, extension);
        const char *kind = QVCleanupKindForItem(child, path, extension);
        return {&child, path.size(), !path.empty() && path.back() == '/', QVCleanupLocation::ofFolder(path),
                rowBytes(child, path.size(), extension, kind)};
    }
    const std::string_view name = child.nameView();
    const size_t length = parent.pathLength + (parent.pathLength == 0 || !parent.endsInSlash ? 1 : 0) + name.size();
    QVScanRowWalk::lowercasedExtension(child, name, extension);
    const char *kind = parent.location.kindOfItem(child, extension);
    return {&child, length, false, parent.location.inside(name), rowBytes(child, length, extension, kind)};
}

// The rows of the nodes nearest `root`, opened up breadth first until about
// `wanted` subtrees lie below them, and those subtrees, which hold every
// other row.
double openUpToSubtrees(const QVScanNode &root, size_t wanted, std::vector<const QVScanNode *> &subtrees)
{
    std::string extension;
    const std::string rootPath = root.url();
    QVScanRowWalk::lowercasedExtension(root, rootPath, extension);
    std::deque<Opening> opening;
    opening.push_back({&root, rootPath.size(), !rootPath.empty() && rootPath.back() == '/',
                       QVCleanupLocation::ofFolder(rootPath),
                       rowBytes(root, rootPath.size(), extension, QVCleanupKindForItem(root, rootPath, extension))});
    double bytes = 0;
    while (!opening.empty()) {
        const Opening node = std::move(opening.front());
        opening.pop_front();
        if (subtrees.size() + opening.size() >= wanted) {
            subtrees.push_back(node.node);
            continue;
        }
        bytes += node.bytes;
        for (const QVScanNode *child : node.node->loadedChildren()) {
            if (!child)
                continue;
            if (child->loadedChildren().empty())
                subtrees.push_back(child);
            else
                opening.push_back(openingOfChild(node, *child, extension));
        }
    }
    return bytes;
}

} // namespace

// Every row's cost (see rowBytes()); the schema, the metadata row and the
// first page of every table and index are a fixed allowance, and a small
// share on top covers pages not filled. The rows are shared out between
// threads as whole subtrees, in runs whose sums are added in a fixed order,
// so that a tree always gives the same figure.
uint64_t QVScanStore::estimatedFileSize(const QVScanNodePtr &root)
{
    if (!root)
        return 0;
    constexpr double unfilledShare = 1.05;
    constexpr double fixedBytes = 64 * 1024;
    constexpr size_t wantedSubtrees = 4096;
    constexpr size_t subtreesPerRun = 32;
    std::vector<const QVScanNode *> subtrees;
    double bytes = openUpToSubtrees(*root, wantedSubtrees, subtrees);
    std::vector<double> runBytes((subtrees.size() + subtreesPerRun - 1) / subtreesPerRun, 0.0);
    static const size_t threads = size_t(std::max(1, QThread::idealThreadCount()));
    QVParallelFor::run(runBytes.size(), threads, [&](size_t run) {
        QVScanRowWalk rows;
        double sum = 0;
        const size_t end = std::min(subtrees.size(), (run + 1) * subtreesPerRun);
        for (size_t i = run * subtreesPerRun; i < end; ++i) {
            rows.run(*subtrees[i], [&sum](const QVScanRow &row, int64_t) {
                sum += rowBytes(row);
                return std::optional<int64_t>(0);
            });
        }
        runBytes[run] = sum;
    });
    for (const double sum : runBytes)
        bytes += sum;
    for (const QVScanIssue &issue : root->scanIssues())
        bytes += entryBytes(16 + double(issue.path.size()) + 3 * double(issue.message.size()), tableMaxLocal);
    return uint64_t(bytes * unfilledShare + fixedBytes);
}
