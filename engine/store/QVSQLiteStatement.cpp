/*
 * Wraps one SQLite statement handle: prepare() fills it, the step, bind and reset calls act on it,
 * and finalize() releases it. A move hands the handle over and leaves the source null, so only one
 * object finalizes it.
 */
#include "engine/store/QVSQLiteStatement.h"

#include <sqlite3.h>

#include <utility>

QVSQLiteStatement::QVSQLiteStatement(QVSQLiteStatement &&other) noexcept
    : statement_(std::exchange(other.statement_, nullptr))
{
}

QVSQLiteStatement &QVSQLiteStatement::operator=(QVSQLiteStatement &&other) noexcept
{
    if (this != &other) {
        // The statement this object held is released before it takes the other's; the self-move
        // check keeps it from finalizing the handle it would then keep.
        finalize();
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

bool QVSQLiteStatement::prepare(sqlite3 *database, std::string_view sql, bool persistent)
{
    finalize();
    if (!database)
        return false;
    const unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    // The length is passed, so the text needs no terminator; no tail is asked for.
    const int rc = sqlite3_prepare_v3(database, sql.data(), int(sql.size()), flags, &statement_, nullptr);
    if (rc != SQLITE_OK) {
        finalize();
        return false;
    }
    // SQLite answers SQLITE_OK with a null statement when the text holds no SQL, such as an empty
    // string; that counts as a failure here.
    return statement_ != nullptr;
}

int QVSQLiteStatement::step()
{
    return sqlite3_step(statement_);
}

void QVSQLiteStatement::resetAndClearBindings()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

void QVSQLiteStatement::bindInt64(int index, int64_t value)
{
    sqlite3_bind_int64(statement_, index, sqlite3_int64(value));
}

void QVSQLiteStatement::bindDouble(int index, double value)
{
    sqlite3_bind_double(statement_, index, value);
}

void QVSQLiteStatement::bindNull(int index)
{
    sqlite3_bind_null(statement_, index);
}

void QVSQLiteStatement::finalize()
{
    if (statement_) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}
