// Scans opened and let go of again and again while the pools, the Delete
// Queue and the chart hold their nodes. Run under ThreadSanitizer (make
// test-tsan) this is where a node read on one thread while its tree goes
// on another shows; in every build, a queued item must keep its path
// whole whichever thread lets go of its scan last, and every tree must be
// freed once nothing holds it.

#include "QVCleanupTestSupport.h"
#include "support/QVCollectNow.h"

#include "engine/QVScanTree.h"
#include "platform/QVDispatch.h"
#include "support/QVBrowserFixture.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cleanup_test;

namespace {

constexpr int folders = 12;
constexpr int filesPerFolder = 30;

std::string fileName(int folder, int file)
{
    return "d" + std::to_string(folder) + "/f" + std::to_string(file) + ".bin";
}

std::vector<TreeFile> treeFiles()
{
    std::vector<TreeFile> files;
    for (int folder = 0; folder < folders; ++folder)
        for (int file = 0; file < filesPerFolder; ++file)
            files.emplace_back(fileName(folder, file), uint64_t(4096 * (1 + folder * filesPerFolder + file)));
    return files;
}

class ScanTreeSharingTest : public qvtest::BrowserFixture {};

TEST_F(ScanTreeSharingTest, ScansLetGoWhilePoolWorkTheQueueAndTheChartHoldTheirNodes)
{
    qvtest::TempTree temp;
    const std::string rootPath = "/shared-scan";
    const QVScanNodePtr saved = storedTree(buildTree(rootPath, treeFiles()), temp.pathOf("scan.sqlite"));
    ASSERT_TRUE(saved);
    const std::shared_ptr<QVScanStore> store = saved->scanStore();
    ASSERT_TRUE(QVWaitForBackgroundWork());
    const uint64_t treesBefore = QVScanTree::liveCount();

    std::vector<std::pair<QVScanNodePtr, std::string>> held; // queued items kept past their browser
    for (int round = 0; round < 24; ++round) {
        // A saved scan read as it is asked for, or a tree all in memory.
        const QVScanNodePtr root = round % 2 == 0 ? store->rootNode() : buildTree(rootPath, treeFiles());
        ASSERT_TRUE(root);
        QVScanBrowserViewController &shown = open(root);
        const int folder = round % folders;
        const std::string queued = rootPath + "/" + fileName(folder, round % filesPerFolder);
        ASSERT_TRUE(qvtest::collectNow(shown, queued)) << queued;
        const QVScanNodePtr item = shown.nodeForURL(queued);
        ASSERT_TRUE(item);
        held.emplace_back(item, queued);
        // Into the folder: its rows and its chart are read on the pool.
        for (QVScanNode *child : root->loadedChildren()) {
            if (child->nameView() == "d" + std::to_string(folder))
                shown.navigateToNode(QVScanNodePtr(child), true);
        }
        // Let go of the scan at once while that work is under way, or
        // after some of it came back.
        if (round % 3 == 1) {
            ASSERT_TRUE(qvtest::drainMainThread());
        }
        browser.reset();
    }
    ASSERT_TRUE(QVWaitForBackgroundWork());
    ASSERT_TRUE(qvtest::drainMainThread());
    for (const auto &[item, path] : held) {
        EXPECT_EQ(item->url(), path);
        const QVScanNode *top = item.get();
        while (top->parent())
            top = top->parent();
        EXPECT_EQ(top->url(), rootPath) << path;
    }
    held.clear();
    ASSERT_TRUE(QVWaitForBackgroundWork());
    EXPECT_EQ(QVScanTree::liveCount(), treesBefore) << "every tree let go of was freed";
}

} // namespace
