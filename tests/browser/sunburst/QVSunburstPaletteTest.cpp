/*
 * Checks which colour a segment takes when its node carries several flags. Virtual wins over
 * clone, clone wins over the palette colour of a plain folder, and aggregate folders and files
 * fall back to grey. It also checks the root's colour with and without a remembered position, and
 * the glow made from black.
 */
#include "QVSunburstTestTree.h"

#include "appearance/QVColors.h"
#include "browser/sunburst/QVSunburstPalette.h"

#include <gtest/gtest.h>

using namespace sunburst_test;

namespace {

// A bare node at "/x" with the given flags. Only the segment's node, colour position and depth are
// filled, since these are the fields the colour checks use.
QVSunburstSegment segmentFor(bool directory, bool aggregate, bool virtualNode, bool clone, double position,
                             uint64_t depth)
{
    QVScanNodePtr node = QVScanNode::create("/x", directory);
    node->setAggregate(aggregate);
    node->setVirtualNode(virtualNode);
    node->setAPFSClone(clone);
    QVSunburstSegment segment;
    segment.node = node;
    segment.colorPosition = position;
    segment.depth = depth;
    return segment;
}

TEST(QVSunburstPalette, SegmentColorsInTheirPrecedence)
{
    const QColor purple = QColor::fromRgbF(0.72f, 0.2f, 0.73f, 1.0f);
    const QColor grey = QColor::fromRgbF(0.48f, 0.48f, 0.48f, 1.0f);
    const struct {
        const char *name;
        bool directory, aggregate, virtualNode, clone;
        QColor expected;
    } cases[] = {
        {"virtual wins over everything", true, false, true, true, purple},
        {"a clone", true, false, false, true, QVCloneColor()},
        {"a cloned file", false, false, false, true, QVCloneColor()},
        {"a folder: its palette colour", true, false, false, false, QVPaletteColor(0.4, 3.0)},
        {"an aggregate folder", true, true, false, false, grey},
        {"a file", false, false, false, false, grey},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses position 0.4 at depth 3, so a plain folder must get QVPaletteColor(0.4,
        // 3.0).
        const QVSunburstSegment segment = segmentFor(c.directory, c.aggregate, c.virtualNode, c.clone, 0.4, 3);
        EXPECT_EQ(QVSunburstPalette::segmentColor(segment).toRgb(), c.expected.toRgb());
    }
}

TEST(QVSunburstPalette, RootColorAndGlow)
{
    // With no remembered position the root takes the accent colour. With one, it takes the palette
    // colour at that position and depth 0.
    EXPECT_EQ(QVSunburstPalette::rootColor(std::nullopt).toRgb(), QVAccentColor().toRgb());
    EXPECT_EQ(QVSunburstPalette::rootColor(0.02).toRgb(), QVPaletteColor(0.02, 0).toRgb());

    // The glow of black has red 0.65 and alpha 0.82, each within 0.001.
    const QColor glow = QVSunburstPalette::glowColor(QColor::fromRgbF(0, 0, 0, 1));
    EXPECT_NEAR(glow.redF(), 0.65, 1e-3);
    EXPECT_NEAR(glow.alphaF(), 0.82, 1e-3);
}

} // namespace
