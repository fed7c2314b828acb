#include "engine/store/QVSubtreeMembership.h"

#include <sqlite3.h>

#include <vector>

namespace {

constexpr const char *rowStateSQL = "SELECT parent_id,is_deleted FROM items WHERE id=?";

} // namespace

QVSubtreeMembership::QVSubtreeMembership(sqlite3 *database, int64_t nodeID)
{
    ok_ = rowState_.prepare(database, rowStateSQL);
    known_[nodeID] = Inside;
}

bool QVSubtreeMembership::contains(int64_t id, int64_t parentID)
{
    if (const auto known = known_.find(id); known != known_.end())
        return known->second == Inside;
    // The common case, a row of a folder already answered: nothing to
    // climb, and nothing to remember (a file is nobody's parent, and a
    // folder asked about later climbs one row to its answered parent).
    if (parentID != 0) {
        if (const auto parent = known_.find(parentID); parent != known_.end() && parent->second != Pending)
            return parent->second == Inside;
    }
    std::vector<int64_t> climbed{id};
    known_[id] = Pending;
    int64_t current = parentID;
    Answer answer = Outside;
    while (current != 0) {
        if (const auto known = known_.find(current); known != known_.end()) {
            answer = known->second == Inside ? Inside : Outside;
            break;
        }
        int64_t next = 0;
        bool marked = false;
        if (!readRow(current, next, marked))
            return false;
        climbed.push_back(current);
        known_[current] = Pending;
        if (marked)
            break;
        current = next;
    }
    for (int64_t row : climbed)
        known_[row] = answer;
    return answer == Inside;
}

// A parent that has no row leaves its children outside, as it does for the
// subtree queries.
bool QVSubtreeMembership::readRow(int64_t id, int64_t &parentID, bool &marked)
{
    rowState_.resetAndClearBindings();
    rowState_.bindInt64(1, id);
    const int rc = rowState_.step();
    if (rc == SQLITE_DONE) {
        parentID = 0;
        marked = true;
        return true;
    }
    if (rc != SQLITE_ROW) {
        ok_ = false;
        return false;
    }
    parentID = sqlite3_column_int64(rowState_.get(), 0);
    marked = sqlite3_column_int64(rowState_.get(), 1) != 0;
    return true;
}
