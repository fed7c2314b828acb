#pragma once
// A folder "scan" of real files in a temporary tree, scanned as the
// application scans it and saved as a scan database beside it, and the
// browser on the saved scan; the home trash of the test's own data folder
// is emptied afterwards.

#include "engine/store/QVScanStore.h"
#include "platform/QVTrash.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVBrowserFixture.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace cleanup_test {

class ScannedTreeFixture : public qvtest::BrowserFixture {
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        scan = tree.makeDir("scan");
    }

    void TearDown() override
    {
        BrowserFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(QVTrash::homeTrashPath(), ignored);
    }

    std::string databasePath() const { return tree.pathOf("scan.sqlite"); }

    // Scans "scan", saves it and opens the browser on the saved tree.
    void scanAndOpen()
    {
        scanned = qvtest::scannedTree(scan);
        ASSERT_TRUE(scanned);
        QVError error;
        ASSERT_TRUE(QVScanStore::writeRootNode(scanned, databasePath(), &error));
        store = QVScanStore::storeWithURL(databasePath(), &error);
        ASSERT_TRUE(store);
        open(store->rootNode());
    }

    qvtest::TempTree tree;
    std::string scan;
    // The tree the scan made, and its database.
    QVScanNodePtr scanned;
    std::shared_ptr<QVScanStore> store;
};

} // namespace cleanup_test
