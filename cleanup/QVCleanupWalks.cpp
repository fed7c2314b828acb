#include "cleanup/QVCleanupWalks.h"

#include "cleanup/QVCleanupReason.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVPath.h"

#include <vector>

namespace {

// How many nodes a walk visits between two looks at its cancellation flag.
constexpr size_t cancellationStride = 4096;

// Visits `node` and, depth-first in their stored order, the nodes below it,
// leaving out synthetic ones; `visit(node)` answers whether to enter a
// folder. Stops once `cancelled` is raised.
template <class Visit>
void walkDepthFirst(const QVScanNodePtr &node, const QVCancellationFlag *cancelled, Visit visit)
{
    std::vector<QVScanNodePtr> stack;
    if (node)
        stack.push_back(node);
    for (size_t visited = 1; !stack.empty(); ++visited) {
        if (cancelled && visited % cancellationStride == 0 && cancelled->isCancelled())
            return;
        const QVScanNodePtr current = std::move(stack.back());
        stack.pop_back();
        if (current->isVirtualNode() || !visit(current) || !current->isDirectory())
            continue;
        const QVScanNodeSpan children = current->loadedChildren();
        for (auto it = children.end(); it != children.begin();)
            stack.emplace_back(*--it);
    }
}

} // namespace

void QVCollectFilesUnderNode(const QVScanNodePtr &node, const QVExcludedPaths &excluded, QVScanNodeList &files,
                             const QVCancellationFlag *cancelled)
{
    walkDepthFirst(node, cancelled, [&](const QVScanNodePtr &current) {
        if (!current->isDirectory() && !current->isAggregate() && current->size() != 0
            && !excluded.contains(current->url()))
            files.push_back(current);
        return true;
    });
}

void QVCollectCleanupCandidates(const QVScanNodePtr &node, const QVExcludedPaths &excluded, QVScanNodeList &nodes,
                                std::unordered_map<std::string, QString> &reasons,
                                const QVCancellationFlag *cancelled)
{
    walkDepthFirst(node, cancelled, [&](const QVScanNodePtr &current) {
        const std::string url = current->url();
        if (excluded.contains(url))
            return false;
        const QString reason = QVCleanupReasonForNode(current.get());
        if (reason.isEmpty())
            return true;
        nodes.push_back(current);
        if (std::string path = QVStandardizePath(url); !path.empty())
            reasons[std::move(path)] = reason;
        // A folder with a reason stands for its contents.
        return false;
    });
}
