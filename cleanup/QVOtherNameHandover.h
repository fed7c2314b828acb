#pragma once
// Where a hard-linked file counts once the name the scan counts it at has
// moved to the Trash while another name of it stays on the disk.
//
// The scan counts such a file once, at the name its walk met first, and
// gives its other names no node. Once that name is gone, a new scan would
// count the file at the next of its names it meets within the scanned
// folder, or, when every name left lies outside it, nowhere. So the
// cleanup's figures follow: the moved name takes the file's size out of
// every folder above it, and the next name the walk met that still holds
// the file (QVScanStore::hardLinkNamesOf) gets a node of the file's size,
// every folder above it gaining that size. What the disk frees (the
// question's figure, QVCleanupSavings) is not changed by this: the blocks
// stay.
//
// A scan saved before the walk kept the other names cannot tell where they
// are: there the file keeps counting where it did (the moved name's folders
// keep its size).

#include "cleanup/QVCleanupSavings.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVTrash.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QVOtherNameHandover {
public:
    // What the move of some items changes in the scan's figures.
    struct Plan {
        // The files that now count at another name.
        std::vector<QVScanStore::NameHandover> handovers;
        // By the standardized path of a moved item: the bytes of it that
        // stay counted where they were, for a scan that cannot tell where
        // their other names are.
        std::map<std::string, uint64_t> keptBytes;
    };

    // The plan for `moved` (the items that moved), given `linked` (the
    // files with several names among them, read before they moved) and the
    // scan in `store`. Reads the disk and the database: call it on a pool.
    static Plan plan(const std::vector<QVCleanupSavings::LinkedFile> &linked, const std::vector<QVTrashedItem> &moved,
                     QVScanStore &store);

    // The handovers among `handovers` of files counted in the items at
    // `paths` (standardized).
    static std::vector<QVScanStore::NameHandover> within(const std::vector<QVScanStore::NameHandover> &handovers,
                                                         const std::vector<std::string> &paths);

    // The same change in a tree shown: each name handed over gets a node of
    // the file's size in its folder, and every folder above it (`parentOf`)
    // gains the size. `nodeAt` finds the folder without reading, or else
    // the folder on its way whose children are still to be read from the
    // database: that one and those above it gain the size, and the name's
    // row comes with the children when they are read.
    using NodeAt = std::function<QVScanNodePtr(const std::string &path)>;
    using ParentOf = std::function<QVScanNode *(const QVScanNode &node)>;
    static void applyToTree(const std::vector<QVScanStore::NameHandover> &handovers, const NodeAt &nodeAt,
                            const ParentOf &parentOf);
};
