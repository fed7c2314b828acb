#pragma once
// Copies that share their blocks. A reflink copy (cp --reflink, a file
// deduplicated by the file system) holds the very blocks of its original:
// removing it frees nothing while the original stays. Duplicate detection
// groups files by their contents; such a copy is one stored copy with its
// original, never space to win back.

#include "engine/QVScanNode.h"

// Of `group` (files of equal contents, in the group's order) the files that
// hold blocks of their own. A file the scan marked a clone is left out when
// every block of it lies in blocks of files kept before it on the same file
// system; files that are not clones share no blocks and all stay. Reads
// the extents of the clones only; a clone whose extents cannot be read
// stays. Blocks on disk: call it off the main thread.
QVScanNodeList QVFilesWithBlocksOfTheirOwn(const QVScanNodeList &group);
