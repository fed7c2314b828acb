#include "cleanup/QVSnapshotReload.h"

#include "cleanup/QVScanNodeLookup.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"

void QVSnapshotReload::load(std::shared_ptr<QVScanStore> store, std::string currentPath,
                            std::function<void(QVScanNodePtr root)> completion)
{
    QVDispatchUtility([store = std::move(store), currentPath = std::move(currentPath),
                       completion = std::move(completion)]() mutable {
        QVScanNodePtr root = loadNow(store, currentPath);
        QVDispatchMain([root = std::move(root), completion = std::move(completion)] { completion(root); });
    });
}

QVScanNodePtr QVSnapshotReload::loadNow(const std::shared_ptr<QVScanStore> &store, const std::string &currentPath)
{
    if (!store)
        return {};
    QVScanNodePtr root = store->rootNode();
    if (root && !currentPath.empty())
        QVScanNodeLookup(root).deepestNodeAtPath(currentPath);
    return root;
}
