#pragma once
// The orders of the file lists: larger size first, equal sizes by name (or
// by path) as a file browser orders names, case-insensitively and with
// digit runs by value, so "file2" comes before "file10".

#include "engine/QVScanNode.h"

// Whether `a` comes before `b`: larger first, then by path.
bool QVCompareNodesBySizeThenPath(const QVScanNode &a, const QVScanNode &b);

// Sorts larger first, then by path.
void QVSortNodesBySizeThenPath(QVScanNodeList &nodes);
// Sorts larger first, then by name.
void QVSortNodesBySizeThenName(QVScanNodeList &nodes);
