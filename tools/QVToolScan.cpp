/*
 * Scans a folder with default settings and waits in the application's event loop until the
 * completion callback hands back the tree.
 */
#include "tools/QVToolScan.h"

#include "engine/QVDirectoryScanner.h"
#include "engine/QVScanSettings.h"

#include <QCoreApplication>

QVScanNodePtr QVToolScanFolder(const std::string &path)
{
    QVScanNodePtr result;
    QVDirectoryScanner scanner;
    scanner.scanURL(path, QVScanSettings(), 0, {}, [&](QVScanNodePtr root, std::optional<QVError>, bool) {
        result = std::move(root);
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return result;
}
