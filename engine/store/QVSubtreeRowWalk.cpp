/*
 * Follows the subtree by keeping the chain of open folders: a row belongs only while its parent is
 * on the chain. The first row whose parent is not on the chain, or any row before the node's own,
 * ends the walk.
 */
#include "engine/store/QVSubtreeRowWalk.h"

QVSubtreeRowWalk::Row QVSubtreeRowWalk::next(int64_t id, std::optional<int64_t> parent, bool marked)
{
    if (chain_.empty()) {
        if (id != top_)
            return Row::Past; // the node has no row
        topParent_ = parent;
        topMarked_ = marked;
        chain_.push_back({id, false});
        return marked ? Row::Hidden : Row::Visible;
    }
    // Pops the folders this row has left; an emptied chain means its parent lies outside the
    // subtree.
    while (!chain_.empty() && (!parent || chain_.back().id != *parent))
        chain_.pop_back();
    if (chain_.empty())
        return Row::Past;
    const bool hidden = chain_.back().hidden || marked;
    if (!hidden && !topMarked_ && topParent_ && id == *topParent_)
        return Row::Loop;
    chain_.push_back({id, hidden});
    return hidden ? Row::Hidden : Row::Visible;
}
