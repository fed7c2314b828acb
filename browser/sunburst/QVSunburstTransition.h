#pragma once
// How the chart moves from one root to the next, and what it draws on each
// frame of that move. Pure functions over two layouts.
//
// Going to an item that had a segment in the old layout zooms in from that
// segment; going to an item whose new layout shows the old root zooms out
// to it; any other change sweeps the new layout open.

#include "browser/sunburst/QVSunburstSegment.h"

#include <unordered_map>
#include <vector>

// The first segment of each node in a layout (a node appears at most once).
using QVSunburstNodeIndex = std::unordered_map<const QVScanNode *, int>;

class QVSunburstTransition {
public:
    enum Kind : uint64_t { None = 0, ZoomIn = 1, ZoomOut = 2 };

    struct RootChange {
        Kind kind = None;
        // Zoom in: index in the old layout of the new root's segment; zoom
        // out: index in the new layout of the old root's segment; else -1.
        int originIndex = -1;
    };
    static RootChange classify(const QVSunburstSegmentList &oldSegments, const QVSunburstSegmentList &newSegments,
                               const QVScanNode *oldRoot, const QVScanNode *newRoot);

    static QVSunburstNodeIndex indexByNode(const QVSunburstSegmentList &segments);

    // One segment to draw on a frame: whose colour and highlight it takes,
    // and the geometry and opacity of this frame.
    struct DrawItem {
        const QVSunburstSegment *segment;
        double startAngle;
        double endAngle;
        double innerRadius;
        double outerRadius;
        double alpha;
    };

    struct FrameState {
        Kind kind = None;
        bool hasOrigin = false;
        double transitionProgress = 0;
        double revealProgress = 1;
        double radialRevealProgress = 1;
        const QVSunburstSegmentList *oldSegments = nullptr;
        const QVSunburstSegmentList *newSegments = nullptr;
        const QVSunburstNodeIndex *oldByNode = nullptr;
        const QVSunburstNodeIndex *newByNode = nullptr;
    };
    // The segments of one frame in drawing order. Items whose alpha is 0 or
    // whose arc is empty are left out.
    static std::vector<DrawItem> drawList(const FrameState &state);

    // The node whose size the centre shows: the old root during the first
    // 52% of a zoom, else the current root. A sweep always shows the current root.
    static const QVScanNode *centreSizeNode(Kind kind, double transitionProgress, const QVScanNode *oldRoot,
                                            const QVScanNode *root);

    static double smoothstep(double t);
};
