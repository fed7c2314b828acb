#pragma once
// How a tool or report sheet hands the files the user chose to the Delete
// Queue: it calls its move handler with the nodes, and the handler answers
// the nodes the queue accepted, in the order given. The sheet takes only
// those out of its lists: a file the queue refused stays listed.

#include "engine/QVScanNode.h"

#include <functional>

using QVMoveHandler = std::function<QVScanNodeList(const QVScanNodeList &nodes)>;
