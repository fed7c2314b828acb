#pragma once
// Whether rows of a scan database lie in the subtree of a node, as the
// subtree queries define it: the node's own row, and every unmarked row
// whose parent lies in it.
//
// Used where a query reads rows in another order than down from the node
// (by size, or a whole table at the root). Answers are remembered for every
// row climbed through, so rows of the same folders cost one lookup each; a
// loop of parents (a damaged file) counts as outside. Use it under the
// store's lock, on the store's connection.

#include "engine/store/QVSQLiteStatement.h"

#include <cstdint>
#include <unordered_map>

struct sqlite3;

class QVSubtreeMembership {
public:
    QVSubtreeMembership(sqlite3 *database, int64_t nodeID);

    // False once a row could not be read; the answers are then not to be
    // trusted.
    bool ok() const { return ok_; }

    // For a row that is not marked, with its parent's row id (0 for none).
    bool contains(int64_t id, int64_t parentID);

private:
    enum Answer : int8_t { Outside, Inside, Pending };

    bool readRow(int64_t id, int64_t &parentID, bool &marked);

    QVSQLiteStatement rowState_;
    std::unordered_map<int64_t, Answer> known_;
    bool ok_ = false;
};
