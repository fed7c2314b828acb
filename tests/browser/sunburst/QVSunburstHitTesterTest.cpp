/*
 * Checks the hit tester's lookup against a plain reference walk, first on hand-picked points at
 * ring edges, shared angles, gaps and scales, then on thousands of random points over a layout of
 * many thin segments. The reference returns the last segment in layout order that holds the point,
 * with every bound inclusive. A point on a shared edge therefore belongs to the later segment, and
 * the tester must agree.
 */
#include "QVSunburstTestTree.h"

#include "browser/sunburst/QVSunburstHitTester.h"
#include "browser/sunburst/QVSunburstLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace sunburst_test;

namespace {

constexpr double pi = std::numbers::pi;
const QPointF centre(300, 200);

// Screen y grows downward, so a positive angle turns clockwise on screen. For example, π/2 points
// straight down from the centre.
QPointF polar(double angle, double radius, double scale = 1.0)
{
    return centre + QPointF(std::cos(angle), std::sin(angle)) * radius * scale;
}

// The reference: the last segment in layout order holding the point, all
// bounds inclusive.
int linearHit(const QVSunburstSegmentList &segments, QPointF point, double scale)
{
    const double r = std::hypot(point.x() - centre.x(), point.y() - centre.y());
    // atan2 gives (−π, π], but layout angles run over [0, 2π]. For example, a point up and to the
    // right gives −π/4, which becomes 1.75π.
    double angle = std::atan2(point.y() - centre.y(), point.x() - centre.x());
    if (angle < 0)
        angle += 2 * pi;
    // Walking from the back makes a shared boundary resolve to the later segment. At angle π/2,
    // both "q" and "rest" hold the point, and index 2 wins.
    for (int i = int(segments.size()) - 1; i >= 0; --i) {
        const QVSunburstSegment &s = segments[size_t(i)];
        if (s.innerRadius * scale <= r && r <= s.outerRadius * scale && s.startAngle <= angle && angle <= s.endAngle)
            return i;
    }
    return -1;
}

TEST(QVSunburstHitTester, Edges)
{
    // Quarter "q" [0, π/2] with a child, then "rest" [π/2, 2π].
    const QVScanNodePtr root = build(dir("r", {dir("q", {file("q1", 100)}), file("rest", 300)}));
    // Sizes 100 and 300 of 400 give "q" the arc [0, π/2] and "rest" the arc [π/2, 2π]. In layout
    // order the segments are q (0), q1 (1) and rest (2).
    const QVSunburstSegmentList segments = QVSunburstLayout::layout(root.get(), std::nullopt);
    ASSERT_EQ(segments.size(), 3u);
    const QVSunburstHitTester tester(segments);
    // Ring 0 spans radii 52 to 82 and ring 1 spans 84 to 114. At half scale these become 26 to 41
    // and 42 to 57, which gives the gap and ring cases below.
    const struct {
        const char *name;
        QPointF point;
        double scale;
        int expected;
    } cases[] = {
        {"lower right on screen is the first quarter", centre + QPointF(50, 50), 1.0, 0},
        {"the quarter's child", polar(pi / 4, 100), 1.0, 1},
        {"inner edge, inclusive", centre + QPointF(-52, 0), 1.0, 2},
        {"outer edge, inclusive", centre + QPointF(-82, 0), 1.0, 2},
        {"just outside the outer edge", centre + QPointF(-82.001, 0), 1.0, -1},
        {"upper right is the rest", polar(1.75 * pi, 60), 1.0, 2},
        {"the shared edge goes to the later segment", polar(pi / 2, 60), 1.0, 2},
        {"the start of the circle", polar(0, 60), 1.0, 0},
        {"in the gap between rings", polar(pi / 4, 83), 1.0, -1},
        {"the centre", centre, 1.0, -1},
        {"inside the centre disc", polar(pi / 4, 40), 1.0, -1},
        {"beyond the rings", polar(pi / 4, 300), 1.0, -1},
        {"no ring where nothing is laid out", polar(1.75 * pi, 100), 1.0, -1},
        {"half scale: ring 0 spans 26 … 41", polar(pi / 4, 40), 0.5, 0},
        {"half scale: 45 is in the second ring", polar(pi / 4, 45), 0.5, 1},
        {"half scale: 42 is in the gap", polar(pi / 4, 41.5), 0.5, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tester.indexAt(c.point, centre, c.scale), c.expected);
        // The reference is held to the same table, so the random comparison below rests on a
        // checked walk.
        EXPECT_EQ(linearHit(segments, c.point, c.scale), c.expected);
    }
}

// Over a layout with many thin neighbours, the binary search agrees with
// walking every segment.
TEST(QVSunburstHitTester, AgreesWithTheFullWalk)
{
    // A fixed seed keeps the random tree and the sample points the same on every run.
    std::mt19937 random(5);
    std::vector<Item> top;
    for (int i = 0; i < 40; ++i) {
        std::vector<Item> children;
        for (int j = 0; j < 30; ++j)
            children.push_back(dir("c" + std::to_string(j), {file("f", 1 + random() % 1000)}));
        top.push_back(dir("t" + std::to_string(i), children));
    }
    const QVScanNodePtr root = build(dir("r", top));
    const QVSunburstSegmentList segments = QVSunburstLayout::layout(root.get(), std::nullopt);
    // This guards against a layout that drops most of the thin segments, which would leave the
    // search little to find.
    ASSERT_GT(segments.size(), 500u);
    const QVSunburstHitTester tester(segments);
    std::uniform_real_distribution<double> angle(0, 2 * pi);
    // Radii up to 250 cover the centre disc, every ring out to 246, and the empty space beyond.
    std::uniform_real_distribution<double> radius(0, 250);
    for (int i = 0; i < 20000; ++i) {
        const QPointF point = polar(angle(random), radius(random));
        ASSERT_EQ(tester.indexAt(point, centre, 1.0), linearHit(segments, point, 1.0));
    }
    // Exactly on every boundary.
    for (const QVSunburstSegment &s : segments) {
        // Each sample sits exactly on a segment's start angle, which it shares with its
        // predecessor, so the tie rule is tested across the whole layout.
        const QPointF point = polar(s.startAngle, (s.innerRadius + s.outerRadius) / 2);
        ASSERT_EQ(tester.indexAt(point, centre, 1.0), linearHit(segments, point, 1.0));
    }
}

} // namespace
