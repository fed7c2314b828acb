/*
 * Draws the centre disc alone and checks that it stays within its radius at every scale. The
 * disc's byte-count text must stay readable down to scale 0.35. It also checks the text fitting
 * directly: full size where it fits, a smaller font where it must shrink, and no text where even
 * that cannot fit.
 */
#include "QVSunburstTestTree.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "browser/sunburst/QVSunburstLayout.h"
#include "browser/sunburst/QVSunburstRenderer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace sunburst_test;

namespace {

// The centre disc drawn alone onto a colour the chart never uses: whatever
// is not that colour was painted by the disc or its text, and must lie
// inside the disc. Pixels of neither colour inside it are the text's.
TEST(QVSunburstRendererTest, CentreTextStaysInsideTheDiscAtEveryScale)
{
    const QColor canvas(255, 0, 255);
    // The three counts give texts of different lengths, from a few digits to a long figure, and
    // each is drawn at six scales.
    for (const uint64_t bytes : {uint64_t(137'300'000), uint64_t(999'900'000'000), uint64_t(12)}) {
        const QVScanNodePtr node = build(file("f", bytes));
        for (const double scale : {1.0, 0.72, 0.5, 0.35, 0.25, 0.12}) {
            SCOPED_TRACE(QVFormatByteCount(bytes).toStdString() + " at scale " + std::to_string(scale));
            QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
            image.fill(canvas);
            const QPointF centre(120, 120);
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setRenderHint(QPainter::TextAntialiasing, true);
                QVSunburstRenderer::drawCentre(painter, centre, scale, node.get());
            }
            // A pixel counts as outside only when it lies more than 1 px beyond the radius, and as
            // text only when it lies more than 1 px inside. This leaves the antialiased rim to
            // either colour.
            const double radius = QVSunburstLayout::centreRadius * scale;
            int outside = 0;
            int text = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor color = image.pixelColor(x, y);
                    if (color == canvas)
                        continue;
                    // Distance is measured to the pixel's centre, hence the half-pixel offset.
                    const double distance = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                    if (distance > radius + 1.0)
                        ++outside;
                    else if (distance < radius - 1.0 && color != QVBackgroundColor())
                        ++text;
                }
            }
            EXPECT_EQ(outside, 0);
            // Below scale 0.35 the text may be dropped, so only containment is checked there.
            if (scale >= 0.35) {
                EXPECT_GT(text, 10); // still readable, not dropped
            }
        }
    }
}

TEST(QVSunburstRendererTest, FittedCentreTextKeepsTheFullSizeWhereItFits)
{
    const QString text = QVFormatByteCount(137'300'000);
    // At radius 50 the text fits at the full 17 px. At 25 it keeps every character but shrinks
    // until half its box's diagonal is at most 25. At 3 even that fails, and the text comes back
    // empty.
    const QVSunburstRenderer::CentreText full = QVSunburstRenderer::fittedCentreText(text, 50);
    EXPECT_EQ(full.text, text);
    EXPECT_EQ(full.font.pixelSize(), 17);

    const QVSunburstRenderer::CentreText small = QVSunburstRenderer::fittedCentreText(text, 25);
    EXPECT_EQ(small.text, text);
    EXPECT_LT(small.font.pixelSize(), 17);
    EXPECT_LE(std::hypot(small.size.width() / 2, small.size.height() / 2), 25.0);

    const QVSunburstRenderer::CentreText tiny = QVSunburstRenderer::fittedCentreText(text, 3);
    EXPECT_TRUE(tiny.text.isEmpty());
}

} // namespace
