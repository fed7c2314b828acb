// QVScanStore: converting a legacy scan archive into a scan database.

#include "engine/legacy/QVLegacyScanArchive.h"
#include "engine/store/QVScanStore.h"

bool QVScanStore::migrateArchiveAtURL(const std::string &archiveURL, const std::string &url, QVError *error)
{
    QVScanNodePtr root = QVLegacyScanArchive::readRootNode(archiveURL, error);
    if (!root)
        return false;
    return writeRootNode(root, url, error);
}
