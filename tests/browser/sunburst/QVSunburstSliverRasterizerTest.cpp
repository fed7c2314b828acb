/*
 * Compares the sliver rasterizer with an antialiased QPainter fill of the same outline. Thin
 * sectors at several angles, rings and pixel ratios must match within Qt's coverage quantisation,
 * and something must actually be drawn. The rasterizer must also decline outlines it cannot fill,
 * returning false and leaving the image as it was, so that the caller can draw them another way.
 */
#include "browser/sunburst/QVSunburstGeometry.h"
#include "browser/sunburst/QVSunburstSliverRasterizer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// The size is in logical pixels, so a ratio of 2 doubles the pixel grid while the drawing
// coordinates stay the same.
QImage canvas(qreal ratio)
{
    QImage image(QSize(400, 300) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(27, 29, 35));
    return image;
}

// Returns the largest difference in any single colour channel over all pixels. Alpha is not
// compared.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// Thin sectors filled directly cover the same pixels, with the same edge
// coverage, as an antialiased QPainter fill.
TEST(QVSunburstSliverRasterizer, MatchesAnAntialiasedPainterFill)
{
    const struct {
        const char *name;
        double start, end, inner, outer;
        qreal ratio;
    } cases[] = {
        {"a sliver of the outer ring", 0.3, 0.304, 242, 246, 1},
        {"a long radial sliver at 45°", pi / 4, pi / 4 + 0.004, 52, 82, 1},
        {"pointing straight up", 1.5 * pi, 1.5 * pi + 0.01, 84, 114, 1},
        {"across the start of the circle", 2 * pi - 0.003, 2 * pi, 148, 178, 1},
        {"left, nearly horizontal", pi, pi + 0.006, 116, 146, 1},
        {"on a doubled pixel ratio", 2.0, 2.004, 180, 210, 2},
        {"a wider piece", 0.9, 1.2, 52, 82, 1},
    };
    const QPointF centre(200, 150);
    const QColor color(200, 90, 60);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One outline feeds both fills, so any difference comes from the rasterizing alone.
        const QPolygonF outline = QVSunburstGeometry::pathFromStart(c.start, c.end, c.inner, c.outer, centre, 0.6);
        QImage expected = canvas(c.ratio);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPolygon(outline);
        }
        QImage drawn = canvas(c.ratio);
        QVSunburstSliverRasterizer rasterizer(drawn);
        // fill returns true when it has drawn the outline itself.
        ASSERT_TRUE(rasterizer.fill(outline, color));
        EXPECT_LE(largestDifference(expected, drawn), 4); // Qt quantises its coverage
        // Guards against a match that holds only because neither side drew anything.
        EXPECT_NE(drawn, canvas(c.ratio)); // something was drawn
    }
}

TEST(QVSunburstSliverRasterizer, LeavesWhatItCannotFillToTheCaller)
{
    QImage image = canvas(1);
    const QImage untouched = image;
    QVSunburstSliverRasterizer rasterizer(image);
    // Centred at x 390 with radius 242, this sliver lies entirely past the image's right edge, 400
    // px away.
    const QPolygonF outside = QVSunburstGeometry::pathFromStart(0, 0.004, 242, 246, QPointF(390, 150), 1);
    // A half-circle piece, far wider than a sliver.
    const QPolygonF large = QVSunburstGeometry::pathFromStart(0, pi, 52, 82, QPointF(200, 150), 1);
    EXPECT_FALSE(rasterizer.fill(outside, Qt::red));
    EXPECT_FALSE(rasterizer.fill(large, Qt::red));
    // Neither declined fill may leave a trace on the image.
    EXPECT_EQ(image, untouched);
}

} // namespace
