#pragma once
// Fills small convex polygons straight into an image, with exact area
// coverage at the edges (the same antialiasing a QPainter gives), for the
// thousands of thin segments of a crowded chart: a QPainter call costs
// about a microsecond each however small the shape, this a fraction of it.
// Only opaque colours; only polygons wholly inside the image.

#include <QColor>
#include <QPolygonF>

#include <vector>

class QImage;

class QVSunburstSliverRasterizer {
public:
    // `image` must be Format_ARGB32_Premultiplied and outlive the
    // rasterizer; its device pixel ratio scales the coordinates.
    explicit QVSunburstSliverRasterizer(QImage &image);

    // Fills `polygon` (logical coordinates) with the opaque `color`; false
    // when the polygon is too large or reaches outside the image, so the
    // caller draws it another way.
    bool fill(const QPolygonF &polygon, const QColor &color);

    static constexpr int maximumSide = 96; // pixels of the bounding box

private:
    void accumulateLine(QPointF from, QPointF to, int width, int height);

    uchar *bits_;
    qsizetype bytesPerLine_;
    int width_;
    int height_;
    double ratio_;
    // Cells of the polygon's box, zero outside a fill; rows are touched only
    // between their first and last crossed cell, so only those are read
    // and cleared again.
    std::vector<float> coverage_;
    std::vector<int> rowFirst_;
    std::vector<int> rowLast_;
};
