#pragma once
// The developer tools' one-shot scan: walks a folder with default settings
// as the application would and returns the tree once the scan has ended.

#include "engine/QVScanNode.h"

#include <string>

// Runs the application's event loop until the scan of `path` completes.
QVScanNodePtr QVToolScanFolder(const std::string &path);
