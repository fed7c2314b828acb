#include "QVSunburstTestTree.h"

#include "browser/sunburst/QVSunburstView.h"
#include "engine/store/QVScanStore.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace sunburst_test;

namespace {

// The nodes of `root`'s tree whose children are already in memory, found
// without loading anything.
std::unordered_set<const QVScanNode *> loadedFolders(const QVScanNodePtr &root)
{
    std::unordered_set<const QVScanNode *> loaded;
    std::vector<const QVScanNode *> stack{root.get()};
    while (!stack.empty()) {
        const QVScanNode *node = stack.back();
        stack.pop_back();
        if (!node->childrenLoaded())
            continue;
        loaded.insert(node);
        for (const QVScanNodePtr &child : node->storedChildren())
            stack.push_back(child.get());
    }
    return loaded;
}

// A scan opened from its database reads each folder's children with a
// query on first use. Prepared, the chart has every folder it draws loaded
// on the pool, so showing it runs no query on the main thread.
TEST(QVSunburstStore, PreparedChartOfASavedScanLoadsNothingWhenShown)
{
    std::vector<Item> top;
    for (int i = 0; i < 6; ++i) {
        std::vector<Item> children;
        for (int j = 0; j < 5; ++j)
            children.push_back(dir("c" + std::to_string(j), {dir("d", {file("f", 1000 + 100 * j)}), file("g", 50)}));
        top.push_back(dir("t" + std::to_string(i), children));
    }
    const QVScanNodePtr scanned = build(dir("scan", top));
    qvtest::TempTree folder;
    const std::string path = folder.pathOf("scan.quorvane");
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(scanned, path, &error)) << error.localizedDescription.toStdString();
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, &error);
    ASSERT_TRUE(store);
    const QVScanNodePtr root = store->rootNode();
    ASSERT_TRUE(root);
    ASSERT_FALSE(root->childrenLoaded());

    QVSunburstView view;
    view.resize(600, 600);
    bool ready = false;
    view.prepareRootNode(root, [&] { ready = true; });
    ASSERT_TRUE(qvtest::spinUntil([&] { return ready; }));
    const std::unordered_set<const QVScanNode *> loadedBefore = loadedFolders(root);

    view.setRootNode(root);
    view.show();
    (void)view.grab();
    ASSERT_EQ(view.segments().size(), 6u * 5u * 4u + 6u);
    for (const QVSunburstSegment &segment : view.segments()) {
        if (segment.node->isDirectory() && segment.depth < 10) {
            EXPECT_TRUE(loadedBefore.count(segment.node.get())) << segment.node->url();
        }
    }
    EXPECT_EQ(loadedFolders(root), loadedBefore);
}

} // namespace
