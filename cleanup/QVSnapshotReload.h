#pragma once
// Reading a scan's tree anew from its database after a cleanup changed it,
// off the main thread: a fresh root, and the folders down to the one the
// browser showed (or down to its nearest ancestor still in the scan, when
// that folder itself went to the Trash) and down to each item still in the
// Delete Queue, so that showing the folder again and finding the queued
// items in the new tree read nothing more on the main thread.

#include "engine/QVScanNode.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVScanStore;

class QVSnapshotReload {
public:
    // Reads on the utility pool; `completion` gets the fresh root (null
    // when the database gives none) on the main thread.
    static void load(std::shared_ptr<QVScanStore> store, std::string currentPath, std::vector<std::string> queuedPaths,
                     std::function<void(QVScanNodePtr root)> completion);
    // The same on the calling thread.
    static QVScanNodePtr loadNow(const std::shared_ptr<QVScanStore> &store, const std::string &currentPath,
                                 const std::vector<std::string> &queuedPaths);
};
