#pragma once
// The hue positions remembered for folders that became the chart's root.
// An entry lasts as long as its node: the memory holds a reference only to
// recognise the node, and drops the entry once that reference is the last
// one, so a node made later at a freed node's address never inherits its
// colour. Main thread only.

#include "engine/QVScanNode.h"

#include <optional>
#include <unordered_map>

class QVSunburstColorMemory {
public:
    QVSunburstColorMemory() = default;
    ~QVSunburstColorMemory();
    QVSunburstColorMemory(const QVSunburstColorMemory &) = delete;
    QVSunburstColorMemory &operator=(const QVSunburstColorMemory &) = delete;

    void remember(const QVScanNodePtr &node, double position);
    std::optional<double> position(const QVScanNode *node);
    // Entries whose node nothing else holds any more are dropped; their
    // nodes (and whatever subtree they still own) are freed on the utility
    // pool, as a large subtree takes a while to free.
    void forgetUnusedNodes();
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        QVScanNodePtr node;
        double position;
    };
    std::unordered_map<const QVScanNode *, Entry> entries_;
};
