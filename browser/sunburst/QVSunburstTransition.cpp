/*
 * Builds the frame's draw list for a change of root. classify calls it a zoom in when the new root
 * appears in the old layout, and a zoom out when the old root appears in the new one. drawList
 * then tweens shared nodes between their old and new arcs and fades items found in only one
 * layout. Without a zoom it runs a radial and angular reveal of the new layout. indexByNode
 * supplies the node-to-segment lookups that the zoom paths need.
 */
#include "browser/sunburst/QVSunburstTransition.h"

#include "browser/sunburst/QVSunburstLayout.h"

#include <algorithm>

namespace {

// Zoom in fades out old-only segments over the first 28% of progress; movement and fade-in use the
// remaining 72%.
constexpr double zoomInFadeOutEnd = 0.28;
// Zoom out keeps new-only segments invisible until 55% of progress.
constexpr double zoomOutFadeInStart = 0.55;
// Zoom progress at which the centre label changes from the old root's size to the new root's.
constexpr double centreSwitchProgress = 0.52;

int firstIndexOf(const QVSunburstSegmentList &segments, const QVScanNode *node)
{
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].node.get() == node)
            return int(i);
    return -1;
}

const QVSunburstSegment *counterpart(const QVSunburstSegmentList &segments, const QVSunburstNodeIndex &index,
                                     const QVScanNode *node)
{
    const auto found = index.find(node);
    return found == index.end() ? nullptr : &segments[size_t(found->second)];
}

double mix(double from, double to, double amount)
{
    return from + (to - from) * amount;
}

QVSunburstTransition::DrawItem at(const QVSunburstSegment &drawn, const QVSunburstSegment &geometry, double alpha)
{
    return {&drawn, geometry.startAngle, geometry.endAngle, geometry.innerRadius, geometry.outerRadius, alpha};
}

QVSunburstTransition::DrawItem between(const QVSunburstSegment &drawn, const QVSunburstSegment &from,
                                       const QVSunburstSegment &to, double amount)
{
    return {&drawn,
            mix(from.startAngle, to.startAngle, amount),
            mix(from.endAngle, to.endAngle, amount),
            mix(from.innerRadius, to.innerRadius, amount),
            mix(from.outerRadius, to.outerRadius, amount),
            1.0};
}

void appendIfVisible(std::vector<QVSunburstTransition::DrawItem> &items, const QVSunburstTransition::DrawItem &item)
{
    // Skips fully transparent items and arcs collapsed to zero or reversed width.
    if (item.alpha > 0 && item.startAngle < item.endAngle)
        items.push_back(item);
}

void appendZoomIn(const QVSunburstTransition::FrameState &state, std::vector<QVSunburstTransition::DrawItem> &items)
{
    const double p = state.transitionProgress;
    // For example, p = 0.14 gives a fade-out alpha of 0.5, and from p = 0.28 on it is 0.
    const double fadeOut = std::max(0.0, 1.0 - std::min(1.0, p / zoomInFadeOutEnd));
    for (const QVSunburstSegment &old : *state.oldSegments)
        if (!state.newByNode->count(old.node.get()))
            appendIfVisible(items, at(old, old, fadeOut));
    // Rescales the rest of the progress to 0–1 and eases it. For example, p = 0.64 gives 0.5, and
    // smoothstep keeps it at 0.5.
    const double e =
        QVSunburstTransition::smoothstep(std::clamp((p - zoomInFadeOutEnd) / (1.0 - zoomInFadeOutEnd), 0.0, 1.0));
    for (const QVSunburstSegment &now : *state.newSegments) {
        // Shared nodes glide from their old arc to their new one at full alpha. New-only segments
        // keep their final arc and fade in with the eased progress.
        if (const QVSunburstSegment *old = counterpart(*state.oldSegments, *state.oldByNode, now.node.get()))
            appendIfVisible(items, between(now, *old, now, e));
        else
            appendIfVisible(items, at(now, now, e));
    }
}

void appendZoomOut(const QVSunburstTransition::FrameState &state, std::vector<QVSunburstTransition::DrawItem> &items)
{
    const double p = state.transitionProgress;
    const double e = QVSunburstTransition::smoothstep(
        std::clamp((p - zoomOutFadeInStart) / (1.0 - zoomOutFadeInStart), 0.0, 1.0));
    for (const QVSunburstSegment &now : *state.newSegments)
        if (!state.oldByNode->count(now.node.get()))
            appendIfVisible(items, at(now, now, e));
    // Shared nodes move linearly with raw progress, drawn as the new segment; old-only segments
    // are not drawn during a zoom out.
    for (const QVSunburstSegment &old : *state.oldSegments)
        if (const QVSunburstSegment *now = counterpart(*state.newSegments, *state.newByNode, old.node.get()))
            appendIfVisible(items, between(*now, old, *now, p));
}

void appendReveal(const QVSunburstTransition::FrameState &state, std::vector<QVSunburstTransition::DrawItem> &items)
{
    // The radial progress grows every ring outward from the centre disc and also serves as alpha.
    // The sweep progress opens each arc from its start angle.
    const double t = std::clamp(state.radialRevealProgress, 0.0, 1.0);
    const double s = state.revealProgress;
    const double centre = QVSunburstLayout::centreRadius;
    for (const QVSunburstSegment &segment : *state.newSegments)
        appendIfVisible(items, {&segment, segment.startAngle,
                                segment.startAngle + (segment.endAngle - segment.startAngle) * s,
                                centre + (segment.innerRadius - centre) * t,
                                centre + (segment.outerRadius - centre) * t, t});
}

} // namespace

double QVSunburstTransition::smoothstep(double t)
{
    // Equal to 3t² − 2t³: 0 at 0, 0.5 at 0.5, 1 at 1, with zero slope at both ends.
    return t * t * (3.0 - 2.0 * t);
}

QVSunburstTransition::RootChange QVSunburstTransition::classify(const QVSunburstSegmentList &oldSegments,
                                                                const QVSunburstSegmentList &newSegments,
                                                                const QVScanNode *oldRoot, const QVScanNode *newRoot)
{
    // Without both roots there is no zoom, so a default RootChange is returned.
    if (!oldRoot || !newRoot)
        return {};
    // The new root found in the old layout means a zoom in to that segment. The old layout is
    // searched first, so it wins if both roots appear in each other's layouts.
    if (const int in = firstIndexOf(oldSegments, newRoot); in >= 0)
        return {ZoomIn, in};
    if (const int out = firstIndexOf(newSegments, oldRoot); out >= 0)
        return {ZoomOut, out};
    return {};
}

QVSunburstNodeIndex QVSunburstTransition::indexByNode(const QVSunburstSegmentList &segments)
{
    QVSunburstNodeIndex index;
    index.reserve(segments.size());
    // emplace keeps the first index when a node occurs twice, matching firstIndexOf.
    for (size_t i = 0; i < segments.size(); ++i)
        index.emplace(segments[i].node.get(), int(i));
    return index;
}

std::vector<QVSunburstTransition::DrawItem> QVSunburstTransition::drawList(const FrameState &state)
{
    std::vector<DrawItem> items;
    if (!state.newSegments)
        return items;
    // A zoom needs an origin, the old layout and both indexes. Without any of them the reveal
    // runs, whatever the kind.
    const bool zoom = state.hasOrigin && state.oldSegments && state.oldByNode && state.newByNode;
    items.reserve(state.newSegments->size() + (zoom ? state.oldSegments->size() : 0));
    if (zoom && state.kind == ZoomIn)
        appendZoomIn(state, items);
    else if (zoom && state.kind == ZoomOut)
        appendZoomOut(state, items);
    else
        appendReveal(state, items);
    return items;
}

const QVScanNode *QVSunburstTransition::centreSizeNode(Kind kind, double transitionProgress,
                                                       const QVScanNode *oldRoot, const QVScanNode *root)
{
    const bool zooming = kind == ZoomIn || kind == ZoomOut;
    // During a zoom the old root's size stays in the centre until 52% of progress; otherwise the
    // current root's is shown.
    if (zooming && oldRoot && transitionProgress < centreSwitchProgress)
        return oldRoot;
    return root;
}
