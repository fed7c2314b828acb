/*
 * Tests the layout that turns a scan tree into ring segments. The checks cover ring radii by
 * depth; angles that follow size in depth-first order; volume roots that leave unused capacity
 * empty; narrow nodes that take no segment but keep their arc; and the depth cutoff. They also
 * cover how many children the layout reads, when the quick main-thread layout may stand in for the
 * full one, colour positions, and the position carried over to a new root. Trees come from the
 * shared test builder. A load log counts child reads in trees built lazily.
 */
#include "QVSunburstTestTree.h"

#include "browser/sunburst/QVSunburstLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace sunburst_test;

namespace {

constexpr double pi = std::numbers::pi;

// The first five rings are 30 wide with a gap of 2, starting at 52, so depth 4 is 52 + 4 × 32 =
// 180 to 210. From depth 5 on, rings are 4 wide with the same gap: 212 to 216, then 218 to 222,
// and so on.
TEST(QVSunburstLayout, RingRadii)
{
    const struct {
        uint64_t depth;
        double inner;
        double outer;
    } cases[] = {
        {0, 52, 82},   {1, 84, 114},  {2, 116, 146}, {3, 148, 178}, {4, 180, 210}, {5, 212, 216},
        {6, 218, 222}, {7, 224, 228}, {8, 230, 234}, {9, 236, 240}, {10, 242, 246},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        const QVSunburstLayout::Ring ring = QVSunburstLayout::ringRadii(c.depth);
        EXPECT_DOUBLE_EQ(ring.innerRadius, c.inner);
        EXPECT_DOUBLE_EQ(ring.outerRadius, c.outer);
    }
}

// What a layout is expected to hold: segments by node name, in order.
struct Expected {
    std::string name;
    uint64_t depth;
    double start;
    double end;
};

// Each half of `used` goes to one child. When the capacity exceeds the used size, the children
// fill only their share of the circle, ending at 2π. For example, 1000 of 4000 gives a quarter,
// from 1.5π to 2π.
QVScanNodePtr volumeRoot(uint64_t used, uint64_t capacity)
{
    QVScanNodePtr root = build(dir("Disk", {dir("a", {file("x", used / 2)}), file("b", used / 2)}));
    root->setVolumeRoot(true);
    root->setVolumeCapacity(capacity);
    return root;
}

// Builds nested folders d0 … d(length − 1) under "top", with a file at the bottom, so folder dN
// sits at depth N.
QVScanNodePtr chain(int length)
{
    Item leaf = file("leaf", 100);
    for (int depth = length - 1; depth >= 0; --depth)
        leaf = dir("d" + std::to_string(depth), {leaf});
    return build(dir("top", {leaf}));
}

TEST(QVSunburstLayout, Cases)
{
    const struct {
        const char *name;
        std::function<QVScanNodePtr()> root;
        std::vector<Expected> expected;
    } cases[] = {
        {"no root", [] { return QVScanNodePtr(); }, {}},
        {"root of size 0", [] { return build(sizedDir("empty", 0)); }, {}},
        {"children all of size 0",
         [] { return build(sizedDir("zeros", 10, {file("a", 0), sizedDir("b", 0)})); },
         {}},
        {"volume using a quarter of its capacity",
         [] { return volumeRoot(1000, 4000); },
         {{"a", 0, 1.5 * pi, 1.75 * pi}, {"x", 1, 1.5 * pi, 1.75 * pi}, {"b", 0, 1.75 * pi, 2 * pi}}},
        {"volume using all its capacity",
         [] { return volumeRoot(1000, 1000); },
         {{"a", 0, 0, pi}, {"x", 1, 0, pi}, {"b", 0, pi, 2 * pi}}},
        {"volume using more than its capacity",
         [] { return volumeRoot(1000, 600); },
         {{"a", 0, 0, pi}, {"x", 1, 0, pi}, {"b", 0, pi, 2 * pi}}},
        {"volume without a capacity",
         [] { return volumeRoot(1000, 0); },
         {{"a", 0, 0, pi}, {"x", 1, 0, pi}, {"b", 0, pi, 2 * pi}}},
        {"depth-first order, contiguous angles",
         [] {
             // A and B take 400 of 1000 each, and c takes 200. So A spans 0 to 0.8π, and a1 (300)
             // spans 0 to 0.6π within it.
             return build(dir("r", {dir("A", {file("a1", 300), file("a2", 100)}), dir("B", {file("b1", 400)}),
                                    file("c", 200)}));
         },
         {{"A", 0, 0, 0.8 * pi},
          {"a1", 1, 0, 0.6 * pi},
          {"a2", 1, 0.6 * pi, 0.8 * pi},
          {"B", 0, 0.8 * pi, 1.6 * pi},
          {"b1", 1, 0.8 * pi, 1.6 * pi},
          {"c", 0, 1.6 * pi, 2 * pi}}},
        {"a narrow sibling leaves its arc empty; the next keeps its angle",
         [] {
             // Of 2000500 in total, "narrow" (300) and "small" (200) are too thin for segments.
             // Their arcs stay empty, so "group" starts after 1000500 rather than right after
             // "big".
             return build(dir("r", {file("big", 1000000), dir("narrow", {file("n1", 300)}), file("small", 200),
                                    Item{"group", 1000000, true, {}, true}}));
         },
         {{"big", 0, 0, 2 * pi * 1000000 / 2000500},
          {"group", 0, 2 * pi * 1000500 / 2000500, 2 * pi}}},
        {"the same out of sibling order",
         [] {
             // The gap left by "narrow" is kept even when a wide sibling follows, so "next" starts
             // at 1000300 of 2000300.
             return build(dir("r", {file("big", 1000000), dir("narrow", {file("n1", 300)}), file("next", 1000000)}));
         },
         {{"big", 0, 0, 2 * pi * 1000000 / 2000300},
          {"next", 0, 2 * pi * 1000300 / 2000300, 2 * pi}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVScanNodePtr root = c.root();
        const QVSunburstSegmentList segments = QVSunburstLayout::layout(root.get(), std::nullopt);
        ASSERT_EQ(segments.size(), c.expected.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(c.expected[i].name);
            EXPECT_EQ(segments[i].node->name(), c.expected[i].name);
            EXPECT_EQ(segments[i].depth, c.expected[i].depth);
            EXPECT_NEAR(segments[i].startAngle, c.expected[i].start, 1e-12);
            EXPECT_NEAR(segments[i].endAngle, c.expected[i].end, 1e-12);
            // Every segment's radii must be exactly those of its depth's ring.
            const QVSunburstLayout::Ring ring = QVSunburstLayout::ringRadii(segments[i].depth);
            EXPECT_EQ(segments[i].innerRadius, ring.innerRadius);
            EXPECT_EQ(segments[i].outerRadius, ring.outerRadius);
        }
    }
}

TEST(QVSunburstLayout, ChainStopsAtTheOutermostRing)
{
    // The twelve folders sit at depths 0 to 11. Only d0 to d10 are laid out, because depth 10 is
    // the outermost ring. Each segment spans the full circle because each folder has a single
    // child.
    const QVScanNodePtr root = chain(12); // d0 … d11, then the file
    const QVSunburstSegmentList segments = QVSunburstLayout::layout(root.get(), std::nullopt);
    ASSERT_EQ(segments.size(), 11u);
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].depth, i);
        EXPECT_EQ(segments[i].node->name(), "d" + std::to_string(i));
        EXPECT_DOUBLE_EQ(segments[i].startAngle, 0);
        EXPECT_DOUBLE_EQ(segments[i].endAngle, 2 * pi);
    }
}

// Children are read only where they can be drawn: a folder too narrow for a
// segment and a folder in the outermost ring keep their children unread
// (with a scan database, each read is a query).
TEST(QVSunburstLayout, ReadsNoChildrenThatCannotBeDrawn)
{
    // Every node along "deep" has the same size, so each fills its whole ring. "narrow" has size 1
    // against 100000, which is far too thin to draw.
    constexpr uint64_t size = 100000;
    Item deep = file("leaf", size);
    for (int depth = 11; depth >= 1; --depth)
        deep = sizedDir("deep" + std::to_string(depth), size, {deep});
    auto log = std::make_shared<LoadLog>();
    const QVScanNodePtr root = build(
        dir("r", {sizedDir("wide", size, {deep}), sizedDir("narrow", 1, {sizedDir("n1", 1, {file("n2", 1)})})}), log);

    const QVSunburstSegmentList segments = QVSunburstLayout::layout(root.get(), std::nullopt);

    ASSERT_EQ(segments.size(), 11u); // wide, deep1 … deep10
    EXPECT_EQ(segments.back().node->name(), "deep10");
    EXPECT_EQ(segments.back().depth, 10u);
    // The tree is built with a log, so each folder's children are read on first use and counted.
    // deep10 is in the outermost ring and "narrow" is too thin, so neither is read.
    EXPECT_EQ(log->calls, 11); // r, wide, deep1 … deep9
    EXPECT_FALSE(segments.back().node->childrenLoaded());
    const QVScanNodePtr narrow = root->children()[1];
    EXPECT_EQ(narrow->name(), "narrow");
    EXPECT_FALSE(narrow->childrenLoaded());
}

// The layout made on the main thread: the full layout where it reads only
// children in memory and no more than its limit, else none and nothing read.
TEST(QVSunburstLayout, QuickLayoutOnlyWithinItsLimit)
{
    // Forty files of sizes 1000 to 1039, all in memory under "a".
    std::vector<Item> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(file("f" + std::to_string(i), 1000 + uint64_t(i)));
    const Item tree = dir("r", {dir("a", files), dir("b", {file("x", 30000), dir("c", {file("y", 20000)})})});
    // Children read by the full layout: r (2), a (40), b (2), c (1).
    constexpr size_t reads = 45;
    const struct {
        const char *name;
        bool lazy;
        size_t limit;
        bool quick;
    } cases[] = {
        {"in memory, within the limit", false, reads, true},
        {"in memory, one child over the limit", false, reads - 1, false},
        {"children still to be loaded", true, 1000000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<LoadLog>();
        // Only the lazy case gets a log, so reading children would be counted there. In memory,
        // nothing is loaded and the count stays 0.
        const QVScanNodePtr root = build(tree, c.lazy ? log : nullptr);
        // The limit is inclusive: exactly 45 reads pass, while 44 is one too few and gives no
        // quick layout. A tree still to be loaded gives none at any limit, and nothing is read.
        const std::optional<QVSunburstSegmentList> quick = QVSunburstLayout::quickLayout(root.get(), 0.3, c.limit);
        EXPECT_EQ(log->calls, 0);
        ASSERT_EQ(quick.has_value(), c.quick);
        if (!quick)
            continue;
        // Whenever the quick layout is given, it must match the full layout node for node, in
        // angle and in colour position.
        const QVSunburstSegmentList full = QVSunburstLayout::layout(root.get(), 0.3);
        ASSERT_EQ(quick->size(), full.size());
        for (size_t i = 0; i < full.size(); ++i) {
            EXPECT_EQ((*quick)[i].node, full[i].node);
            EXPECT_DOUBLE_EQ((*quick)[i].startAngle, full[i].startAngle);
            EXPECT_DOUBLE_EQ((*quick)[i].colorPosition, full[i].colorPosition);
        }
    }
}

// Folders share the palette in proportion to their size, each taking the middle of its span. A (60
// of 90) spans [0, 2/3] and sits at 1/3, and B spans [2/3, 1] and sits at 5/6. Files get 0.
TEST(QVSunburstLayout, ColorPositions)
{
    const struct {
        const char *name;
        Item tree;
        std::optional<double> remembered;
        std::vector<std::pair<std::string, double>> positions;
    } cases[] = {
        {"folders share the palette by size, files get 0",
         dir("r", {sizedDir("A", 60), sizedDir("B", 30), file("f", 10)}),
         std::nullopt,
         {{"A", 1.0 / 3}, {"B", 5.0 / 6}, {"f", 0}}},
        {"aggregates take no share",
         dir("r", {sizedDir("A", 60), Item{"group", 30, true, {}, true}, file("f", 10)}),
         std::nullopt,
         {{"A", 0.5}, {"group", 0}, {"f", 0}}},
        {"a single subfolder inherits the root's remembered position",
         dir("r", {sizedDir("only", 60), file("f", 40)}),
         0.7,
         {{"only", 0.7}, {"f", 0}}},
        {"without a remembered position it sits at the middle",
         dir("r", {sizedDir("only", 60), file("f", 40)}),
         std::nullopt,
         {{"only", 0.5}, {"f", 0}}},
        {"two subfolders inherit nothing",
         dir("r", {sizedDir("A", 60), sizedDir("B", 60)}),
         0.7,
         {{"A", 0.25}, {"B", 0.75}}},
        {"deeper lists spread over the whole palette again, never inherit",
         dir("r", {dir("A", {sizedDir("A1", 10)})}),
         0.7,
         {{"A", 0.7}, {"A1", 0.5}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVScanNodePtr root = build(c.tree);
        const QVSunburstSegmentList segments = QVSunburstLayout::layout(root.get(), c.remembered);
        ASSERT_EQ(segments.size(), c.positions.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].node->name(), c.positions[i].first);
            EXPECT_NEAR(segments[i].colorPosition, c.positions[i].second, 1e-12);
        }
    }
}

// In the old layout, A (60 of 100) spans [0, 0.6] of the palette, Videos spans [0.6, 0.9], and
// movie spans [0.9, 1].
TEST(QVSunburstLayout, PositionToRemember)
{
    const QVScanNodePtr root = build(dir("r", {sizedDir("A", 60), sizedDir("Videos", 30), sizedDir("movie", 10)}));
    const QVSunburstSegmentList old = QVSunburstLayout::layout(root.get(), std::nullopt);
    const QVScanNodePtr stranger = build(sizedDir("MOVIES", 5));
    const QVScanNodePtr video = build(sizedDir("video", 5));
    const QVScanNodePtr other = build(sizedDir("other", 5));
    const struct {
        const char *name;
        const QVScanNode *newRoot;
        std::optional<double> expected;
    } cases[] = {
        {"a folder shown in the old layout", root->children()[0].get(), 0.3},
        {"\"Videos\" shown in the old layout", root->children()[1].get(), 0.02},
        {"\"movie\" is not one of the names", root->children()[2].get(), 0.95},
        {"\"MOVIES\" not in the old layout", stranger.get(), 0.02},
        {"\"video\"", video.get(), 0.02},
        {"any other folder not in the old layout", other.get(), std::nullopt},
        {"no new root", nullptr, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> position = QVSunburstLayout::positionToRemember(old, c.newRoot);
        ASSERT_EQ(position.has_value(), c.expected.has_value());
        if (position) {
            EXPECT_NEAR(*position, *c.expected, 1e-12);
        }
    }
}

} // namespace
