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
        for (QVScanNode *child : node->storedChildren())
            stack.push_back(child);
    }
    return loaded;
}

// `tree` saved as a scan database in `folder` and read back: the saved
// scan's root, or null (the failure reported) when a step fails.
QVScanNodePtr savedRoot(const QVScanNodePtr &tree, qvtest::TempTree &folder)
{
    const std::string path = folder.pathOf("scan.quorvane");
    QVError error;
    if (!QVScanStore::writeRootNode(tree, path, &error)) {
        ADD_FAILURE() << error.localizedDescription.toStdString();
        return {};
    }
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, &error);
    EXPECT_TRUE(store) << error.localizedDescription.toStdString();
    return store ? store->rootNode() : QVScanNodePtr();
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
    qvtest::TempTree folder;
    const QVScanNodePtr root = savedRoot(build(dir("scan", top)), folder);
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

QVScanNodePtr childNamed(const QVScanNodePtr &folder, const std::string &name)
{
    for (QVScanNode *child : folder->loadedChildren())
        if (child->nameView() == name)
            return QVScanNodePtr(child);
    return nullptr;
}

// The chart of a saved scan asks for the sizes of a folder's children
// before reading them: a wide folder of small files is never read, one
// with a child big enough to show is, and the chart is the one the scanned
// tree gives, whether the sizes were asked for folder by folder or for
// the folders of a ring together. Rows marked deleted count for neither.
TEST(QVSunburstStore, ReadsAFoldersChildrenOnlyWhenOneCanBeDrawn)
{
    std::vector<Item> smallFiles;
    for (int i = 0; i < 3000; ++i)
        smallFiles.push_back(file("s" + std::to_string(i), 4096));
    std::vector<Item> oneBigAmongSmall{file("big", 4096 * 2000)};
    for (int i = 0; i < 500; ++i)
        oneBigAmongSmall.push_back(file("t" + std::to_string(i), 4096));
    // One child just wide enough to draw, about 1.15 times the narrowest
    // segment, among children too narrow.
    std::vector<Item> oneJustWideEnough{file("e", 4096 * 9)};
    for (int i = 0; i < 40; ++i)
        oneJustWideEnough.push_back(file("n" + std::to_string(i), 4096));
    // More folders beside them, so that the chart asks for their sizes
    // together, as it does for a saved scan's first ring.
    const QVScanNodePtr scanned = build(dir("scan", {dir("wide", smallFiles), dir("dominated", oneBigAmongSmall),
                                                     dir("edge", oneJustWideEnough),
                                                     dir("pair", {file("x", 4096 * 300), file("y", 4096 * 100)}),
                                                     dir("one", {file("z", 4096 * 350)}),
                                                     dir("empty", {}), file("rest", 4096 * 6000)}));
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

        EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                                [](const QVSunburstSegment &s) { return s.node->nameView() == "e"; }),
                  1);

        // Read everything, then lay the same tree out again: nothing differs.
        for (QVScanNode *child : root->loadedChildren())
            (void)child->loadedChildren();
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

// The geometry of a layout, for comparing layouts of different trees.
struct Arc {
    uint64_t depth;
    double start, end, inner, outer;
    bool operator==(const Arc &other) const
    {
        return depth == other.depth && std::abs(start - other.start) < 1e-12 && std::abs(end - other.end) < 1e-12
            && inner == other.inner && outer == other.outer;
    }
};

void PrintTo(const Arc &arc, std::ostream *out)
{
    *out << "depth " << arc.depth << " [" << arc.start << ", " << arc.end << "]";
}

std::vector<Arc> arcsOf(const QVSunburstSegmentList &segments)
{
    std::vector<Arc> arcs;
    for (const QVSunburstSegment &s : segments)
        arcs.push_back({s.depth, s.startAngle, s.endAngle, s.innerRadius, s.outerRadius});
    return arcs;
}

// A folder of 3,000 files of 4 KB: too narrow to draw one by one. The
// fully read scan groups them into "smaller objects…", which fills the
// folder's ring. Shown as the root in any other way (its group entered
// through its row, the folder read from its scan database, or its files
// left ungrouped as shared-extent clones are), the chart still shows that
// ring, as one segment standing for the small items.
TEST(QVSunburstStore, AFolderOfItemsTooNarrowToDrawShowsItsRing)
{
    std::vector<Item> files;
    for (int i = 0; i < 3000; ++i)
        files.push_back(file("f" + std::to_string(i), 4096));
    std::vector<Item> clones = files;
    for (Item &clone : clones)
        clone.clone = true;
    const QVScanNodePtr sorted = build(dir("scan", {dir("many", files), dir("clones", clones), file("big", 1 << 30)}));
    sorted->sortRecursively();
    const QVScanNodePtr &many = childNamed(sorted, "many");
    ASSERT_TRUE(many);
    ASSERT_EQ(many->childCount(), 1u);
    const QVScanNodePtr group(many->loadedChildren().front());
    ASSERT_TRUE(group->isAggregate());
    ASSERT_EQ(group->childCount(), 3000u);
    const QVSunburstSegmentList reference = QVSunburstLayout::layout(many.get(), std::nullopt);
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(reference[0].node, group);

    qvtest::TempTree folder;
    const QVScanNodePtr saved = savedRoot(sorted, folder);
    ASSERT_TRUE(saved);

    const struct {
        const char *name;
        QVScanNodePtr root;
        bool drawnTogether; // the ring is one segment made for the narrow items
    } cases[] = {
        {"the folder read from its scan database", childNamed(saved, "many"), false},
        {"its group entered through its row", group, true},
        {"its group read from the scan database", childNamed(childNamed(saved, "many"), QVSmallerObjectsName), true},
        {"clones, which are never grouped", childNamed(sorted, "clones"), true},
        {"clones read from the scan database", childNamed(saved, "clones"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.root);
        const QVSunburstSegmentList segments = QVSunburstLayout::layout(c.root.get(), std::nullopt);
        EXPECT_EQ(arcsOf(segments), arcsOf(reference));
        if (segments.size() != 1)
            continue;
        const QVSunburstSegment &ring = segments[0];
        EXPECT_EQ(ring.node->name(), QVSmallerObjectsName);
        EXPECT_TRUE(ring.node->isAggregate());
        EXPECT_EQ(ring.node->size(), 3000u * 4096);
        EXPECT_EQ(ring.colorPosition, 0.0);
        if (!c.drawnTogether)
            continue;
        EXPECT_EQ(ring.node->childCount(), 0u) << "it stands for the items but opens nothing";
        EXPECT_EQ(ring.node->url(), c.root->url());
        const QVScanNodeSpan items = c.root->loadedChildren();
        EXPECT_TRUE(std::none_of(items.begin(), items.end(),
                                 [&](const QVScanNode *item) { return item == ring.node.get(); }));
    }
}

} // namespace
