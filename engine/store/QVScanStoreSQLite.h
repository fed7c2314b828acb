#pragma once
// The small SQLite helpers every scan database operation uses: building an
// error from a connection, running SQL text, binding and reading text.
// Text is bound and read with its byte length, so names and paths that are
// not UTF-8 go in and come out byte for byte.

#include "platform/QVError.h"

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// The failure of a statement that met a loop of parent links in a damaged
// file, and of a read that would list an item inside itself.
inline constexpr const char *QVScanStoreLoopMessage = "The scan database is damaged: an item lies inside itself.";

// The failure a read reports for a damaged file: domain SQLite, code
// SQLITE_CORRUPT, "<context>: " and QVScanStoreLoopMessage.
QVError QVScanStoreLoopError(const QString &context);

// Gives a connection the SQL functions the store's statements use:
// qv_damaged_loop() fails the statement that calls it with SQLITE_CORRUPT
// and QVScanStoreLoopMessage. False when SQLite refused.
bool QVScanStoreInstallFunctions(sqlite3 *database);

// Process-wide SQLite settings, applied once before the first connection of
// the process opens: SQLite keeps no memory statistics (they take a global
// lock on every allocation, a tenth of the time of saving a large scan).
void QVScanStoreConfigureSQLite();

// The error of the connection's current state: domain "com.tamberlow.Quorvane.SQLite",
// the connection's error code, the description "<context>: <SQLite's message>".
// Without a connection: code 14 and "Unable to open the database".
// Build it right where the failure happened, before anything else (a
// rollback, a finalize) runs on the connection and replaces its state.
QVError QVScanStoreError(sqlite3 *database, const QString &context);

// Whether `path` names a regular file itself (not a symbolic link to one),
// looked at on a descriptor opened without waiting: opening a FIFO for
// reading otherwise waits for a writer, for good when none comes.
bool QVScanStoreIsRegularFile(const std::string &path);

// Opens a connection to the existing scan database at `path` with SQLite's
// open `flags`, refusing anything but a regular file (a FIFO, a device, a
// symbolic link) before SQLite opens the path: SQLite's own open would
// wait on a FIFO. On failure `*database` is null and `error` (when given)
// says why: "<context>: “NAME” is not a regular file." for a refused
// entry, else SQLite's error.
bool QVScanStoreOpenExisting(const std::string &path, int flags, sqlite3 **database, const QString &context,
                             QVError *error);

// Runs SQL text of one or more statements to the end. On failure fills
// `error` (when given; an earlier error there is replaced) with the
// execution's result code and SQLite's text alone, and returns false.
bool QVScanStoreExec(sqlite3 *database, const char *sql, QVError *error);

// How long bound bytes stay as they are.
enum class QVBoundTextLifetime {
    Transient, // SQLite copies the bytes
    // The bytes stay unchanged until the row is stepped and the statement
    // reset, so SQLite need not copy them (rows written in bulk).
    UntilReset,
};

// Binds the bytes as TEXT, or NULL for no text.
void QVScanStoreBindText(sqlite3_stmt *statement, int index, std::optional<std::string_view> text,
                         QVBoundTextLifetime lifetime = QVBoundTextLifetime::Transient);

// The column's text bytes, or the empty string for NULL.
std::string QVScanStoreColumnString(sqlite3_stmt *statement, int column);
