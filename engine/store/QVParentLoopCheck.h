#pragma once
// Whether the parent links of a scan database's items form a loop
// anywhere: a folder made its own parent, two folders each other's, or a
// longer ring. Rows of such a loop can be reached from no other row, so
// reading down from the root would lose them silently while the root's
// size still counts them.
//
// The writer stores every row after its parent (ids grow in pre-order), so
// a file in which no row's parent id is at least its own id holds no loop;
// that one look at the parent index settles almost every file. Only when
// such a row exists are all the links read and followed, once each.

#include <cstdint>
#include <optional>

struct sqlite3;

class QVParentLoopCheck {
public:
    // True when the links form a loop, false when they do not; none when
    // the rows could not be read (the connection then holds SQLite's
    // error). Run it under the store's lock.
    static std::optional<bool> findsLoop(sqlite3 *database);

    // The check in pieces, for running it on several connections at once:
    // findsLoop() is linksFormLoop() where, in one of a set of ranges
    // [low, high] that together hold every integer, a row whose parent id
    // lies in it has a parent id not below its own. None when the rows
    // could not be read.
    static std::optional<bool> anyRowAfterItsParentAmong(sqlite3 *database, int64_t low, int64_t high);
    static std::optional<bool> linksFormLoop(sqlite3 *database);
    // The largest row id (0 for no rows).
    static std::optional<int64_t> largestRowID(sqlite3 *database);

private:
    static std::optional<bool> anyRowAfterItsParent(sqlite3 *database);
};
