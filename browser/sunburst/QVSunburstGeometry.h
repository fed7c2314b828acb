#pragma once
// Geometry shared by the chart's drawing, hit test and clicks. Angles are
// radians from the right of the centre growing clockwise on screen (y
// grows downwards), so a point at angle a and radius r lies at
// centre + r·(cos a, sin a).

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>

class QVSunburstGeometry {
public:
    // Radii are multiplied by this so the outermost ring (246) fits: at most
    // 1, less in a view smaller than about 1070 points.
    static double drawingScale(QSizeF viewSize);
    static QPointF centreOf(QRectF bounds);
    // Polar angle of `point` around `centre` in [0, 2π).
    static double angleOfPoint(QPointF point, QPointF centre);
    static double distance(QPointF point, QPointF centre);

    // The closed outline of an annular sector: the outer arc from start to
    // end, then the inner arc back. Radii before scaling. Arcs are
    // flattened finely enough to be smooth at any visible size.
    static QPolygonF pathFromStart(double start, double end, double inner, double outer, QPointF centre,
                                   double scale);
    // A rectangle holding the sector and its outline, for partial repaints.
    static QRectF sectorBounds(double start, double end, double inner, double outer, QPointF centre,
                               double scale, double margin);
};
