#pragma once
// Follows a node's subtree through the rows of a scan database read in row
// order, from the node's own row on. The writer numbers rows in pre-order,
// so the subtree is the run of rows that starts with the node and ends
// before the first row whose parent lies outside it; read this way, a
// million rows come without the recursive subtree and its sort. It keeps
// the chain of folders above the current row and says of each row whether
// the subtree queries would see it:
//  - a row below a marked one is hidden, as those queries never enter a
//    marked row (the node's own mark hides only the node);
//  - the node's own parent met below the node is a loop of parents (a
//    damaged file), which those queries report.

#include <cstdint>
#include <optional>
#include <vector>

class QVSubtreeRowWalk {
public:
    enum class Row {
        Visible, // in the subtree, and seen by the subtree queries
        Hidden,  // in the subtree, but below a marked row or marked itself
        Past,    // the first row after the subtree: the walk is over
        Loop,    // the node lies inside itself
    };

    explicit QVSubtreeRowWalk(int64_t top) : top_(top) {}

    // The verdict on the next row in row order: its id, its parent's (none
    // for a top row) and whether it is marked deleted.
    Row next(int64_t id, std::optional<int64_t> parent, bool marked);

private:
    struct Ancestor {
        int64_t id;
        bool hidden;
    };
    int64_t top_;
    std::optional<int64_t> topParent_;
    bool topMarked_ = false;
    std::vector<Ancestor> chain_;
};
