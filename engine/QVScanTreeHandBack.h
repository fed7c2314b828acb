#pragma once
// Taking a scan tree apart cuts every node that is still held elsewhere
// loose from it: the node keeps its path, and its link to the parent goes.
// On a worker thread that would race with the main thread walking those
// same links (a queued file's path, a folder's breadcrumbs). While one of
// these is alive on a thread, a tree whose last reference goes there is
// kept until the scope ends: what was let go of in it (a chart layout, a
// list of nodes) may hold more of the tree's nodes, and lets go of them
// too. Then a tree nothing else holds any node of is taken apart there.
// Any other goes to the main thread, which cuts the held nodes loose and
// sends the rest back to the pool.

#include "engine/QVScanNode.h"

class QVScanTreeHandBack {
public:
    QVScanTreeHandBack();
    ~QVScanTreeHandBack();
    QVScanTreeHandBack(const QVScanTreeHandBack &) = delete;
    QVScanTreeHandBack &operator=(const QVScanTreeHandBack &) = delete;

    // The innermost scope alive on this thread, or null.
    static QVScanTreeHandBack *current();
    // Takes a reference to `top`, whose last one has just gone, so that
    // the scope decides where it is taken apart.
    void keep(QVScanNode *top);

private:
    QVScanNodeList kept_;
    QVScanTreeHandBack *outer_;
};
