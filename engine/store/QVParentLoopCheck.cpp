#include "engine/store/QVParentLoopCheck.h"

#include "engine/store/QVSQLiteStatement.h"

#include <sqlite3.h>

#include <unordered_map>
#include <vector>

namespace {

// Both read the parent index alone, never the rows themselves.
constexpr const char *laterParentSQL = "SELECT 1 FROM items WHERE parent_id>=id LIMIT 1";
constexpr const char *laterParentAmongSQL =
    "SELECT 1 FROM items WHERE parent_id>=?1 AND parent_id<=?2 AND parent_id>=id LIMIT 1";
constexpr const char *largestRowIDSQL = "SELECT max(id) FROM items";

// The first step of `statement`, prepared and bound: true for a row, false
// for none, none for a failure.
std::optional<bool> givesARow(QVSQLiteStatement &statement)
{
    const int rc = statement.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return std::nullopt;
    return rc == SQLITE_ROW;
}
constexpr const char *linksSQL = "SELECT id,parent_id FROM items";

} // namespace

std::optional<bool> QVParentLoopCheck::findsLoop(sqlite3 *database)
{
    const std::optional<bool> suspect = anyRowAfterItsParent(database);
    if (!suspect || !*suspect)
        return suspect;
    return linksFormLoop(database);
}

// A loop needs at least one row whose parent id is not below its own.
std::optional<bool> QVParentLoopCheck::anyRowAfterItsParent(sqlite3 *database)
{
    QVSQLiteStatement statement;
    if (!statement.prepare(database, laterParentSQL))
        return std::nullopt;
    return givesARow(statement);
}

std::optional<bool> QVParentLoopCheck::anyRowAfterItsParentAmong(sqlite3 *database, int64_t low, int64_t high)
{
    QVSQLiteStatement statement;
    if (!statement.prepare(database, laterParentAmongSQL))
        return std::nullopt;
    statement.bindInt64(1, low);
    statement.bindInt64(2, high);
    return givesARow(statement);
}

std::optional<int64_t> QVParentLoopCheck::largestRowID(sqlite3 *database)
{
    QVSQLiteStatement statement;
    if (!statement.prepare(database, largestRowIDSQL) || statement.step() != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0);
}

// Follows the links up from every row, each row once: a climb that meets a
// row of its own path has gone round a loop; one that meets a row already
// settled, or a missing parent, has not.
std::optional<bool> QVParentLoopCheck::linksFormLoop(sqlite3 *database)
{
    std::unordered_map<int64_t, int64_t> parents; // 0 for none
    {
        QVSQLiteStatement statement;
        if (!statement.prepare(database, linksSQL))
            return std::nullopt;
        int rc;
        while ((rc = statement.step()) == SQLITE_ROW) {
            const bool hasParent = sqlite3_column_type(statement.get(), 1) != SQLITE_NULL;
            parents[sqlite3_column_int64(statement.get(), 0)] =
                hasParent ? sqlite3_column_int64(statement.get(), 1) : 0;
        }
        if (rc != SQLITE_DONE)
            return std::nullopt;
    }
    enum State : int8_t { OnPath, Settled };
    std::unordered_map<int64_t, State> states;
    states.reserve(parents.size());
    std::vector<int64_t> path;
    for (const auto &[start, unused] : parents) {
        int64_t current = start;
        path.clear();
        while (true) {
            const auto state = states.find(current);
            if (state != states.end()) {
                if (state->second == OnPath)
                    return true;
                break;
            }
            const auto parent = parents.find(current);
            if (parent == parents.end())
                break; // no such row: the climb ends outside the file
            states.emplace(current, OnPath);
            path.push_back(current);
            if (parent->second == 0)
                break;
            current = parent->second;
        }
        for (int64_t settled : path)
            states[settled] = Settled;
    }
    return false;
}
