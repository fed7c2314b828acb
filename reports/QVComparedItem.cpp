/*
 * Finds a compared item again, either in a scan tree in memory or through a scan store without
 * reading its tree. Both ways look the folder up by its standardized path first and, for a group,
 * then take the folder's first child that is an aggregate and not synthetic. The store way checks
 * the store's last read error after each read, to tell an item that is absent from a read that
 * failed.
 */
#include "reports/QVComparedItem.h"

#include "engine/QVScanData.h"
#include "engine/QVVolumePresentation.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"

#include <algorithm>

namespace {

// Null when no child qualifies; only the first match is used.
QVScanNodePtr groupAmong(const QVScanNodeList &children)
{
    const auto group = std::find_if(children.begin(), children.end(), [](const QVScanNodePtr &child) {
        return child->isAggregate() && !child->isVirtualNode();
    });
    return group == children.end() ? nullptr : *group;
}

// The read error the store keeps, when a read just failed.
bool storeFailed(QVScanStore &store, QVError *error)
{
    const std::optional<QVError> failure = store.lastReadError();
    if (!failure)
        return false;
    QVSetError(error, *failure);
    return true;
}

} // namespace

QVComparedItem QVComparedItem::of(const QVScanNode &node, bool folderPresentsVolume)
{
    // The path is standardized so it compares equal to the standardized paths the look-ups use.
    return {QVStandardizePath(node.url()), folderPresentsVolume, node.isAggregate() && !node.isVirtualNode()};
}

QVScanNodePtr QVFindComparedItem(const QVScanNodePtr &root, const QVComparedItem &item)
{
    if (!root || item.folderPath.empty())
        return nullptr;
    // The presented root is used only when the item asks for it and this scan's root has the
    // item's path; any other folder is found by path.
    const QVScanNodePtr folder = item.presentsVolume && QVStandardizePath(root->url()) == item.folderPath
        ? QVVolumePresentation(root).root()
        : QVScanData::nodeAtPath(root, item.folderPath);
    // A missing folder is null, and a plain folder is returned as found.
    if (!folder || !item.group)
        return folder;
    return groupAmong(folder->children());
}

bool QVStoreHoldsComparedItem(QVScanStore &store, const QVComparedItem &item, QVError *error)
{
    const QVScanNodePtr folder = store.nodeAtPath(item.folderPath);
    // A null folder may mean an absent item or a failed read; `error` is filled only in the second
    // case, and the answer is false either way.
    if (!folder) {
        storeFailed(store, error);
        return false;
    }
    if (!item.group)
        return true;
    const QVScanNodePtr group = groupAmong(store.childrenOfNode(folder));
    // A found group counts only if reading the folder's children left no read error.
    return group && !storeFailed(store, error);
}
