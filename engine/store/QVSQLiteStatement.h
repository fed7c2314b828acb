#pragma once
// An owned SQLite prepared statement: finalized when it goes out of scope,
// so every early return of a database operation releases its statement.

#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class QVSQLiteStatement {
public:
    QVSQLiteStatement() = default;
    ~QVSQLiteStatement() { finalize(); }
    QVSQLiteStatement(const QVSQLiteStatement &) = delete;
    QVSQLiteStatement &operator=(const QVSQLiteStatement &) = delete;
    QVSQLiteStatement(QVSQLiteStatement &&other) noexcept;
    QVSQLiteStatement &operator=(QVSQLiteStatement &&other) noexcept;

    // Prepares one statement (the whole text). Returns false on failure;
    // the connection then holds SQLite's error. A statement kept for reuse
    // over the connection's life is prepared as `persistent`.
    bool prepare(sqlite3 *database, std::string_view sql, bool persistent = false);
    sqlite3_stmt *get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

    // sqlite3_step's result.
    int step();
    // Ready for the next row: reset and every binding cleared.
    void resetAndClearBindings();
    void bindInt64(int index, int64_t value);
    void bindDouble(int index, double value);
    void bindNull(int index);
    void finalize();

private:
    sqlite3_stmt *statement_ = nullptr;
};
