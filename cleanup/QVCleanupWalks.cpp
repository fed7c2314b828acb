#include "cleanup/QVCleanupWalks.h"

#include "cleanup/QVCleanupReason.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVPath.h"

#include <vector>

namespace {

// How many nodes a walk visits between two looks at its cancellation flag.
constexpr size_t cancellationStride = 4096;

bool shouldStop(const QVCancellationFlag *cancelled, size_t visited)
{
    return cancelled && visited % cancellationStride == 0 && cancelled->isCancelled();
}

// Pushes the children of `folder` so that they come off the stack in their
// stored order.
void pushChildren(const QVScanNode &folder, std::vector<QVScanNodePtr> &stack)
{
    const QVScanNodeList &children = folder.loadedChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        stack.push_back(*it);
}

} // namespace

void QVCollectFilesUnderNode(const QVScanNodePtr &node, const QVExcludedPaths &excluded, QVScanNodeList &files,
                             const QVCancellationFlag *cancelled)
{
    std::vector<QVScanNodePtr> stack;
    if (node)
        stack.push_back(node);
    size_t visited = 0;
    while (!stack.empty()) {
        if (shouldStop(cancelled, ++visited))
            return;
        const QVScanNodePtr current = std::move(stack.back());
        stack.pop_back();
        if (current->isVirtualNode())
            continue;
        if (current->isDirectory()) {
            pushChildren(*current, stack);
            continue;
        }
        if (!current->isAggregate() && current->size() != 0 && !excluded.contains(current->url()))
            files.push_back(current);
    }
}

void QVCollectCleanupCandidates(const QVScanNodePtr &node, const QVExcludedPaths &excluded, QVScanNodeList &nodes,
                                std::unordered_map<std::string, QString> &reasons,
                                const QVCancellationFlag *cancelled)
{
    std::vector<QVScanNodePtr> stack;
    if (node)
        stack.push_back(node);
    size_t visited = 0;
    while (!stack.empty()) {
        if (shouldStop(cancelled, ++visited))
            return;
        const QVScanNodePtr current = std::move(stack.back());
        stack.pop_back();
        if (current->isVirtualNode())
            continue;
        const std::string url = current->url();
        if (excluded.contains(url))
            continue;
        const QString reason = QVCleanupReasonForNode(current.get());
        if (!reason.isEmpty()) {
            nodes.push_back(current);
            if (std::string path = QVStandardizePath(url); !path.empty())
                reasons[std::move(path)] = reason;
            if (current->isDirectory())
                continue;
        }
        if (current->isDirectory())
            pushChildren(*current, stack);
    }
}
