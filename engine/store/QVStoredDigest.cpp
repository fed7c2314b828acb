/*
 * Checks for, adds and reads the three identity columns kept beside a stored digest in a scan
 * database's `items` table. A prepare-only probe tells whether the columns exist. Adding alters
 * the table only when they are missing, then creates the digest index. Queries get the columns, or
 * three NULLs, in place of their "%s", and the reader sets `hasIdentity` only when all three hold
 * values.
 */
#include "engine/store/QVStoredDigest.h"

#include "engine/store/QVSQLiteStatement.h"
#include "engine/store/QVScanStoreSQLite.h"

#include <sqlite3.h>

#include <string>

bool QVDigestIdentityColumnsExist(sqlite3 *database)
{
    QVSQLiteStatement probe;
    // Preparing fails when any named column is missing, so preparing alone answers and no row is
    // stepped.
    return probe.prepare(database, (std::string("SELECT ") + QVDigestIdentityColumns + " FROM items LIMIT 0").c_str());
}

bool QVAddDigestIdentityColumns(sqlite3 *database, QVError *error)
{
    // The index is created whether or not the columns were just added; IF NOT EXISTS makes a
    // repeated call harmless.
    if (!QVDigestIdentityColumnsExist(database)
        && !QVScanStoreExec(database,
                            "ALTER TABLE items ADD COLUMN checksum_byte_size INTEGER;"
                            "ALTER TABLE items ADD COLUMN checksum_change_date REAL;"
                            "ALTER TABLE items ADD COLUMN checksum_inode INTEGER;",
                            error))
        return false;
    // Groups are read by digest alone: files of one content may differ in
    // their allocated size.
    return QVScanStoreExec(database,
                           "CREATE INDEX IF NOT EXISTS items_checksum_idx ON items(checksum) WHERE checksum IS NOT NULL;",
                           error);
}

std::string QVSelectingDigestIdentity(const char *sql, bool columnsExist)
{
    std::string text(sql);
    text.replace(text.find("%s"), 2, columnsExist ? QVDigestIdentityColumns : "NULL,NULL,NULL");
    return text;
}

void QVReadDigestIdentity(sqlite3_stmt *row, int firstColumn, QVStoredDigest &stored)
{
    stored.hasIdentity = sqlite3_column_type(row, firstColumn) != SQLITE_NULL
        && sqlite3_column_type(row, firstColumn + 1) != SQLITE_NULL
        && sqlite3_column_type(row, firstColumn + 2) != SQLITE_NULL;
    // For a NULL column these reads give 0, so fields are 0 when `hasIdentity` is false.
    stored.byteSize = sqlite3_column_int64(row, firstColumn);
    stored.changeDate = sqlite3_column_double(row, firstColumn + 1);
    stored.inode = sqlite3_column_int64(row, firstColumn + 2);
}
