#include "QVSunburstTestTree.h"

#include "browser/sunburst/QVSunburstLayout.h"
#include "browser/sunburst/QVSunburstView.h"
#include "engine/store/QVScanStore.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

const QVScanNodePtr &childNamed(const QVScanNodePtr &folder, const std::string &name)
{
    static const QVScanNodePtr none;
    for (const QVScanNodePtr &child : folder->loadedChildren())
        if (child->nameView() == name)
            return child;
    return none;
}

// The chart of a saved scan asks for the sizes of a folder's children
// before reading them: a wide folder of small files is never read, one
// with a child big enough to show is, and the chart is the one the scanned
// tree gives. Rows marked deleted count for neither.
TEST(QVSunburstStore, ReadsAFoldersChildrenOnlyWhenOneCanBeDrawn)
{
    std::vector<Item> smallFiles;
    for (int i = 0; i < 3000; ++i)
        smallFiles.push_back(file("s" + std::to_string(i), 4096));
    std::vector<Item> oneBigAmongSmall{file("big", 4096 * 2000)};
    for (int i = 0; i < 500; ++i)
        oneBigAmongSmall.push_back(file("t" + std::to_string(i), 4096));
    const QVScanNodePtr scanned = build(dir("scan", {dir("wide", smallFiles), dir("dominated", oneBigAmongSmall),
                                                     file("rest", 4096 * 6000)}));
    qvtest::TempTree folder;
    const std::string path = folder.pathOf("scan.quorvane");
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(scanned, path, &error)) << error.localizedDescription.toStdString();

    struct Case {
        const char *name;
        bool markBigDeleted;
        bool dominatedRead;
    };
    for (const Case &c : {Case{"as scanned", false, true}, Case{"its big child marked deleted", true, false}}) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, &error);
        ASSERT_TRUE(store);
        if (c.markBigDeleted) {
            const QVScanNodePtr big = store->nodeAtPath("/scan/dominated/big");
            ASSERT_TRUE(big);
            ASSERT_TRUE(store->setNodes({big}, true, &error)) << error.localizedDescription.toStdString();
        }
        const QVScanNodePtr root = store->rootNode();
        ASSERT_TRUE(root);
        const QVScanNodePtr &wide = childNamed(root, "wide");
        const QVScanNodePtr &dominated = childNamed(root, "dominated");
        ASSERT_TRUE(wide && dominated);

        const QVSunburstSegmentList stored = QVSunburstLayout::layout(root.get(), std::nullopt);
        EXPECT_FALSE(wide->childrenLoaded());
        EXPECT_EQ(dominated->childrenLoaded(), c.dominatedRead);

        // Read everything, then lay the same tree out again: nothing differs.
        (void)wide->loadedChildren();
        (void)dominated->loadedChildren();
        const QVSunburstSegmentList full = QVSunburstLayout::layout(root.get(), std::nullopt);
        ASSERT_EQ(stored.size(), full.size());
        for (size_t i = 0; i < full.size(); ++i) {
            EXPECT_EQ(stored[i].node, full[i].node);
            EXPECT_DOUBLE_EQ(stored[i].startAngle, full[i].startAngle);
            EXPECT_DOUBLE_EQ(stored[i].endAngle, full[i].endAngle);
        }
        EXPECT_EQ(std::count_if(full.begin(), full.end(),
                                [](const QVSunburstSegment &s) { return s.node->nameView() == "big"; }),
                  c.dominatedRead ? 1 : 0);
    }
}

} // namespace
