/*
 * Rebuilds a scan's tree from its store, then reads the folders on the way to the browser's folder
 * and to each queued path, so later lookups find them loaded. load() runs loadNow() on the utility
 * pool and hands the root to the completion on the main thread.
 */
#include "cleanup/QVSnapshotReload.h"

#include "cleanup/QVScanNodeLookup.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"

void QVSnapshotReload::load(std::shared_ptr<QVScanStore> store, std::string currentPath,
                            std::vector<std::string> queuedPaths, std::function<void(QVScanNodePtr root)> completion)
{
    QVDispatchUtility([store = std::move(store), currentPath = std::move(currentPath),
                       queuedPaths = std::move(queuedPaths), completion = std::move(completion)]() mutable {
        QVScanNodePtr root = loadNow(store, currentPath, queuedPaths);
        QVDispatchMain([root = std::move(root), completion = std::move(completion)] { completion(root); });
    });
}

QVScanNodePtr QVSnapshotReload::loadNow(const std::shared_ptr<QVScanStore> &store, const std::string &currentPath,
                                        const std::vector<std::string> &queuedPaths)
{
    if (!store)
        return {};
    QVScanNodePtr root = store->rootNode();
    if (!root)
        return root;
    QVScanNodeLookup lookup(root);
    // The answers are dropped: only the reads matter. The deepest node means a folder that went to
    // the Trash still has its nearest ancestor read.
    if (!currentPath.empty())
        lookup.deepestNodeAtPath(currentPath);
    for (const std::string &path : queuedPaths)
        lookup.deepestNodeAtPath(path);
    return root;
}
