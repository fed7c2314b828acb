/*
 * Wraps the SQLite calls the scan store shares: a one-time library setting, a SQL function that
 * fails a statement as damaged data, errors built from a connection's state, opening only existing
 * regular files, running plain SQL, binding text and reading text columns. QVScanStoreOpenExisting
 * checks the path's kind before SQLite opens it, so that a symbolic link, FIFO or device is
 * refused in the store's own words. qv_damaged_loop, once installed on a connection, fails
 * whatever statement calls it with SQLITE_CORRUPT and the same message QVScanStoreLoopError uses.
 */
#include "engine/store/QVScanStoreSQLite.h"

#include "platform/QVPath.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

void QVScanStoreConfigureSQLite()
{
    // The flag makes the setting run at most once per process, even when several threads open
    // stores at the same time.
    static std::once_flag once;
    // Refused (and harmless) when SQLite was initialized before.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

namespace {

// Takes no arguments and never returns a value: each call fails the statement running it.
void failForDamagedLoop(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_error(context, QVScanStoreLoopMessage, -1);
    sqlite3_result_error_code(context, SQLITE_CORRUPT);
}

} // namespace

QVError QVScanStoreLoopError(const QString &context)
{
    return QVError{QVSQLiteErrorDomain, SQLITE_CORRUPT,
                   context + QStringLiteral(": ") + QString::fromUtf8(QVScanStoreLoopMessage)};
}

bool QVScanStoreInstallFunctions(sqlite3 *database)
{
    // Not deterministic: SQLite must call it where the statement reaches it,
    // never once ahead of time.
    return sqlite3_create_function_v2(database, "qv_damaged_loop", 0, SQLITE_UTF8, nullptr, failForDamagedLoop,
                                      nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

QVError QVScanStoreError(sqlite3 *database, const QString &context)
{
    // A null handle has no error state to read, so a CANTOPEN error with fixed text stands in for
    // it.
    if (!database)
        return QVError{QVSQLiteErrorDomain, SQLITE_CANTOPEN,
                       context + QStringLiteral(": Unable to open the database")};
    return QVError{QVSQLiteErrorDomain, sqlite3_errcode(database),
                   context + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(database))};
}

namespace {

enum class EntryKind { Regular, Other, Unknown };

// What `path` names, looked at without following a final symbolic link and
// without waiting on a FIFO. Unknown when it cannot be opened for another
// reason (missing, no permission): SQLite then reports that in its words.
EntryKind entryKind(const std::string &path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW makes a final symbolic link
    // fail with ELOOP; ENXIO, as a socket gives, also counts as Other.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENXIO ? EntryKind::Other : EntryKind::Unknown;
    struct stat info {};
    const bool read = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!read)
        return EntryKind::Unknown;
    return S_ISREG(info.st_mode) ? EntryKind::Regular : EntryKind::Other;
}

} // namespace

bool QVScanStoreIsRegularFile(const std::string &path)
{
    return entryKind(path) == EntryKind::Regular;
}

bool QVScanStoreOpenExisting(const std::string &path, int flags, sqlite3 **database, const QString &context,
                             QVError *error)
{
    *database = nullptr;
    if (entryKind(path) == EntryKind::Other) {
        QVSetError(error, QVError{QVSQLiteErrorDomain, SQLITE_CANTOPEN,
                                  context + QStringLiteral(": \u201c%1\u201d is not a regular file.")
                                                .arg(QVDisplayString(QVLastPathComponent(path)))});
        return false;
    }
    if (sqlite3_open_v2(path.c_str(), database, flags, nullptr) == SQLITE_OK)
        return true;
    // A failed open usually still yields a handle that holds the reason, so the error is read from
    // it before the handle is closed.
    QVSetError(error, QVScanStoreError(*database, context));
    sqlite3_close_v2(*database);
    *database = nullptr;
    return false;
}

bool QVScanStoreExec(sqlite3 *database, const char *sql, QVError *error)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(database, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        return true;
    // The message prefers exec's own text, then the connection's, then SQLite's generic text for
    // the code.
    QString text = QString::fromUtf8(message ? message : (database ? sqlite3_errmsg(database) : sqlite3_errstr(rc)));
    sqlite3_free(message);
    QVSetError(error, QVError{QVSQLiteErrorDomain, rc, text});
    return false;
}

void QVScanStoreBindText(sqlite3_stmt *statement, int index, std::optional<std::string_view> text,
                         QVBoundTextLifetime lifetime)
{
    if (!text) {
        sqlite3_bind_null(statement, index);
        return;
    }
    // An empty view may carry no pointer, which SQLite would bind as NULL.
    const char *bytes = text->data() ? text->data() : "";
    // SQLITE_STATIC binds the caller's bytes without copying, so they must stay alive until the
    // statement is reset; otherwise SQLite copies them.
    sqlite3_bind_text64(statement, index, bytes, sqlite3_uint64(text->size()),
                        lifetime == QVBoundTextLifetime::UntilReset ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string QVScanStoreColumnString(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    if (!text)
        return {};
    // Taking the byte count keeps embedded zero bytes; a NULL column reads as an empty string,
    // like ''.
    return std::string(text, size_t(sqlite3_column_bytes(statement, column)));
}
