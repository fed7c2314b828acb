#pragma once
// How a tool or report sheet hands the files the user chose to the Delete
// Queue: it calls its move handler with the nodes, and the handler answers
// the nodes the queue accepted, in the order given, through `done` (on the
// main thread; later when the queue had folders of a scan database to read
// first). The sheet takes only those out of its lists: a file the queue
// refused stays listed.

#include "engine/QVScanNode.h"

#include <functional>

using QVMoveAccepted = std::function<void(const QVScanNodeList &accepted)>;
using QVMoveHandler = std::function<void(const QVScanNodeList &nodes, QVMoveAccepted done)>;
