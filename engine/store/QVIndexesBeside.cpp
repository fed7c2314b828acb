#include "engine/store/QVIndexesBeside.h"

#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStoreSQLite.h"

#include <sqlite3.h>

#include <cerrno>

namespace {

// The schema is changed in a transaction SQLite can roll back, without a
// journal file beside the database.
constexpr const char *enterPragmas =
    "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA writable_schema=ON; BEGIN IMMEDIATE;";
constexpr const char *enterIndexSQL =
    "INSERT INTO sqlite_schema(type,name,tbl_name,rootpage,sql) VALUES('index',?,'items',?,?)";

// Enters `name` with its statement `sql` and its tree at `rootPage`.
bool enterIndex(QVSQLiteStatement &insert, const std::string &name, uint32_t rootPage, const std::string &sql)
{
    insert.resetAndClearBindings();
    QVScanStoreBindText(insert.get(), 1, name);
    insert.bindInt64(2, rootPage);
    QVScanStoreBindText(insert.get(), 3, sql);
    return insert.step() == SQLITE_DONE;
}

// Moves the schema's version on, as SQLite does when it changes the schema:
// a connection that read the schema before reads it again.
bool bumpSchemaVersion(sqlite3 *database)
{
    QVSQLiteStatement version;
    if (!version.prepare(database, "PRAGMA schema_version") || version.step() != SQLITE_ROW)
        return false;
    const std::string bump = "PRAGMA schema_version=" + std::to_string(sqlite3_column_int64(version.get(), 0) + 1);
    version.finalize();
    return QVScanStoreExec(database, bump.c_str(), nullptr);
}

} // namespace

QVIndexesBeside::QVIndexesBeside(std::string databasePath)
    : databasePath_(std::move(databasePath)), builds_(QVIndexFileBuild::forDatabase(databasePath_)),
      movedRoots_(builds_.size()), built_(builds_.size(), 0)
{
}

void QVIndexesBeside::runBuild(size_t build, const QVScanNode &root)
{
    const bool succeeded = builds_[build].run(root);
    // A failed build's room may be what the rows need.
    if (!succeeded)
        builds_[build].removeFile();
    std::unique_lock lock(mutex_);
    built_[build] = succeeded;
    ready_.push_back(build);
    moveReady(lock);
}

void QVIndexesBeside::rowsWritten(const QVScanRowDigest &rows)
{
    // Opened before any other job can move: only the moving job uses it.
    const bool opened = append_.open(databasePath_);
    std::unique_lock lock(mutex_);
    rows_ = rows;
    rowsReady_ = true;
    failed_ = failed_ || !opened;
    moveReady(lock);
}

void QVIndexesBeside::moveReady(std::unique_lock<std::mutex> &lock)
{
    if (moving_ || !rowsReady_)
        return;
    moving_ = true;
    while (!ready_.empty() && !failed_) {
        const size_t build = ready_.front();
        ready_.pop_front();
        const bool usable = built_[build] && builds_[build].digest() == rows_;
        lock.unlock();
        const bool moved = usable && move(build);
        builds_[build].removeFile();
        lock.lock();
        failed_ = failed_ || !moved;
    }
    moving_ = false;
}

bool QVIndexesBeside::move(size_t build)
{
    for (const QVIndexFileBuild::BuiltIndex &index : builds_[build].indexes()) {
        const uint32_t root = append_.append(builds_[build].path(), index.rootPage);
        if (root == 0)
            return false;
        movedRoots_[build].push_back(root);
    }
    return true;
}

QVIndexesBeside::Outcome QVIndexesBeside::finish()
{
    bool complete = !failed_ && rowsReady_;
    for (size_t build = 0; complete && build < builds_.size(); ++build)
        complete = movedRoots_[build].size() == builds_[build].indexes().size();
    // The appended pages' file stays open until SQLite has closed it: closing
    // any descriptor of a file drops the process's locks on it.
    if (complete && append_.finish() && enterIndexes()) {
        append_.close();
        return Outcome::Entered;
    }
    // The room the builds took is the indexes' room when SQLite builds them.
    for (QVIndexFileBuild &build : builds_)
        build.removeFile();
    if (!append_.restore())
        return Outcome::Damaged;
    append_.close();
    return Outcome::WithoutIndexes;
}

// The indexes in the order of QVScanIndexStatements, each once.
bool QVIndexesBeside::enterIndexes()
{
    sqlite3 *database = nullptr;
    if (sqlite3_open_v2(databasePath_.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        sqlite3_close_v2(database);
        return false;
    }
    bool entered = QVScanStoreExec(database, enterPragmas, nullptr);
    {
        QVSQLiteStatement insert;
        entered = entered && insert.prepare(database, enterIndexSQL);
        for (const char *statement : QVScanIndexStatements) {
            int found = 0;
            for (size_t build = 0; entered && build < builds_.size(); ++build) {
                const std::vector<QVIndexFileBuild::BuiltIndex> &indexes = builds_[build].indexes();
                for (size_t i = 0; entered && i < indexes.size(); ++i) {
                    if (indexes[i].sql == statement) {
                        ++found;
                        entered = enterIndex(insert, indexes[i].name, movedRoots_[build][i], indexes[i].sql);
                    }
                }
            }
            entered = entered && found == 1;
        }
    }
    entered = entered && bumpSchemaVersion(database) && QVScanStoreExec(database, "COMMIT;", nullptr);
    if (!entered)
        QVScanStoreExec(database, "ROLLBACK;", nullptr);
    else
        entered = QVScanStoreExec(database, "PRAGMA writable_schema=OFF; PRAGMA optimize;", nullptr);
    entered = sqlite3_close_v2(database) == SQLITE_OK && entered;
    return entered;
}
