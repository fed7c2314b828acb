#pragma once
// Colours of the chart's segments and of its root, and the blends used to
// highlight them (blends toward white come from QVBlendedTowardWhite).
// Pure functions.

#include "browser/sunburst/QVSunburstSegment.h"

#include <QColor>

#include <optional>

class QVSunburstPalette {
public:
    // Tested in this order: virtual items purple, clones the clone colour,
    // folders their palette colour at their position and ring, anything
    // else (files, aggregates) grey.
    static QColor segmentColor(const QVSunburstSegment &segment);
    // The root's own colour: its remembered position at ring 0, else the accent.
    static QColor rootColor(std::optional<double> rememberedPosition);
    static QColor virtualItemColor();
    static QColor otherItemColor();
    // The glow around the item hovered in the list.
    static QColor glowColor(const QColor &highlighted);
};
