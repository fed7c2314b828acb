#pragma once
// The orders of the file lists: larger size first, equal sizes by name (or
// by path) as a file browser orders names, case-insensitively and with
// digit runs by value, so "file2" comes before "file10"; and the scan
// database's own orders, equal sizes by name (or path) with ASCII letters
// folded, in which its queries pick the first files of a list.

#include "engine/QVScanNode.h"

#include <cstdint>

// Whether `a` comes before `b`: larger first, then by path.
bool QVCompareNodesBySizeThenPath(const QVScanNode &a, const QVScanNode &b);

// Sorts larger first, then by path.
void QVSortNodesBySizeThenPath(QVScanNodeList &nodes);
// Sorts larger first, then by name.
void QVSortNodesBySizeThenName(QVScanNodeList &nodes);

// Sorts larger first, then by name with ASCII letters folded (then by the
// name's bytes, then by path): the order of the database's file lists.
void QVSortNodesBySizeThenFoldedName(QVScanNodeList &nodes);
// The first `limit` of `nodes` in that order, without ordering the rest.
QVScanNodeList QVFirstNodesBySizeThenFoldedName(QVScanNodeList nodes, uint64_t limit);
// Sorts larger first, then by path with ASCII letters folded (then by the
// path's bytes): the order of the database's cleanup candidates.
void QVSortNodesBySizeThenFoldedPath(QVScanNodeList &nodes);
