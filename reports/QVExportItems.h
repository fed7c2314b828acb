#pragma once
// The items a summary export lists, in the order it lists them.

#include "engine/store/QVScanStore.h"

// Hands `node` and everything below it to `block`, depth first: each folder
// before its contents, siblings in their order. A node read from a scan
// database is streamed from it (items marked deleted left out), in short
// runs between which other users of the store, such as the browser opening
// a folder, get their turn. A tree in memory is walked with a stack of its
// own (any depth), loading children not loaded yet. Every item is handed
// over, synthetic and empty ones included.
//
// True when every item was handed over; false when `block` returned false
// (with the error it left in its slot, if any) or the database read failed
// (with the store's error).
bool QVEnumerateExportItems(const QVScanNodePtr &node, const QVScanStore::NodeBlock &block, QVError *error);
