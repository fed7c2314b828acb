#pragma once
// The chart's layout: the root's subtree as rings of segments whose angular
// widths are proportional to allocated sizes, and the hue positions of the
// folders among them. Pure functions over scan nodes.

#include "browser/sunburst/QVSunburstSegment.h"

#include <optional>

class QVSunburstLayout {
public:
    static constexpr uint64_t maximumDepth = 10;     // the outermost ring
    static constexpr double minimumSpan = 0.004;     // radians; narrower items are left out
    static constexpr double centreRadius = 50;       // the disc in the middle

    struct Ring {
        double innerRadius;
        double outerRadius;
    };
    // Radii of ring `depth` at drawing scale 1: five wide rings, then six
    // thin ones, 2 points apart.
    static Ring ringRadii(uint64_t depth);

    // Lays out `root`'s subtree. `rememberedPosition` is the hue position
    // remembered for the root: a root with exactly one subfolder hands it
    // down to that subfolder. A root of size 0 gives no segments; a volume
    // root fills only the used share of the circle, ending at 2π. Items of
    // the first ring too narrow to draw alone are drawn together (see
    // appendChildren()).
    static QVSunburstSegmentList layout(const QVScanNode *root, std::optional<double> rememberedPosition);

    // The same layout where it is quick enough for the main thread: it
    // reads no folder whose children are not in memory yet and at most
    // `readLimit` children in all. None where it would have to; then the
    // layout is made on a pool.
    static std::optional<QVSunburstSegmentList> quickLayout(const QVScanNode *root,
                                                            std::optional<double> rememberedPosition,
                                                            size_t readLimit);

    // The layout of what is in memory now: a folder whose children are
    // still in its scan database is drawn without its rings. `complete`
    // tells whether any was left so (the full layout then belongs on a
    // pool). Reads nothing: for the main thread.
    static QVSunburstSegmentList layoutAtHand(const QVScanNode *root, std::optional<double> rememberedPosition,
                                              bool *complete);

    // How many children a quick layout may still read; whether it passes
    // over folders not at hand (and has passed one) rather than give up.
    struct ReadBudget {
        size_t remaining;
        bool passesUnread = false;
        bool passedUnread = false;
    };

    // Appends the segments of `siblings` and their subtrees, spread over
    // [start, end] at ring `depth`, depth-first. Children are read only for
    // segments wide enough to be drawn and not in the outermost ring; the
    // children of a folder still in its scan database only when the largest
    // of them could be drawn. With a budget, false (and a partial list) as
    // soon as it would read more than the budget allows.
    //
    // An item narrower than the minimum span leaves its arc empty, except
    // in the first ring of `folder` (the siblings being its children, at
    // depth 0): there a run of consecutive such items (never the hidden
    // space) that together reach the minimum is drawn as one segment, so
    // that a folder of many small items still shows its ring.
    static bool appendChildren(QVScanNodeSpan siblings, double start, double end, uint64_t depth,
                               std::optional<double> rememberedPosition, QVSunburstSegmentList &into,
                               ReadBudget *budget = nullptr, const QVScanNode *folder = nullptr);

    // The position a node made the new root should remember: its segment's
    // position in the old layout, overridden by 0.02 for folders named
    // "video", "videos" or "movies" in any letter case; none otherwise.
    static std::optional<double> positionToRemember(const QVSunburstSegmentList &oldSegments,
                                                    const QVScanNode *newRoot);
    static bool hasMovieFolderName(const QVScanNode &node);

private:
    static bool layoutInto(const QVScanNode *root, std::optional<double> rememberedPosition, ReadBudget *budget,
                           QVSunburstSegmentList &into);
    static std::optional<QVScanNodeSpan> childrenToRead(const QVScanNode &node, ReadBudget *budget);
};
