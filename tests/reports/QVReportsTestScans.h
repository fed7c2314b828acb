#pragma once
// Scan databases for the report tests: a tree written to a real scan
// database file and read back, and the same file damaged so that reading
// its items fails.

#include "engine/store/QVScanStore.h"
#include "support/QVForeignWrite.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace reports_test {

// `root` saved in `folder` as "scan.sqlite" and opened.
inline std::shared_ptr<QVScanStore> saveAndOpen(const QVScanNodePtr &root, qvtest::TempTree &folder)
{
    QVError error;
    const std::string database = folder.pathOf("scan.sqlite");
    EXPECT_TRUE(QVScanStore::writeRootNode(root, database, &error)) << error.localizedDescription.toStdString();
    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, &error);
    EXPECT_TRUE(store) << error.localizedDescription.toStdString();
    return store;
}

// Damages the saved scan at `database`: the root's parent becomes the
// folder `folderName` below it, so the items' parent links form a loop and
// every read of the whole tree fails.
inline void makeParentLoop(const std::string &database, const std::string &folderName)
{
    const std::string sql = "UPDATE items SET parent_id=(SELECT id FROM items WHERE name='" + folderName +
                            "') WHERE parent_id IS NULL";
    EXPECT_EQ(qvtest::writeAsAnotherProgram(database, sql), 1);
}

} // namespace reports_test
