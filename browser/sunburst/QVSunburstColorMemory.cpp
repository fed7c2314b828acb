#include "browser/sunburst/QVSunburstColorMemory.h"

#include "engine/QVReleasedElsewhere.h"

#include <vector>

static void releaseElsewhere(std::vector<QVScanNodePtr> nodes)
{
    if (!nodes.empty())
        QVReleaseElsewhere(std::move(nodes));
}

QVSunburstColorMemory::~QVSunburstColorMemory()
{
    std::vector<QVScanNodePtr> nodes;
    for (auto &[key, entry] : entries_)
        nodes.push_back(std::move(entry.node));
    releaseElsewhere(std::move(nodes));
}

void QVSunburstColorMemory::remember(const QVScanNodePtr &node, double position)
{
    if (!node)
        return;
    forgetUnusedNodes();
    entries_[node.get()] = Entry{node, position};
}

std::optional<double> QVSunburstColorMemory::position(const QVScanNode *node)
{
    forgetUnusedNodes();
    const auto found = entries_.find(node);
    if (found == entries_.end())
        return std::nullopt;
    return found->second.position;
}

void QVSunburstColorMemory::forgetUnusedNodes()
{
    std::vector<QVScanNodePtr> unused;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.node->isUniquelyReferenced()) {
            unused.push_back(std::move(it->second.node));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    releaseElsewhere(std::move(unused));
}
