#pragma once
// The browser's place in a scan tree with its back and forward stacks
// (last element on top, unbounded, duplicates allowed). Moving to the node
// already current changes nothing; a recorded move pushes the current node
// on the back stack and empties the forward stack; back and forward move
// one node between the stacks and never clear either.

#include "engine/QVScanNode.h"

class QVNavigationHistory {
public:
    explicit QVNavigationHistory(QVScanNodePtr current = {}) : current_(std::move(current)) {}

    const QVScanNodePtr &current() const { return current_; }
    // Stores without touching the stacks.
    void setCurrent(QVScanNodePtr node) { current_ = std::move(node); }
    const QVScanNodeList &backHistory() const { return back_; }
    const QVScanNodeList &forwardHistory() const { return forward_; }
    QVScanNodeList &backHistory() { return back_; }
    QVScanNodeList &forwardHistory() { return forward_; }

    // Each returns whether the current node changed.
    bool navigateTo(const QVScanNodePtr &node, bool recordHistory);
    bool goBack();
    bool goForward();
    // Empties both stacks (the tree they belong to was replaced).
    void clear();

private:
    QVScanNodePtr current_;
    QVScanNodeList back_;
    QVScanNodeList forward_;
};
