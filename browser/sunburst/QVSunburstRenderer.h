#pragma once
// Paints the chart's parts with a QPainter: segments with their colour,
// dimming and highlights, the centre disc with the root's size, and the
// empty-folder sign. Holds no state; the view and the benchmark share it.

#include "browser/sunburst/QVSunburstTransition.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QPointF>
#include <QRectF>

class QPainter;
class QPolygonF;
class QVSunburstSliverRasterizer;

class QVSunburstRenderer {
public:
    struct Highlight {
        const QVScanNode *selectedNode = nullptr;     // every other segment is dimmed
        const QVScanNode *listHoveredNode = nullptr;  // glows
        const QVSunburstSegment *hoveredSegment = nullptr; // under the pointer, flickers
        bool hoverBright = false;
    };

    static void fillBackground(QPainter &painter, QRectF bounds);
    // `slivers`, when given, fills the thinnest segments straight into the
    // painter's image.
    static void drawItems(QPainter &painter, const std::vector<QVSunburstTransition::DrawItem> &items,
                          QPointF centre, double scale, const Highlight &highlight,
                          QVSunburstSliverRasterizer *slivers = nullptr);
    // One segment with the given geometry (radii before scaling) and the
    // segment's own colour and highlight.
    static void drawSegment(QPainter &painter, const QVSunburstSegment &segment, double start, double end,
                            double inner, double outer, QPointF centre, double scale, double alpha,
                            const Highlight &highlight, QVSunburstSliverRasterizer *slivers = nullptr);
    // The centre disc and, when `sizeNode` is set, its size, fitted inside
    // the disc.
    static void drawCentre(QPainter &painter, QPointF centre, double scale, const QVScanNode *sizeNode);
    struct CentreText {
        QFont font;
        QString text; // elided when even the smallest font is too wide; empty when nothing fits
        QSizeF size;  // of the text's box
    };
    // The font and text that fit inside a disc of `radius` pixels.
    static CentreText fittedCentreText(const QString &text, double radius);
    // A circle and "This folder is empty", for a root of size 0.
    static void drawEmptyFolder(QPainter &painter, QPointF centre);

    // One segment whose outline is already made, stroked or not.
    static void drawOutline(QPainter &painter, const QPolygonF &outline, const QVSunburstSegment &segment,
                            double alpha, const Highlight &highlight, bool outlined);
    // The colour a segment is filled with, highlight included (alpha 1).
    static QColor fillColor(const QVSunburstSegment &segment, const Highlight &highlight);
};
