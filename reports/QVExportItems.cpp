#include "reports/QVExportItems.h"

#include <vector>

namespace {

bool enumerateInMemory(const QVScanNodePtr &node, const QVScanStore::NodeBlock &block, QVError *error)
{
    std::vector<QVScanNodePtr> stack{node};
    QVError slot;
    while (!stack.empty()) {
        const QVScanNodePtr next = std::move(stack.back());
        stack.pop_back();
        if (!block(next, &slot)) {
            QVSetError(error, slot);
            return false;
        }
        const QVScanNodeList children = next->children();
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return true;
}

} // namespace

bool QVEnumerateExportItems(const QVScanNodePtr &node, const QVScanStore::NodeBlock &block, QVError *error)
{
    if (!node || !block)
        return true;
    // A node that came from a scan database but has no row of its own (a
    // presented copy) is listed from the tree in memory.
    if (const std::shared_ptr<QVScanStore> store = node->scanStore(); store && node->databaseNodeID() > 0)
        return store->enumerateNodesUnderNode(node, block, error);
    return enumerateInMemory(node, block, error);
}
