#include "QVSunburstTestTree.h"

#include "appearance/QVColors.h"
#include "browser/sunburst/QVSunburstLayout.h"
#include "browser/sunburst/QVSunburstManualClock.h"
#include "browser/sunburst/QVSunburstPalette.h"
#include "browser/sunburst/QVSunburstView.h"
#include "platform/gui/QVReduceMotion.h"
#include "support/QVTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace sunburst_test;

namespace {

constexpr double pi = std::numbers::pi;

struct DelegateLog : QVSunburstViewDelegate {
    std::vector<QVScanNodePtr> chosen;
    int parentRequests = 0;
    std::vector<QVScanNodePtr> previews; // null: a preview ended
    void sunburstDidChooseNode(const QVScanNodePtr &node) override { chosen.push_back(node); }
    void sunburstDidRequestParent() override { ++parentRequests; }
    void sunburstDidPreviewNode(const QVScanNodePtr &node) override { previews.push_back(node); }
};

class QVSunburstViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVSetReduceMotionOverride(false);
        auto manual = std::make_unique<QVSunburstManualClock>();
        clock = manual.get();
        view.setClock(std::move(manual));
        view.setDelegate(&log);
        view.resize(600, 600); // scale 1: 600 × 0.46 ÷ 242 > 1
    }
    void TearDown() override { QVSetReduceMotionOverride(std::nullopt); }

    QPointF at(double angle, double radius) const
    {
        return view.chartCentre() + QPointF(std::cos(angle), std::sin(angle)) * radius;
    }
    const QVSunburstSegment *segmentNamed(const std::string &name) const
    {
        for (const QVSunburstSegment &segment : view.segments())
            if (segment.node->name() == name)
                return &segment;
        return nullptr;
    }
    QColor pixel(const QImage &image, QPointF point) const
    {
        return image.pixelColor(point.toPoint());
    }
    void click(QPointF point)
    {
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    }

    QVSunburstView view;
    QVSunburstManualClock *clock = nullptr;
    DelegateLog log;
};

bool closeTo(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor over(const QColor &top, double alpha, const QColor &bottom)
{
    const auto mix = [alpha](int t, int b) { return int(std::lround(b + (t - b) * alpha)); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// "q" spans [0, π/2]: on screen, angles grow clockwise from the right, so it
// lies in the lower right quadrant, in its palette colour.
TEST_F(QVSunburstViewTest, DrawsAngleZeroToRightAngleInTheLowerRightQuadrant)
{
    const QVScanNodePtr root = build(dir("r", {sizedDir("q", 100), file("rest", 300)}));
    view.setRootNode(root);
    const QImage image = view.grab().toImage();
    const QColor folder = QVPaletteColor(0.5, 0); // the only folder: the middle of the palette
    const QColor file = QColor::fromRgbF(0.48f, 0.48f, 0.48f);
    EXPECT_TRUE(closeTo(pixel(image, at(pi / 4, 67)), folder)) << pixel(image, at(pi / 4, 67)).name().toStdString();
    EXPECT_TRUE(closeTo(pixel(image, at(-pi / 4, 67)), file));   // upper right
    EXPECT_TRUE(closeTo(pixel(image, at(3 * pi / 4, 67)), file)); // lower left
    EXPECT_TRUE(closeTo(pixel(image, view.chartCentre() + QPointF(30, 30)), QVBackgroundColor())); // the disc
    EXPECT_TRUE(closeTo(pixel(image, at(pi / 4, 200)), QVBackgroundColor())); // no ring there
}

TEST_F(QVSunburstViewTest, DimsEverythingButTheSelection)
{
    const QVScanNodePtr root = build(dir("r", {sizedDir("q", 100), file("rest", 300)}));
    view.setRootNode(root);
    view.setSelectedNode(root->children()[1]); // "rest"
    const QImage image = view.grab().toImage();
    const QColor folder = QVPaletteColor(0.5, 0);
    EXPECT_TRUE(closeTo(pixel(image, at(pi / 4, 67)), over(folder, 0.32, QVBackgroundColor())))
        << pixel(image, at(pi / 4, 67)).name().toStdString();
    EXPECT_TRUE(closeTo(pixel(image, at(-pi / 4, 67)), QColor::fromRgbF(0.48f, 0.48f, 0.48f)));

    view.setSelectedNode(nullptr);
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi / 4, 67)), folder));
}

// "q" over [0, π/2] again, and three rings of over a thousand thin
// segments each beside it: a chart crowded enough to be drawn on the pool.
QVScanNodePtr crowdedTree()
{
    std::vector<Item> folders;
    for (int i = 0; i < 1100; ++i)
        folders.push_back(dir("d" + std::to_string(i), {dir("e", {file("f", 1)})}));
    return build(dir("r", {sizedDir("q", 1100 / 3), dir("rest", std::move(folders))}));
}

void waitForStaticChart(QVSunburstView &view)
{
    for (int round = 0; round < 2000 && view.isRenderingStaticChart(); ++round)
        QTest::qWait(5);
}

TEST_F(QVSunburstViewTest, ACrowdedChartAtRestArrivesFromThePoolAndNeverStale)
{
    const QVScanNodePtr root = crowdedTree();
    view.show();
    view.setRootNode(root);
    ASSERT_GT(view.segments().size(), 3000u);
    const QColor folder = view.colorForNode(root->children()[0].get());
    ASSERT_TRUE(folder.isValid());
    const QColor dimmedFolder = over(folder, 0.32, QVBackgroundColor());

    // Until the picture arrives: the bare background around the centre.
    const QImage placeholder = view.grab().toImage();
    EXPECT_TRUE(view.isRenderingStaticChart());
    EXPECT_TRUE(closeTo(pixel(placeholder, at(pi / 4, 67)), QVBackgroundColor()));
    waitForStaticChart(view);
    ASSERT_FALSE(view.isRenderingStaticChart());
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi / 4, 67)), folder));

    // A selection starts a new picture; meanwhile the previous one stays.
    view.setSelectedNode(root->children()[1]);
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi / 4, 67)), folder));
    EXPECT_TRUE(view.isRenderingStaticChart());
    // Cleared again before that picture is back: the dimmed one it brings
    // is out of date and must not be shown.
    view.setSelectedNode(nullptr);
    waitForStaticChart(view);
    ASSERT_FALSE(view.isRenderingStaticChart());
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi / 4, 67)), folder));

    view.setSelectedNode(root->children()[1]);
    (void)view.grab();
    waitForStaticChart(view);
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi / 4, 67)), dimmedFolder)) << pixel(view.grab().toImage(), at(pi / 4, 67)).name().toStdString() << folder.name().toStdString() << dimmedFolder.name().toStdString();
}

TEST_F(QVSunburstViewTest, HoverAndListHoverBrightenTheirSegment)
{
    QApplication::setActiveWindow(&view);
    const QVScanNodePtr root = build(dir("r", {sizedDir("q", 100), file("rest", 300)}));
    view.setRootNode(root);
    const QColor folder = QVPaletteColor(0.5, 0);
    const auto blended = [](const QColor &c, double amount) { return over(QColor(Qt::white), amount, c); };

    view.setHoveredSegmentAndStartFlicker(segmentNamed("q"));
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi / 4, 67)), blended(folder, 0.3)));
    clock->advance(0.11); // the flicker's dim phase
    EXPECT_FALSE(view.hoverFlickerBright());
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi / 4, 67)), blended(folder, 0.08)));
    view.stopHoverFlicker();

    view.setListHoveredNode(root->children()[0]);
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi / 4, 67)), blended(folder, 0.34)));
}

// Items too small to draw alone are drawn as one grey segment standing for
// them all; the items themselves have none. Selecting one of them, or any
// item the chart does not draw, dims nothing: the whole chart would turn
// grey for it.
TEST_F(QVSunburstViewTest, ASelectionTheChartDoesNotDrawDimsNothing)
{
    std::vector<Item> files;
    for (int i = 0; i < 3000; ++i)
        files.push_back(file("f" + std::to_string(i), 4096));
    const QVScanNodePtr root = build(dir("many", files));
    const QVScanNodePtr tiny = root->children()[1234];
    const QColor grey = QColor::fromRgbF(0.48f, 0.48f, 0.48f);
    view.setRootNode(root);
    ASSERT_EQ(view.segments().size(), 1u);
    for (double angle : {pi / 4, pi, 1.75 * pi})
        EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(angle, 67)), grey)) << angle;
    EXPECT_FALSE(view.colorForNode(tiny.get()).isValid());
    view.setSelectedNode(tiny);
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi, 67)), grey))
        << pixel(view.grab().toImage(), at(pi, 67)).name().toStdString();

    const QVScanNodePtr mixed = build(dir("r", {sizedDir("q", 100000), file("speck", 1)}));
    view.setRootNode(mixed);
    view.setSelectedNode(mixed->children()[1]);
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi, 67)), QVPaletteColor(0.5, 0)));
}

TEST_F(QVSunburstViewTest, EmptyFolder)
{
    view.setRootNode(build(sizedDir("empty", 0)));
    const QImage image = view.grab().toImage();
    const QPointF centre = view.chartCentre();
    // The circle of diameter 128, no centre disc with a size.
    EXPECT_FALSE(closeTo(pixel(image, centre + QPointF(64, 0)), QVBackgroundColor(), 1));
    EXPECT_TRUE(closeTo(pixel(image, centre + QPointF(40, 0)), QVBackgroundColor(), 0));
    bool sizeText = false;
    for (int x = -30; x <= 30; ++x)
        sizeText = sizeText || !closeTo(pixel(image, centre + QPointF(x, 0)), QVBackgroundColor(), 0);
    EXPECT_FALSE(sizeText);
    // "This folder is empty" from 82 points below the centre.
    int textPixels = 0;
    for (int y = 82; y < 100; ++y)
        for (int x = -80; x <= 80; ++x)
            textPixels += !closeTo(pixel(image, centre + QPointF(x, y)), QVBackgroundColor(), 8);
    EXPECT_GT(textPixels, 40);
}

TEST_F(QVSunburstViewTest, Clicks)
{
    const QVScanNodePtr top = build(dir("top", {dir("r", {dir("q", {file("q1", 100)}), file("rest", 300)})}));
    const QVScanNodePtr r = top->children()[0];

    view.setRootNode(top); // no parent: a click on the centre does nothing
    click(view.chartCentre());
    EXPECT_EQ(log.parentRequests, 0);

    view.setRootNode(r);
    click(view.chartCentre() + QPointF(10, 10));
    EXPECT_EQ(log.parentRequests, 1);

    click(at(pi / 4, 100)); // q1
    ASSERT_EQ(log.chosen.size(), 1u);
    EXPECT_EQ(log.chosen[0]->name(), "q1");
    EXPECT_EQ(view.selectedNode(), log.chosen[0]);

    click(at(pi / 4, 83));        // between the rings
    click(at(1.75 * pi, 100));    // an empty arc of the second ring
    click(at(pi / 4, 240));       // beyond the rings
    EXPECT_EQ(log.chosen.size(), 1u);
    EXPECT_EQ(view.selectedNode(), log.chosen[0]);
    EXPECT_EQ(log.parentRequests, 1);
}

TEST_F(QVSunburstViewTest, PreviewAfterARestAndANilPreviewOnlyAfterAShownOne)
{
    const QVScanNodePtr root = build(dir("r", {sizedDir("q", 100), file("rest", 300)}));
    view.setRootNode(root);
    const QVSunburstSegment *q = segmentNamed("q");
    const QVSunburstSegment *rest = segmentNamed("rest");

    // Leaving before the second is up: nothing at all.
    view.setHoveredSegmentAndStartFlicker(q);
    EXPECT_TRUE(view.isHoverFlickering());
    clock->advance(0.9);
    view.setHoveredSegmentAndStartFlicker(nullptr);
    EXPECT_FALSE(view.isHoverFlickering());
    clock->advance(2.0);
    EXPECT_TRUE(log.previews.empty());

    // Resting: the preview, once; moving within the segment changes nothing.
    view.setHoveredSegmentAndStartFlicker(q);
    clock->advance(0.99);
    EXPECT_TRUE(log.previews.empty());
    view.setHoveredSegmentAndStartFlicker(q);
    clock->advance(0.02);
    ASSERT_EQ(log.previews.size(), 1u);
    EXPECT_EQ(log.previews[0], q->node);
    EXPECT_TRUE(view.hoverSummaryVisible());

    // Another segment: the shown preview ends, the next comes a second later.
    view.setHoveredSegmentAndStartFlicker(rest);
    ASSERT_EQ(log.previews.size(), 2u);
    EXPECT_EQ(log.previews[1], nullptr);
    clock->advance(1.0);
    ASSERT_EQ(log.previews.size(), 3u);
    EXPECT_EQ(log.previews[2], rest->node);

    // Leaving the view ends it.
    view.stopHoverFlicker();
    ASSERT_EQ(log.previews.size(), 4u);
    EXPECT_EQ(log.previews[3], nullptr);
    view.stopHoverFlicker();
    EXPECT_EQ(log.previews.size(), 4u);
}

// A preview comes only for the segment still under the pointer, however the
// hover changed in between.
TEST_F(QVSunburstViewTest, NoPreviewForASegmentNoLongerHovered)
{
    const QVScanNodePtr root = build(dir("r", {sizedDir("q", 100), file("rest", 300)}));
    view.setRootNode(root);
    const QVSunburstSegment *q = segmentNamed("q");
    const QVSunburstSegment *rest = segmentNamed("rest");
    const struct {
        const char *name;
        std::function<void()> interruption;
    } cases[] = {
        {"moved to another segment", [&] { view.setHoveredSegmentAndStartFlicker(rest); }},
        {"left the chart", [&] { view.stopHoverFlicker(); }},
        {"left and came back", [&] {
             view.stopHoverFlicker();
             clock->advance(0.2);
             view.setHoveredSegmentAndStartFlicker(q);
         }},
        {"the root changed", [&] { view.setRootNode(root); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view.stopHoverFlicker();
        log.previews.clear();
        view.setHoveredSegmentAndStartFlicker(segmentNamed("q"));
        clock->advance(0.5);
        c.interruption();
        clock->advance(0.6); // the first hover's second is over
        for (const QVScanNodePtr &preview : log.previews)
            EXPECT_NE(preview, root->children()[0]) << "a preview of q after it stopped being hovered";
        q = segmentNamed("q");
        rest = segmentNamed("rest");
    }
}

TEST_F(QVSunburstViewTest, PointerMovesFollowTheSegmentUnderThePointer)
{
    const QVScanNodePtr root = build(dir("r", {sizedDir("q", 100), file("rest", 300)}));
    view.setRootNode(root);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    QTest::mouseMove(&view, at(pi / 4, 67).toPoint());
    ASSERT_NE(view.hoveredSegment(), nullptr);
    EXPECT_EQ(view.hoveredSegment()->node->name(), "q");
    QTest::mouseMove(&view, at(pi / 4, 70).toPoint()); // within the same segment
    EXPECT_EQ(view.hoveredSegment()->node->name(), "q");
    QTest::mouseMove(&view, at(pi, 67).toPoint());
    EXPECT_EQ(view.hoveredSegment()->node->name(), "rest");
    QTest::mouseMove(&view, at(pi, 83).toPoint()); // between rings
    EXPECT_EQ(view.hoveredSegment(), nullptr);
    QTest::mouseMove(&view, at(pi, 67).toPoint());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(view.hoveredSegment(), nullptr);
    EXPECT_FALSE(view.isHoverFlickering());
}

TEST_F(QVSunburstViewTest, ReducedMotion)
{
    QVSetReduceMotionOverride(true);
    const QVScanNodePtr root = build(dir("r", {dir("q", {file("q1", 100)}), file("rest", 300)}));
    view.setRootNode(root);
    view.setRootNode(root->children()[0], true);
    EXPECT_EQ(view.transitionKind(), QVSunburstTransition::None);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_FALSE(view.hasTransitionOldSegments());

    view.prepareInitialRevealFromCenter();
    EXPECT_EQ(view.radialRevealProgress(), 1.0);

    view.setHoveredSegmentAndStartFlicker(&view.segments()[0]);
    EXPECT_FALSE(view.isHoverFlickering());
    EXPECT_TRUE(view.hoverFlickerBright());
    clock->advance(0.5);
    EXPECT_TRUE(view.hoverFlickerBright());
    EXPECT_TRUE(log.previews.empty());
    clock->advance(0.5);
    ASSERT_EQ(log.previews.size(), 1u);
    EXPECT_EQ(log.previews[0]->name(), "q1");
}

TEST_F(QVSunburstViewTest, TwoQuickRootChangesOnlyTheSecondCompletionClears)
{
    const QVScanNodePtr root = build(dir("r", {dir("A", {dir("A1", {file("x", 100)}), file("A2", 50)}), file("B", 50)}));
    const QVScanNodePtr A = root->children()[0];
    const QVScanNodePtr A1 = A->children()[0];
    view.setRootNode(root);
    view.setRootNode(A, true);
    EXPECT_EQ(view.transitionKind(), QVSunburstTransition::ZoomIn);
    clock->advance(0.3);
    view.setRootNode(A1, true);
    EXPECT_EQ(view.transitionKind(), QVSunburstTransition::ZoomIn);
    clock->advance(0.45); // past the end of the first change's 0.68 s
    EXPECT_EQ(view.transitionKind(), QVSunburstTransition::ZoomIn);
    EXPECT_TRUE(view.hasTransitionOldSegments());
    EXPECT_EQ(view.transitionOldRoot(), A);
    clock->advance(0.3);
    EXPECT_EQ(view.transitionKind(), QVSunburstTransition::None);
    EXPECT_FALSE(view.hasTransitionOldSegments());
    EXPECT_EQ(view.transitionOldRoot(), nullptr);
    EXPECT_EQ(view.rootNode(), A1);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.transitionProgress(), 1.0);
}

// The picture at rest may be drawn while an animation is still under way;
// it must show the chart at rest, not the frame of that moment.
TEST_F(QVSunburstViewTest, ThePictureAtRestIsNeverAFrameOfTheAnimation)
{
    const QVScanNodePtr root = build(dir("r", {dir("A", {file("x", 100)}), dir("B", {file("y", 50)})}));
    view.show();
    view.setRootNode(root->children()[0]);
    (void)view.grab();
    view.setRootNode(root->children()[1], true); // a sibling: the sweep opens from almost nothing
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi, 67)), QVBackgroundColor()));
    clock->advance(0.7);
    ASSERT_FALSE(view.isAnimating());
    EXPECT_TRUE(closeTo(pixel(view.grab().toImage(), at(pi, 67)), QColor::fromRgbF(0.48f, 0.48f, 0.48f)));
}

TEST_F(QVSunburstViewTest, CentreShowsTheOldSizeOnlyDuringAZoom)
{
    const QVScanNodePtr root = build(dir("r", {dir("A", {file("x", 100)}), dir("B", {file("y", 50)})}));
    const QVScanNodePtr A = root->children()[0], B = root->children()[1];
    view.setRootNode(root);
    view.setRootNode(A, true); // zoom in
    clock->advance(0.1);
    EXPECT_EQ(view.centreSizeNode(), root.get());
    clock->advance(0.58);
    EXPECT_EQ(view.centreSizeNode(), A.get());

    view.setRootNode(B, true); // a sibling: sweep
    EXPECT_EQ(view.transitionKind(), QVSunburstTransition::None);
    EXPECT_EQ(view.revealProgress(), 0.02);
    clock->advance(0.1);
    EXPECT_EQ(view.centreSizeNode(), B.get());
    EXPECT_GT(view.revealProgress(), 0.02);
    clock->advance(0.6);
    EXPECT_EQ(view.revealProgress(), 1.0);

    view.setRootNode(root, true); // the parent: zoom out
    EXPECT_EQ(view.transitionKind(), QVSunburstTransition::ZoomOut);
    clock->advance(0.1);
    EXPECT_EQ(view.centreSizeNode(), B.get());
}

TEST_F(QVSunburstViewTest, RootChangeEndsTheInitialReveal)
{
    const QVScanNodePtr root = build(dir("r", {dir("A", {file("x", 100)}), file("B", 50)}));
    view.setRootNode(root);
    view.prepareInitialRevealFromCenter();
    EXPECT_EQ(view.radialRevealProgress(), 0.0);
    view.animateInitialRevealFromCenter();
    clock->advance(0.2);
    const double midway = view.radialRevealProgress();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    view.setRootNode(root->children()[0], true);
    EXPECT_EQ(view.radialRevealProgress(), 1.0);
    clock->advance(1.0);
    EXPECT_EQ(view.radialRevealProgress(), 1.0);

    // Undisturbed, the reveal ends at 1 after 0.72 s.
    view.setRootNode(root);
    view.prepareInitialRevealFromCenter();
    view.animateInitialRevealFromCenter();
    clock->advance(0.71);
    EXPECT_LT(view.radialRevealProgress(), 1.0);
    clock->advance(0.05);
    EXPECT_EQ(view.radialRevealProgress(), 1.0);
    EXPECT_FALSE(view.isAnimating());
}

TEST_F(QVSunburstViewTest, ColoursForTheBrowser)
{
    const QVScanNodePtr root =
        build(dir("r", {dir("A", {dir("A1", {file("x", 100)}), file("y", 50)}), dir("B", {file("z", 50)})}));
    const QVScanNodePtr A = root->children()[0];
    view.setRootNode(root);
    EXPECT_EQ(view.rootColor().toRgb(), QVAccentColor().toRgb());
    const double positionOfA = segmentNamed("A")->colorPosition;
    EXPECT_EQ(view.colorForNode(A.get()).toRgb(), QVPaletteColor(positionOfA, 0).toRgb());
    EXPECT_FALSE(view.colorForNode(root.get()).isValid());

    // Entered from its segment, A keeps its hue and hands it to its one subfolder.
    view.setRootNode(A);
    EXPECT_EQ(view.rootColor().toRgb(), QVPaletteColor(positionOfA, 0).toRgb());
    EXPECT_DOUBLE_EQ(segmentNamed("A1")->colorPosition, positionOfA);

    // A folder named "Movies" remembers 0.02 however it was reached.
    const QVScanNodePtr movies = build(dir("Movies", {dir("m", {file("f", 10)})}));
    view.setRootNode(movies);
    EXPECT_EQ(view.rootColor().toRgb(), QVPaletteColor(0.02, 0).toRgb());
    EXPECT_DOUBLE_EQ(segmentNamed("m")->colorPosition, 0.02);
}

// With a tree read from a scan database, the loads the first layout needs
// happen on the pool before the chart is shown, none in its first paint.
TEST_F(QVSunburstViewTest, PreparesTheLayoutOffTheMainThread)
{
    auto loads = std::make_shared<LoadLog>();
    const QVScanNodePtr root =
        build(dir("Disk", {dir("A", {dir("A1", {file("x", 100)}), file("y", 50)}), dir("B", {file("z", 50)})}), loads);
    bool ready = false;
    view.prepareRootNode(root, [&] { ready = true; });
    ASSERT_TRUE(qvtest::spinUntil([&] { return ready; }));
    EXPECT_EQ(loads->calls, 4); // Disk, A, A1, B
    view.setRootNode(root);
    view.show();
    (void)view.grab();
    EXPECT_EQ(loads->callsOnMainThread, 0);
    EXPECT_EQ(loads->calls, 4);
    EXPECT_EQ(view.segments().size(), 6u);
}

// Zooming into a folder gives it the hue of its segment; the layout made on
// the pool for it is made with that hue, so showing it needs no layout on
// the main thread (one with another hue would be made again there, reading
// whatever a saved scan still has to read).
TEST_F(QVSunburstViewTest, APreparedZoomIsShownWithoutAnotherLayout)
{
    // Disk › A › c1 › … › c11 › leaf: only a chart rooted at A reaches c10's
    // children.
    Item chain = file("leaf", 100);
    for (int depth = 11; depth >= 1; --depth)
        chain = dir("c" + std::to_string(depth), {chain});
    auto loads = std::make_shared<LoadLog>();
    const QVScanNodePtr root = build(dir("Disk", {dir("A", {chain, file("y", 50)}), dir("B", {file("z", 80)})}), loads);
    bool ready = false;
    view.prepareRootNode(root, [&] { ready = true; });
    ASSERT_TRUE(qvtest::spinUntil([&] { return ready; }));
    view.setRootNode(root);
    const QVScanNodePtr a = root->children()[0];
    ASSERT_EQ(a->name(), "A");
    const std::optional<double> position = QVSunburstLayout::positionToRemember(view.segments(), a.get());
    ASSERT_TRUE(position);

    ready = false;
    view.prepareRootNode(a, [&] { ready = true; });
    ASSERT_TRUE(qvtest::spinUntil([&] { return ready; }));
    const size_t layoutsBefore = view.layoutsMadeWhenShown();
    view.setRootNode(a, true);
    EXPECT_EQ(loads->callsOnMainThread, 0);
    EXPECT_EQ(view.layoutsMadeWhenShown(), layoutsBefore);
    EXPECT_EQ(view.rootColor().toRgb(), QVSunburstPalette::rootColor(position).toRgb());
}

} // namespace
