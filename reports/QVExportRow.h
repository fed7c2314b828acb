#pragma once
// One item of the summary export, as the CSV and JSON files list it and as
// the PDF summary counts it.

#include "engine/QVScanNode.h"

#include <cstdint>
#include <string>

struct QVExportRow {
    // Bytes as stored: names and paths need not be UTF-8.
    std::string name;
    std::string path;
    // Allocated bytes, descendants included for a folder.
    uint64_t bytes = 0;
    bool isFolder = false;
    bool isAPFSClone = false;
};

// Whether `node` is listed: every item but synthetic ones ("hidden
// space…") and those that take no space. Folders and groups are listed.
bool QVNodeYieldsExportRow(const QVScanNode &node);

// Fills `row` from `node` (reusing its storage) when the node is listed.
bool QVFillExportRow(const QVScanNode &node, QVExportRow &row);
