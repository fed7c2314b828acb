#pragma once
// What a look back over the retained scans compares with its earlier self
// (Storage Growth, the summary's history and changes): a folder, the root
// of a disk scan as the browser presents it (with the space the scan did
// not count), or a folder's group of smaller items ("smaller objects…").
//
// A group carries its folder's path, so a look-up by path finds the
// folder: the group is found in an earlier scan as that folder's group
// instead, and its members are matched by their own paths. An earlier scan
// whose folder has no such group does not hold the item. Like is compared
// with like: a presented root with a presented root, a group with a group,
// never a group with its whole folder.
//
// Pure over scan trees and stores; any thread.

#include "engine/QVScanNode.h"
#include "platform/QVError.h"

#include <string>

class QVScanStore;

struct QVComparedItem {
    // The folder, or the group's folder; standardized.
    std::string folderPath;
    // The folder is the root of a disk scan shown with the space the scan
    // did not count: an earlier scan's root is shown the same way.
    bool presentsVolume = false;
    // The folder's group of smaller items, not the folder itself.
    bool group = false;

    // `node` as the browser shows it; `folderPresentsVolume` when its
    // folder (the group's folder for a group) is a presented disk's root.
    static QVComparedItem of(const QVScanNode &node, bool folderPresentsVolume);
};

// The item in the scan whose root is `root` (its children read from its
// store where needed); null when that scan does not hold it.
QVScanNodePtr QVFindComparedItem(const QVScanNodePtr &root, const QVComparedItem &item);

// Whether the scan read through `store` holds the item, without reading
// its tree: one look-up by path, and for a group one read of the folder's
// children. False with `error` filled when the store could not be read.
bool QVStoreHoldsComparedItem(QVScanStore &store, const QVComparedItem &item, QVError *error);
