/*
 * Decides which scan nodes become export rows and copies a listed node's name, path, size and
 * kinds into a reused row.
 */
#include "reports/QVExportRow.h"

bool QVNodeYieldsExportRow(const QVScanNode &node)
{
    return !node.isVirtualNode() && node.size() != 0;
}

bool QVFillExportRow(const QVScanNode &node, QVExportRow &row)
{
    if (!QVNodeYieldsExportRow(node))
        return false;
    row.name.assign(node.nameView());
    row.path = node.url();
    row.bytes = node.size();
    row.isFolder = node.isDirectory();
    row.isAPFSClone = node.isAPFSClone();
    return true;
}
