/*
 * Checks the colour functions against expected values within a tolerance. The fixed colours are
 * compared component by component in RGBA. The palette colour is compared in HSV through a
 * parameterized table of position and depth. It is also checked on inputs that are not finite
 * numbers. Blending toward white and the dark palette are checked for particular relations rather
 * than for every value.
 */
#include "appearance/QVColors.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// QColor keeps 16 bits per component and hue in hundredths of a degree.
constexpr double tolerance = 1.0 / 30000.0;

// Compares in floating point within `tolerance`, so a value need not be exactly representable in
// QColor's 16-bit components.
void expectRGBA(const QColor &color, double r, double g, double b, double a)
{
    EXPECT_NEAR(color.redF(), r, tolerance);
    EXPECT_NEAR(color.greenF(), g, tolerance);
    EXPECT_NEAR(color.blueF(), b, tolerance);
    EXPECT_NEAR(color.alphaF(), a, tolerance);
}

TEST(QVColorsTest, FixedColoursHaveTheirComponents)
{
    // Each case pairs a colour function with the RGBA it should give.
    struct {
        QColor (*function)();
        double r, g, b, a;
    } cases[] = {
        {QVBackgroundColor, 0.105, 0.114, 0.137, 1.0},
        {QVPanelBackgroundColor, 0.135, 0.145, 0.172, 1.0},
        {QVSeparatorColor, 1.0, 1.0, 1.0, 0.075},
        {QVPrimaryTextColor, 0.92, 0.92, 0.92, 1.0},
        {QVSecondaryTextColor, 0.62, 0.62, 0.62, 1.0},
        {QVAccentColor, 0.3, 0.88, 0.84, 1.0},
        {QVCloneColor, 0.43, 0.68, 0.86, 1.0},
    };
    for (const auto &c : cases) {
        // The trace names the colour by its hex value, so a failure shows which case it came from.
        SCOPED_TRACE(c.function().name(QColor::HexArgb).toStdString());
        expectRGBA(c.function(), c.r, c.g, c.b, c.a);
    }
}

// Position and depth are inputs; hue, saturation and brightness are the expected HSV output in the
// 0 to 1 range.
struct PaletteCase {
    double position;
    double depth;
    double hue;
    double saturation;
    double brightness;
};

class QVPaletteColorTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(QVPaletteColorTest, MapsPositionAndDepthToHueSaturationBrightness)
{
    const PaletteCase &c = GetParam();
    const QColor color = QVPaletteColor(c.position, c.depth);
    ASSERT_TRUE(color.isValid());
    EXPECT_NEAR(color.hsvHueF(), c.hue, tolerance) << c.position;
    EXPECT_NEAR(color.hsvSaturationF(), c.saturation, tolerance);
    EXPECT_NEAR(color.valueF(), c.brightness, tolerance);
    // Every palette colour is expected to be opaque.
    EXPECT_NEAR(color.alphaF(), 1.0, tolerance);
}

// The hue values fit 0.98 + 0.9 times the fractional position, wrapped into [0, 1). For example,
// position 0.5 gives 0.98 + 0.45 = 1.43, which wraps to 0.43. Saturation fits 0.64 + 0.025 per
// unit of depth, capped at 0.82. Brightness fits 0.97 − 0.012 per unit of depth, floored at 0.89.
// At depth 7.2 the brightness formula gives 0.8836, which is held at 0.89.
INSTANTIATE_TEST_SUITE_P(
    Table, QVPaletteColorTest,
    ::testing::Values(
        PaletteCase{0.0, 0, 0.98, 0.64, 0.97},
        PaletteCase{0.5, 0, 0.43, 0.64, 0.97},
        // Only the fractional part counts.
        PaletteCase{1.25, 0, 0.205, 0.64, 0.97},
        PaletteCase{0.25, 0, 0.205, 0.64, 0.97},
        PaletteCase{-0.75, 0, 0.205, 0.64, 0.97},
        // The wrap: 0.98 + 0.9 f passes 1 at f = 0.0222...
        PaletteCase{0.02, 0, 0.998, 0.64, 0.97},
        PaletteCase{0.03, 0, 0.007, 0.64, 0.97},
        // Just below 1: the last hue, just below 0.88.
        PaletteCase{0.999, 0, 0.8791, 0.64, 0.97},
        PaletteCase{0.5, 2, 0.43, 0.69, 0.946},
        PaletteCase{0.5, 6, 0.43, 0.79, 0.898},
        // Depth 7.2 reaches the saturation limit exactly; brightness is past its own.
        PaletteCase{0.5, 7.2, 0.43, 0.82, 0.89},
        PaletteCase{0.5, 8, 0.43, 0.82, 0.89},
        PaletteCase{0.5, 40, 0.43, 0.82, 0.89}));

TEST(QVColorsTest, PaletteColourOfAPositionThatIsNoNumberIsStillValid)
{
    // Both NaN and infinity are expected to give a valid colour with hue 0.98, the hue of position
    // 0.
    for (double position : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const QColor color = QVPaletteColor(position, 1);
        EXPECT_TRUE(color.isValid());
        EXPECT_NEAR(color.hsvHueF(), 0.98, tolerance);
    }
}

TEST(QVColorsTest, BlendTowardWhiteMovesEachComponentAndKeepsAlpha)
{
    // Each colour component moves halfway to 1: 0.2 → 0.6, 0.4 → 0.7, and 1.0 stays 1.0. Alpha
    // keeps its 0.5.
    const QColor half = QVBlendedTowardWhite(QColor::fromRgbF(0.2f, 0.4f, 1.0f, 0.5f), 0.5);
    expectRGBA(half, 0.6, 0.7, 1.0, 0.5);
}

TEST(QVColorsTest, DarkPaletteUsesTheBackgroundAndTextColours)
{
    const QPalette palette = QVDarkPalette();
    EXPECT_EQ(palette.color(QPalette::Window), QVBackgroundColor());
    EXPECT_EQ(palette.color(QPalette::WindowText), QVPrimaryTextColor());
    EXPECT_EQ(palette.color(QPalette::Text), QVPrimaryTextColor());
    EXPECT_EQ(palette.color(QPalette::Button), QVPanelBackgroundColor());
    // Dark: every background is darker than the text drawn on it.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button}) {
        // Each background role must be dark in its own right, not only darker than the text.
        EXPECT_LT(palette.color(role).lightnessF(), 0.25) << role;
        // A lightness gap above 0.6 between text and each background keeps text readable on all of
        // them.
        EXPECT_GT(palette.color(QPalette::Text).lightnessF() - palette.color(role).lightnessF(), 0.6) << role;
    }
    // Disabled text must look different from active text.
    EXPECT_NE(palette.color(QPalette::Disabled, QPalette::Text), palette.color(QPalette::Active, QPalette::Text));
}

} // namespace
