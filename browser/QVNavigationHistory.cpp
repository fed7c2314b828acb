/*
 * Moves between the current node and the two stacks; a null or already-current target leaves
 * everything as it was.
 */
#include "browser/QVNavigationHistory.h"

bool QVNavigationHistory::navigateTo(const QVScanNodePtr &node, bool recordHistory)
{
    if (!node || node == current_)
        return false;
    if (recordHistory) {
        // With no current node yet, nothing is pushed, so neither stack ever receives a null node.
        if (current_)
            back_.push_back(current_);
        forward_.clear();
    }
    current_ = node;
    return true;
}

bool QVNavigationHistory::goBack()
{
    if (back_.empty())
        return false;
    QVScanNodePtr previous = std::move(back_.back());
    back_.pop_back();
    if (current_)
        forward_.push_back(std::move(current_));
    current_ = std::move(previous);
    return true;
}

bool QVNavigationHistory::goForward()
{
    if (forward_.empty())
        return false;
    QVScanNodePtr next = std::move(forward_.back());
    forward_.pop_back();
    if (current_)
        back_.push_back(std::move(current_));
    current_ = std::move(next);
    return true;
}

// The current node stays; only the way back and forward is lost.
void QVNavigationHistory::clear()
{
    back_.clear();
    forward_.clear();
}
