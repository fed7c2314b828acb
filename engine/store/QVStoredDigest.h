#pragma once
// A SHA-256 digest kept in a scan database with the state of the file it
// was taken of, and the one rule that says whether it still describes a
// file: the same inode, the same allocated and byte size, the same
// modification time and the same status-change time. The last is what
// makes the rule sound: a file rewritten in place with its modification
// time put back (`touch -r`) keeps its sizes, inode and modification time,
// but the kernel stamps a new status-change time, which no one can set
// back.
//
// A digest stored by a version that kept only the allocated size and the
// modification time beside it describes no file: it is taken again, once.

#include "engine/QVFileHasher.h"
#include "engine/QVFileState.h"

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;
struct QVError;

// Two stored dates closer than this (seconds) are the same date.
inline constexpr double QVStoredDateTolerance = 0.001;

inline bool QVStoredDatesMatch(double a, double b)
{
    return a - b < QVStoredDateTolerance && b - a < QVStoredDateTolerance;
}

// Whether the file in `state` is still the one a scan saw: a regular,
// non-empty file with the allocated size the scan recorded and, when the
// scan recorded a modification date (`scannedDate` not 0), that date. Only
// such a file takes part in a search for duplicates: a file that changed
// since is not what the scan lists.
inline bool QVFileIsAsScanned(const QVFileState &state, uint64_t scannedSize, double scannedDate)
{
    return state.regular && state.byteSize > 0 && state.allocatedSize == scannedSize
        && (scannedDate == 0 || QVStoredDatesMatch(scannedDate, state.modificationDate()));
}

struct QVStoredDigest {
    QVFileHasher::Digest digest{};
    int64_t allocatedSize = 0;
    // Seconds since 1970; 0 when none was stored.
    double modificationDate = 0;
    // The byte size, status-change time (seconds since 1970, the exact
    // value of QVFileState::changeDate()) and inode of the file digested;
    // `hasIdentity` false when none was stored.
    bool hasIdentity = false;
    int64_t byteSize = 0;
    double changeDate = 0;
    int64_t inode = 0;

    // What is stored beside a digest taken of the file in `state`.
    static QVStoredDigest of(const QVFileHasher::Digest &digest, const QVFileState &state)
    {
        return {digest,
                int64_t(state.allocatedSize),
                state.modificationDate(),
                true,
                int64_t(state.byteSize),
                state.changeDate(),
                int64_t(state.inode)};
    }

    // Whether the digest was taken of the file as it is in `state`.
    bool describes(const QVFileState &state) const
    {
        return hasIdentity && allocatedSize == int64_t(state.allocatedSize) && modificationDate != 0
            && QVStoredDatesMatch(modificationDate, state.modificationDate())
            && byteSize == int64_t(state.byteSize) && changeDate == state.changeDate()
            && inode == int64_t(state.inode);
    }
};

// The columns of `items` that keep a digested file's identity beside
// `checksum`, `checksum_size` and `checksum_modification_date`: its byte
// size, status-change time and inode. Scan files are written without them
// (a reader that knows nothing of them reads the file as before); the first
// duplicate run that stores digests in a file adds them, with the index of
// the stored digests, `items_checksum_idx`.
inline constexpr const char *QVDigestIdentityColumns = "checksum_byte_size,checksum_change_date,checksum_inode";

// Whether the file on `database` has the identity columns.
bool QVDigestIdentityColumnsExist(sqlite3 *database);

// Adds the identity columns and the digest index where missing. Run inside
// the caller's write transaction; false with `error` filled on failure.
bool QVAddDigestIdentityColumns(sqlite3 *database, QVError *error);

// `sql` with its "%s" replaced by the identity columns, or by three NULLs
// where the file lacks them (`columnsExist` false), so that one query reads
// files of either kind.
std::string QVSelectingDigestIdentity(const char *sql, bool columnsExist);

// Reads the identity columns selected at `firstColumn` and the two after it
// of `row` into `stored`; `hasIdentity` is false unless all three hold a
// value.
void QVReadDigestIdentity(sqlite3_stmt *row, int firstColumn, QVStoredDigest &stored);
