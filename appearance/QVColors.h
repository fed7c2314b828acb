#pragma once
// The dark palette every view draws with, and the hue wheel of the chart
// segments. Each function builds a new colour; none holds state.

#include <QColor>
#include <QPalette>

QColor QVBackgroundColor();      // window, sheet and panel backgrounds
QColor QVPanelBackgroundColor(); // raised cards, bars and footers
QColor QVSeparatorColor();       // hairline separators
QColor QVPrimaryTextColor();
QColor QVSecondaryTextColor();
QColor QVAccentColor();          // the teal accent
QColor QVCloneColor();           // items that share their blocks with clones

// The desktop's status colours in their dark-mode shades.
QColor QVSystemBlueColor();
QColor QVSystemGreenColor();
QColor QVSystemOrangeColor();
QColor QVSystemRedColor();

// The colour of a chart segment: `position` places it on the hue wheel (its
// fractional part is used, so 1.25 gives the colour of 0.25); `depth` is its
// ring, 0 innermost. Deeper rings are more saturated and darker, down to
// fixed limits. Hues between 0.88 and 0.98 are never used.
QColor QVPaletteColor(double position, double depth);

// `color` moved `amount` (0..1) of the way toward white, its alpha kept: the
// highlight of a chart segment or wedge.
QColor QVBlendedTowardWhite(const QColor &color, double amount);

// The application palette (for the Fusion style) built from the colours above.
QPalette QVDarkPalette();
