/*
 * Checks the sunburst transition helpers against layouts of small scan trees. classify compares
 * the layouts before and after a root change and names the zoom and the segment it starts from;
 * drawList turns a FrameState, which points at both segment lists and their node indexes, into
 * draw items with blended geometry and alpha; centreSizeNode picks whose size the centre shows;
 * smoothstep is checked at fixed points. Frame holds the lists and indexes that a FrameState
 * points into, so it must outlive every draw list made from it.
 */
#include "QVSunburstTestTree.h"

#include "browser/sunburst/QVSunburstLayout.h"
#include "browser/sunburst/QVSunburstTransition.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace sunburst_test;

namespace {

using Kind = QVSunburstTransition::Kind;
constexpr double pi = std::numbers::pi;

// r ─┬─ A ─┬─ A1 ── A1x
//    │     └─ A2
//    └─ B ─── B1
QVScanNodePtr sampleTree()
{
    // Folders get the sum of their children: A1 is 200, A is 300, B is 100 and r is 400.
    return build(dir("r", {dir("A", {dir("A1", {file("A1x", 200)}), file("A2", 100)}), dir("B", {file("B1", 100)})}));
}

TEST(QVSunburstTransition, ClassifiesRootChanges)
{
    const QVScanNodePtr r = sampleTree();
    const QVScanNodePtr A = find(r, "A"), A1 = find(r, "A1"), B = find(r, "B");
    // The "from nothing" case passes a null root, so layout is called with nullptr there.
    const auto layout = [](const QVScanNodePtr &root) { return QVSunburstLayout::layout(root.get(), std::nullopt); };
    const struct {
        const char *name;
        QVScanNodePtr from;
        QVScanNodePtr to;
        Kind kind;
        const char *origin; // name of the origin segment's node
    } cases[] = {
        {"a child zooms in", r, A, QVSunburstTransition::ZoomIn, "A"},
        {"a deeper descendant zooms in", r, A1, QVSunburstTransition::ZoomIn, "A1"},
        {"the parent zooms out", A, r, QVSunburstTransition::ZoomOut, "A"},
        {"a further ancestor zooms out", A1, r, QVSunburstTransition::ZoomOut, "A1"},
        {"a sibling sweeps", A, B, QVSunburstTransition::None, nullptr},
        {"the same root sweeps", A, A, QVSunburstTransition::None, nullptr},
        {"from nothing sweeps", nullptr, A, QVSunburstTransition::None, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case lays out both roots afresh; classify gets both lists and both roots.
        const QVSunburstSegmentList before = layout(c.from), after = layout(c.to);
        const QVSunburstTransition::RootChange change =
            QVSunburstTransition::classify(before, after, c.from.get(), c.to.get());
        EXPECT_EQ(change.kind, c.kind);
        if (!c.origin) {
            // A change with no origin reports -1 instead of an index.
            EXPECT_EQ(change.originIndex, -1);
            continue;
        }
        // Zooming in, the new root still has a segment in the old layout; zooming out, the old
        // root has one in the new layout, so the origin index is looked up in that list.
        const QVSunburstSegmentList &holder = c.kind == QVSunburstTransition::ZoomIn ? before : after;
        ASSERT_GE(change.originIndex, 0);
        EXPECT_EQ(holder[size_t(change.originIndex)].node->name(), c.origin);
    }
}

struct Frame {
    QVSunburstSegmentList before;
    QVSunburstSegmentList after;
    QVSunburstNodeIndex beforeIndex;
    QVSunburstNodeIndex afterIndex;
    // Every state built here has hasOrigin set; the reveal fields keep FrameState's defaults.
    QVSunburstTransition::FrameState state(Kind kind, double p) const
    {
        QVSunburstTransition::FrameState s;
        s.kind = kind;
        s.hasOrigin = true;
        s.transitionProgress = p;
        s.oldSegments = &before;
        s.newSegments = &after;
        s.oldByNode = &beforeIndex;
        s.newByNode = &afterIndex;
        return s;
    }
};

Frame frameBetween(const QVScanNodePtr &from, const QVScanNodePtr &to)
{
    // The indexes start empty and are filled from the stored lists; they map a node to its
    // position in its list, as the lookups below use them.
    Frame frame{QVSunburstLayout::layout(from.get(), std::nullopt), QVSunburstLayout::layout(to.get(), std::nullopt),
                {}, {}};
    frame.beforeIndex = QVSunburstTransition::indexByNode(frame.before);
    frame.afterIndex = QVSunburstTransition::indexByNode(frame.after);
    return frame;
}

// Returns the first item drawn for a node of that name, or null when the frame draws none, which
// is how a fully faded segment shows up.
const QVSunburstTransition::DrawItem *itemOf(const std::vector<QVSunburstTransition::DrawItem> &items,
                                              const std::string &name)
{
    for (const QVSunburstTransition::DrawItem &item : items)
        if (item.segment->node->name() == name)
            return &item;
    return nullptr;
}

TEST(QVSunburstTransition, ZoomInFrames)
{
    const QVScanNodePtr r = sampleTree();
    const Frame frame = frameBetween(r, find(r, "A")); // old: A, A1, A1x, A2, B, B1; new: A1, A1x, A2
    const struct {
        double p;
        double fadingAlpha; // of B, which has no new segment (none when 0)
        double morph;       // e: how far A1 has moved from its old geometry
    } cases[] = {
        {0.0, 1.0, 0.0},
        {0.14, 0.5, 0.0},
        {0.28, 0.0, 0.0},
        {0.64, 0.0, 0.5},
        {1.0, 0.0, 1.0},
    };
    const QVSunburstSegment &oldA1 = frame.before[frame.beforeIndex.at(find(r, "A1").get())];
    const QVSunburstSegment &newA1 = frame.after[frame.afterIndex.at(find(r, "A1").get())];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.p);
        const auto items = QVSunburstTransition::drawList(frame.state(QVSunburstTransition::ZoomIn, c.p));
        const auto *fading = itemOf(items, "B");
        if (c.fadingAlpha == 0) {
            EXPECT_EQ(fading, nullptr);
        } else {
            ASSERT_NE(fading, nullptr);
            EXPECT_NEAR(fading->alpha, c.fadingAlpha, 1e-9);
            EXPECT_EQ(fading->segment, &frame.before[frame.beforeIndex.at(find(r, "B").get())]);
        }
        const auto *moving = itemOf(items, "A1");
        ASSERT_NE(moving, nullptr);
        // The item points at the new segment but carries geometry blended between the old and new
        // ones.
        EXPECT_EQ(moving->segment, &newA1); // drawn as the new segment
        EXPECT_DOUBLE_EQ(moving->alpha, 1.0);
        EXPECT_NEAR(moving->endAngle, oldA1.endAngle + (newA1.endAngle - oldA1.endAngle) * c.morph, 1e-9);
        EXPECT_NEAR(moving->innerRadius, oldA1.innerRadius + (newA1.innerRadius - oldA1.innerRadius) * c.morph,
                    1e-9);
        // The old root "A" had a segment and has none now: it fades like B.
        EXPECT_EQ(itemOf(items, "A") != nullptr, c.fadingAlpha != 0);
    }
}

TEST(QVSunburstTransition, ZoomOutFrames)
{
    const QVScanNodePtr r = sampleTree();
    const Frame frame = frameBetween(find(r, "A"), r); // old: A1, A1x, A2; new: A, A1, A1x, A2, B, B1
    const QVSunburstSegment &oldA1 = frame.before[frame.beforeIndex.at(find(r, "A1").get())];
    const QVSunburstSegment &newA1 = frame.after[frame.afterIndex.at(find(r, "A1").get())];
    const struct {
        double p;
        double appearing; // alpha of B, new only
    } cases[] = {{0.3, 0.0}, {0.55, 0.0}, {0.775, 0.5}, {1.0, 1.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.p);
        const auto items = QVSunburstTransition::drawList(frame.state(QVSunburstTransition::ZoomOut, c.p));
        const auto *appearing = itemOf(items, "B");
        if (c.appearing == 0) {
            EXPECT_EQ(appearing, nullptr);
        } else {
            ASSERT_NE(appearing, nullptr);
            EXPECT_NEAR(appearing->alpha, c.appearing, 1e-9);
        }
        const auto *moving = itemOf(items, "A1");
        ASSERT_NE(moving, nullptr);
        EXPECT_EQ(moving->segment, &newA1);
        // Unlike zooming in, the shared segment's geometry moves with p itself over the whole zoom
        // out.
        EXPECT_NEAR(moving->outerRadius, oldA1.outerRadius + (newA1.outerRadius - oldA1.outerRadius) * c.p, 1e-9);
        EXPECT_NEAR(moving->startAngle, oldA1.startAngle + (newA1.startAngle - oldA1.startAngle) * c.p, 1e-9);
    }
}

TEST(QVSunburstTransition, RevealFrames)
{
    const QVScanNodePtr r = sampleTree();
    const QVSunburstSegmentList segments = QVSunburstLayout::layout(r.get(), std::nullopt);
    // A reveal needs only the new segments: no kind, old list or indexes are set.
    QVSunburstTransition::FrameState state;
    state.newSegments = &segments;
    state.revealProgress = 0.5;
    state.radialRevealProgress = 0.5;
    const auto items = QVSunburstTransition::drawList(state);
    ASSERT_EQ(items.size(), segments.size());
    // With r as the root and without a segment of its own, B comes after A, A1, A1x and A2.
    const QVSunburstSegment &B = segments[4];
    ASSERT_EQ(B.node->name(), "B");
    EXPECT_DOUBLE_EQ(items[4].startAngle, B.startAngle);
    // The angular reveal keeps the start angle and shortens the arc from its end.
    EXPECT_DOUBLE_EQ(items[4].endAngle, B.startAngle + (B.endAngle - B.startAngle) * 0.5);
    EXPECT_DOUBLE_EQ(items[4].innerRadius, 51);  // 50 + (52 − 50) × 0.5
    EXPECT_DOUBLE_EQ(items[4].outerRadius, 66);  // 50 + (82 − 50) × 0.5
    EXPECT_DOUBLE_EQ(items[4].alpha, 0.5);

    state.radialRevealProgress = 0; // collapsed into the centre: nothing visible
    EXPECT_TRUE(QVSunburstTransition::drawList(state).empty());
    state.radialRevealProgress = 1;
    // 0.02 is the small starting arc a sweep opens from; the arc stays in proportion even there.
    state.revealProgress = 0.02;
    EXPECT_NEAR(QVSunburstTransition::drawList(state)[4].endAngle - B.startAngle, (B.endAngle - B.startAngle) * 0.02,
                1e-12);
}

// The centre shows the old root's size in the first half of a zoom only;
// a sweep shows the new root's at once.
TEST(QVSunburstTransition, CentreSize)
{
    // The roots have sizes 5 and 7 and no children; only which node comes back is checked.
    const QVScanNodePtr oldRoot = build(sizedDir("old", 5)), root = build(sizedDir("new", 7));
    const struct {
        const char *name;
        Kind kind;
        double p;
        bool showsOld;
    } cases[] = {
        {"zoom in, early", QVSunburstTransition::ZoomIn, 0.3, true},
        {"zoom in, at 0.52", QVSunburstTransition::ZoomIn, 0.52, false},
        {"zoom out, early", QVSunburstTransition::ZoomOut, 0.51, true},
        {"zoom out, late", QVSunburstTransition::ZoomOut, 0.9, false},
        {"sweep, early", QVSunburstTransition::None, 0.0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVSunburstTransition::centreSizeNode(c.kind, c.p, oldRoot.get(), root.get()),
                  c.showsOld ? oldRoot.get() : root.get());
    }
    // With no old root, the new root's size is shown even early in a zoom in.
    EXPECT_EQ(QVSunburstTransition::centreSizeNode(QVSunburstTransition::ZoomIn, 0.1, nullptr, root.get()), root.get());
}

TEST(QVSunburstTransition, Smoothstep)
{
    EXPECT_DOUBLE_EQ(QVSunburstTransition::smoothstep(0), 0);
    EXPECT_DOUBLE_EQ(QVSunburstTransition::smoothstep(0.5), 0.5);
    // smoothstep(t) = 3t² − 2t³, so 0.25 gives 0.1875 − 0.03125 = 0.15625.
    EXPECT_DOUBLE_EQ(QVSunburstTransition::smoothstep(0.25), 0.15625);
    EXPECT_DOUBLE_EQ(QVSunburstTransition::smoothstep(1), 1);
}

} // namespace
