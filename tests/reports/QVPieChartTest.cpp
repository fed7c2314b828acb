// The donut chart: where its wedges lie, what a point hits, hovering,
// clicks, and what it draws.

#include "appearance/QVColors.h"
#include "reports/QVPieChartGeometry.h"
#include "reports/QVPieChartView.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A 200 x 200 chart: centre (100, 100), radius 78, hole radius 35.88.
const QRectF bounds(0, 0, 200, 200);

// The point `distance` from the centre at `degrees` counted as the chart
// does: from three o'clock, counter-clockwise on screen.
QPointF pointAt(double degrees, double distance, QPointF centre = QPointF(100, 100))
{
    const double radians = degrees * std::numbers::pi / 180;
    return {centre.x() + distance * std::cos(radians), centre.y() - distance * std::sin(radians)};
}

std::vector<QVPieChartSegment> segments(const std::vector<uint64_t> &bytes)
{
    std::vector<QVPieChartSegment> result;
    for (size_t index = 0; index < bytes.size(); ++index)
        result.push_back({QString("S%1").arg(index), bytes[index], QVPaletteColor(double(index) / bytes.size(), 1)});
    return result;
}

} // namespace

TEST(QVPieChartGeometry, WedgesStartAtSixOClockAndTurnCounterClockwise)
{
    // Centred on the origin, so that distances along an axis are exact.
    const QVPieChartGeometry shape(QRectF(-100, -100, 200, 200), {1, 3});
    const QPointF o(0, 0);
    EXPECT_DOUBLE_EQ(shape.radius(), 78);
    EXPECT_DOUBLE_EQ(shape.holeRadius(), 78 * 0.46);
    EXPECT_DOUBLE_EQ(shape.startDegrees(0), -90);
    EXPECT_DOUBLE_EQ(shape.sweepDegrees(0), 90);
    EXPECT_DOUBLE_EQ(shape.startDegrees(1), 0);
    EXPECT_DOUBLE_EQ(shape.sweepDegrees(1), 270);

    struct Case {
        const char *where;
        QPointF point;
        int64_t index;
    };
    const double r = shape.radius();
    for (const Case &c : std::vector<Case>{
             {"straight below, in the ring", pointAt(-90, 60, o), 0},
             {"between six and three o'clock", pointAt(-45, 60, o), 0},
             {"straight right: the second starts there", pointAt(0, 60, o), 1},
             {"straight above", pointAt(90, 60, o), 1},
             {"just before six o'clock, from the left", pointAt(-90.001, 60, o), 1},
             {"on the hole's edge", QPointF(0, shape.holeRadius()), 0},
             {"inside the hole", pointAt(-45, shape.holeRadius() - 0.5, o), -1},
             {"on the outer margin", QPointF(0, r + 10), 0},
             {"past the outer margin", QPointF(0, r + 10.5), -1},
             {"the centre", o, -1}}) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(shape.indexAtPoint(c.point), c.index);
    }
}

TEST(QVPieChartGeometry, EveryPointOfTheRingHitsAWedgeEvenWhereFractionsRound)
{
    // Sevenths and tenths do not add up to one exactly in floating point;
    // zero-byte segments at either end take no part of the turn.
    for (const std::vector<uint64_t> &bytes : std::vector<std::vector<uint64_t>>{
             {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 3, 0, 7, 0}, {UINT64_MAX / 4, 1, UINT64_MAX / 4}}) {
        const QVPieChartGeometry shape(bounds, bytes);
        int64_t last = -1;
        for (size_t index = 0; index < bytes.size(); ++index)
            if (bytes[index])
                last = int64_t(index);
        EXPECT_DOUBLE_EQ(shape.endFraction(size_t(last)), 1.0);
        for (double fromSixOClock : {1e-9, 0.25, 0.5, 359.999999, 359.9999999999}) {
            SCOPED_TRACE(fromSixOClock);
            const int64_t hit = shape.indexAtPoint(pointAt(-90 + fromSixOClock, 60));
            ASSERT_GE(hit, 0);
            EXPECT_NE(bytes[size_t(hit)], 0u);
        }
        EXPECT_EQ(shape.indexAtPoint(pointAt(-90 - 1e-7, 60)), last);
    }
}

TEST(QVPieChartGeometry, NoBytesMeansNoWedges)
{
    for (const std::vector<uint64_t> &bytes : std::vector<std::vector<uint64_t>>{{}, {0, 0, 0}}) {
        const QVPieChartGeometry shape(bounds, bytes);
        EXPECT_EQ(shape.total(), 0u);
        EXPECT_EQ(shape.indexAtPoint(pointAt(-90, 60)), -1);
        EXPECT_EQ(shape.indexAtPoint(pointAt(45, 60)), -1);
    }
}

TEST(QVPieChartView, HoverIsReportedOnChangeOnlyAndLeavingFallsBackToTheSelection)
{
    QVPieChartView chart;
    chart.resize(200, 200);
    chart.setSegments(segments({1, 1, 1, 1}));
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    std::vector<int64_t> reported;
    chart.setHoverHandler([&](int64_t index) { reported.push_back(index); });

    // Quarters: 0 from six to three o'clock, 1 to twelve, 2 to nine, 3 back.
    QTest::mouseMove(&chart, pointAt(-60, 60).toPoint());
    QTest::mouseMove(&chart, pointAt(-30, 60).toPoint());
    QTest::mouseMove(&chart, pointAt(45, 60).toPoint());
    QTest::mouseMove(&chart, QPoint(100, 100));
    EXPECT_EQ(reported, (std::vector<int64_t>{0, 1, -1}));

    chart.setSelectedIndex(2);
    QTest::mouseMove(&chart, pointAt(-60, 60).toPoint());
    EXPECT_EQ(chart.displayedIndex(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart, &leave);
    EXPECT_EQ(reported.back(), 2);
    EXPECT_EQ(chart.hoveredIndex(), -1);
    EXPECT_EQ(chart.displayedIndex(), 2);
    EXPECT_EQ(chart.captionText(), "S2");
}

TEST(QVPieChartView, ClicksOnlyOnWedgesAndTheSelectionStaysTheOwners)
{
    QVPieChartView chart;
    chart.resize(200, 200);
    chart.setSegments(segments({1, 3}));
    std::vector<int64_t> clicked;
    chart.setClickHandler([&](int64_t index) { clicked.push_back(index); });
    QTest::mouseClick(&chart, Qt::LeftButton, {}, pointAt(-90, 60).toPoint());
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(100, 100));                // the hole
    QTest::mouseClick(&chart, Qt::LeftButton, {}, pointAt(0, 95).toPoint());        // past the ring
    QTest::mouseClick(&chart, Qt::LeftButton, {}, pointAt(90, 60).toPoint());
    EXPECT_EQ(clicked, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(chart.selectedIndex(), -1);
}

TEST(QVPieChartView, ShrinkingSegmentsDropsAHoverOrSelectionPastTheEnd)
{
    QVPieChartView chart;
    chart.resize(200, 200);
    chart.setSegments(segments({1, 1, 1, 1}));
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    // The pointer rests on the last wedge, which is also selected.
    QTest::mouseMove(&chart, pointAt(-100, 60).toPoint());
    chart.setSelectedIndex(3);
    ASSERT_EQ(chart.hoveredIndex(), 3);

    chart.setSegments(segments({1, 1}));
    // Halves now: the pointer is over the second, and the selection is gone.
    EXPECT_EQ(chart.hoveredIndex(), 1);
    EXPECT_EQ(chart.selectedIndex(), -1);
    EXPECT_EQ(chart.captionText(), "S1");

    // An index its owner set past the end is never drawn or named.
    chart.setHoveredIndex(7);
    EXPECT_EQ(chart.displayedIndex(), -1);
    EXPECT_EQ(chart.captionText(), "File types");
    EXPECT_FALSE(chart.grab().isNull());
}

TEST(QVPieChartView, DrawsTheFirstWedgeRightOfSixOClockInItsColour)
{
    QVPieChartView chart;
    chart.resize(200, 200);
    std::vector<QVPieChartSegment> wedges = {{"Videos", 1, QColor(200, 40, 40)}, {"Images", 3, QColor(40, 40, 200)}};
    chart.setSegments(wedges);
    const QImage image = chart.grab().toImage();
    const QPointF firstWedge = pointAt(-60, 60);
    const QPointF secondWedge = pointAt(120, 60);
    EXPECT_EQ(image.pixelColor(firstWedge.toPoint()).rgb(), QColor(200, 40, 40).rgb());
    EXPECT_EQ(image.pixelColor(secondWedge.toPoint()).rgb(), QColor(40, 40, 200).rgb());
    EXPECT_EQ(image.pixelColor(QPoint(100, 100)).rgb(), QVBackgroundColor().rgb());
    // Left of six o'clock belongs to the last wedge, not the first.
    EXPECT_EQ(image.pixelColor(pointAt(-120, 60).toPoint()).rgb(), QColor(40, 40, 200).rgb());

    // Selected, the first wedge is lighter and reaches past the ring.
    chart.setSelectedIndex(0);
    const QImage selected = chart.grab().toImage();
    const QColor lighter = selected.pixelColor(firstWedge.toPoint());
    EXPECT_GT(lighter.red(), 200);
    EXPECT_GT(lighter.green(), 40);
    EXPECT_EQ(selected.pixelColor(pointAt(-60, 78 + 4).toPoint()).rgb(), lighter.rgb());
    EXPECT_EQ(chart.captionText(), "Videos");
    EXPECT_EQ(chart.sizeText(), "1 B");
}
