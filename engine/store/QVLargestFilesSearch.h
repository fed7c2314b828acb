#pragma once
// The largest files below a node, found by walking the scan database's
// size index from the top instead of collecting the whole subtree first.
//
// Large subtrees (the root above all) hold most of the largest files, so
// the first few hundred index entries usually suffice; each is checked for
// lying below the node through unmarked rows, with the answers for shared
// ancestors remembered. When the node's files are too sparse among the
// largest ones, the search gives up after a bounded number of entries and
// the caller asks the subtree query instead. The result is the same as the
// subtree query's: the first `limit` counted files by size, larger first,
// equal sizes by name with ASCII letters folded.

#include "engine/QVScanNode.h"

#include <cstdint>
#include <optional>

class QVScanStore;

class QVLargestFilesSearch {
public:
    // The largest `limit` (above 0) counted files below the node with row id
    // `nodeID`, or none when the search gave up or a statement failed.
    // Runs under the store's lock.
    static std::optional<QVScanNodeList> run(QVScanStore &store, int64_t nodeID, uint64_t limit);
};
