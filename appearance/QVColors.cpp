/*
 * Builds each colour afresh from fixed component values, holding no state. QVDarkPalette composes
 * them: blends toward black or white give the base, bevel and shadow shades, and the disabled
 * group dims the text and greys the selection. QVPaletteColor maps a chart position and a ring
 * depth to hue, saturation and brightness.
 */
#include "appearance/QVColors.h"

#include <algorithm>
#include <cmath>

QColor QVBackgroundColor()
{
    return QColor::fromRgbF(0.105f, 0.114f, 0.137f, 1.0f);
}

QColor QVPanelBackgroundColor()
{
    return QColor::fromRgbF(0.135f, 0.145f, 0.172f, 1.0f);
}

QColor QVSeparatorColor()
{
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.075f);
}

QColor QVPrimaryTextColor()
{
    return QColor::fromRgbF(0.92f, 0.92f, 0.92f, 1.0f);
}

QColor QVSecondaryTextColor()
{
    return QColor::fromRgbF(0.62f, 0.62f, 0.62f, 1.0f);
}

QColor QVAccentColor()
{
    return QColor::fromRgbF(0.3f, 0.88f, 0.84f, 1.0f);
}

QColor QVCloneColor()
{
    return QColor::fromRgbF(0.43f, 0.68f, 0.86f, 1.0f);
}

QColor QVSystemBlueColor()
{
    return QColor(0x0A, 0x84, 0xFF);
}

QColor QVSystemGreenColor()
{
    return QColor(0x30, 0xD1, 0x58);
}

QColor QVSystemOrangeColor()
{
    return QColor(0xFF, 0x9F, 0x0A);
}

QColor QVSystemRedColor()
{
    return QColor(0xFF, 0x45, 0x3A);
}

// The fractional part of `position`; 0 for a value that has none (NaN, ±∞),
// so a bad position still yields a valid colour.
static double paletteFraction(double position)
{
    if (!std::isfinite(position))
        return 0.0;
    return position - std::floor(position);
}

QColor QVPaletteColor(double position, double depth)
{
    // The fraction is squeezed into 0.9 of the wheel, starting at 0.98 and wrapping past 1.
    // Position 0.5 gives h 1.43 and hue 0.43; position 0 gives hue 0.98.
    const double h = paletteFraction(position) * 0.9 + 0.98;
    const double hue = h - std::floor(h);
    // Depth 0 gives saturation 0.64 and brightness 0.97. Each ring adds 0.025 and takes 0.012,
    // until about depth 7.2 reaches the 0.82 cap and about depth 6.67 reaches the 0.89 floor.
    const double saturation = std::min(0.64 + 0.025 * depth, 0.82);
    const double brightness = std::max(0.97 - 0.012 * depth, 0.89);
    return QColor::fromHsvF(float(hue), float(saturation), float(brightness), 1.0f);
}

// A colour `amount` (0..1) of the way from `from` to `to`.
static QColor blended(const QColor &from, const QColor &to, float amount)
{
    // Each channel is interpolated in a straight line. Alpha is set to 1, so the result is opaque
    // whatever the inputs' alpha.
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                            from.greenF() + (to.greenF() - from.greenF()) * amount,
                            from.blueF() + (to.blueF() - from.blueF()) * amount,
                            1.0f);
}

// The selection of lists: the rounded row selection's blue, opaque.
static QColor selectionColor()
{
    return QColor::fromRgbF(0.12f, 0.42f, 0.82f, 1.0f);
}

static void setDisabledColors(QPalette &palette)
{
    QColor dimmedText = QVSecondaryTextColor();
    dimmedText.setAlphaF(0.55f);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmedText);
    // A disabled list's selection takes the panel colour, so it no longer stands out as the active
    // blue.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QVPanelBackgroundColor());
}

QPalette QVDarkPalette()
{
    const QColor background = QVBackgroundColor();
    const QColor panel = QVPanelBackgroundColor();
    const QColor text = QVPrimaryTextColor();
    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    // The base behind list and text contents is the window background moved 20% toward black,
    // darker than both the window and the panel.
    palette.setColor(QPalette::Base, blended(background, Qt::black, 0.2f));
    palette.setColor(QPalette::AlternateBase, panel);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, QVSecondaryTextColor());
    palette.setColor(QPalette::Button, panel);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, panel);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, selectionColor());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QVAccentColor());
    palette.setColor(QPalette::LinkVisited, QVCloneColor());
    palette.setColor(QPalette::Light, blended(panel, Qt::white, 0.12f));
    palette.setColor(QPalette::Midlight, blended(panel, Qt::white, 0.06f));
    palette.setColor(QPalette::Mid, blended(background, Qt::black, 0.3f));
    palette.setColor(QPalette::Dark, blended(background, Qt::black, 0.5f));
    palette.setColor(QPalette::Shadow, Qt::black);
    setDisabledColors(palette);
    return palette;
}

QColor QVBlendedTowardWhite(const QColor &color, double amount)
{
    const QColor rgb = color.toRgb();
    // Each channel closes `amount` of its gap to 1, so red 0.2 at amount 0.5 becomes 0.6.
    const auto toWhite = [amount](float component) { return float(component + (1.0 - component) * amount); };
    return QColor::fromRgbF(toWhite(rgb.redF()), toWhite(rgb.greenF()), toWhite(rgb.blueF()), rgb.alphaF());
}
