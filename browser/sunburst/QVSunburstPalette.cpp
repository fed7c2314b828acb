/*
 * Maps a segment's node kind, palette position and ring to a colour, using the shared colours and
 * blends of QVColors for clones, folders, the accent and the glow.
 */
#include "browser/sunburst/QVSunburstPalette.h"

#include "appearance/QVColors.h"

QColor QVSunburstPalette::virtualItemColor()
{
    return QColor::fromRgbF(0.72f, 0.2f, 0.73f, 1.0f);
}

QColor QVSunburstPalette::otherItemColor()
{
    return QColor::fromRgbF(0.48f, 0.48f, 0.48f, 1.0f);
}

QColor QVSunburstPalette::segmentColor(const QVSunburstSegment &segment)
{
    // `segment.node` is dereferenced unchecked, so every segment passed in must carry a node.
    const QVScanNode &node = *segment.node;
    if (node.isVirtualNode())
        return virtualItemColor();
    if (node.isAPFSClone())
        return QVCloneColor();
    if (node.isDirectory() && !node.isAggregate())
        return QVPaletteColor(segment.colorPosition, double(segment.depth));
    return otherItemColor();
}

QColor QVSunburstPalette::rootColor(std::optional<double> rememberedPosition)
{
    return rememberedPosition ? QVPaletteColor(*rememberedPosition, 0.0) : QVAccentColor();
}

QColor QVSunburstPalette::glowColor(const QColor &highlighted)
{
    // A strong blend toward white at 0.82 alpha; drawGlow divides this alpha among its stroke
    // layers.
    QColor glow = QVBlendedTowardWhite(highlighted, 0.65);
    glow.setAlphaF(0.82f);
    return glow;
}
