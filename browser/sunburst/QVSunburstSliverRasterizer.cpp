/*
 * Fills a polygon's bounding box by exact area coverage. Each edge adds signed area and cover into
 * a float grid, one cell per device pixel, and each row is then summed left to right into a
 * coverage fraction. That fraction is blended into the image's premultiplied ARGB pixels. The grid
 * is zero between fills because the summing pass clears every cell it reads, and the per-row first
 * and last cells limit both the summing and the clearing.
 */
#include "browser/sunburst/QVSunburstSliverRasterizer.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <utility>

// The grid holds the largest box, 98 by 96 cells, but each fill lays its rows out with the stride
// of its own box width.
QVSunburstSliverRasterizer::QVSunburstSliverRasterizer(QImage &image)
    : bits_(image.bits()),
      bytesPerLine_(image.bytesPerLine()),
      width_(image.width()),
      height_(image.height()),
      ratio_(image.devicePixelRatio()),
      coverage_(size_t(maximumSide + 2) * size_t(maximumSide), 0.0f),
      rowFirst_(size_t(maximumSide), 0),
      rowLast_(size_t(maximumSide), -1)
{
}

// Adds the signed area a line leaves to its right in each cell it crosses
// (and the cover to the cells after it, recovered by the row sums below).
// Cell (x, y) is the pixel square [x, x+1] × [y, y+1].
void QVSunburstSliverRasterizer::accumulateLine(QPointF from, QPointF to, int width, int height)
{
    // Horizontal edges enclose no area in this scheme and are skipped.
    if (from.y() == to.y())
        return;
    // Downward edges add and upward ones subtract, so inside a closed polygon the row sums reach
    // ±1 whichever way it winds.
    const float direction = from.y() < to.y() ? 1.0f : -1.0f;
    if (from.y() > to.y())
        std::swap(from, to);
    const double dxdy = (to.x() - from.x()) / (to.y() - from.y());
    double x = from.x();
    const int firstRow = std::max(0, int(std::floor(from.y())));
    const int endRow = std::min(height, int(std::ceil(to.y())));
    for (int y = firstRow; y < endRow; ++y) {
        float *row = coverage_.data() + size_t(y) * size_t(width);
        // `dy` is the part of the edge's height that lies within row y, trimmed at the edge's
        // ends.
        const double dy = std::min(double(y + 1), to.y()) - std::max(double(y), from.y());
        const double xNext = x + dxdy * dy;
        const float d = float(dy) * direction;
        // Rounding can carry a step a hair past the box; keep it inside.
        const double x0 = std::clamp(std::min(x, xNext), 0.0, double(width - 2));
        const double x1 = std::clamp(std::max(x, xNext), 0.0, double(width - 2));
        const double x0Floor = std::floor(x0);
        const int x0i = int(x0Floor);
        const double x1Ceil = std::ceil(x1);
        const int x1i = int(x1Ceil);
        rowFirst_[size_t(y)] = std::min(rowFirst_[size_t(y)], x0i);
        // The span reaches one cell past the crossing so that the carried cover is summed and
        // cleared.
        rowLast_[size_t(y)] = std::max(rowLast_[size_t(y)], std::min(x1i + 1, width - 1));
        if (x1i <= x0i + 1) {
            // When the step stays within about one cell, the area splits at the step's mean x. For
            // example, d = 1 with x from 3.2 to 3.6 gives middle 0.4, so cell 3 gets 0.6 and cell
            // 4 gets 0.4. The running sum is then 0.6 at cell 3 and 1 from cell 4 on.
            const float middle = float(0.5 * (x + xNext) - x0Floor);
            row[x0i] += d - d * middle;
            row[x0i + 1] += d * middle;
        } else {
            // For a slanted step across several cells, the amounts are cell-to-cell increases of
            // covered area. a0 is the triangle in the first cell, am the corner in the last, and
            // each cell between adds the slope s. They total d, so every cell past the edge
            // carries the full cover.
            const double s = 1.0 / (x1 - x0);
            const double x0f = x0 - x0Floor;
            const double a0 = 0.5 * s * (1.0 - x0f) * (1.0 - x0f);
            const double x1f = x1 - x1Ceil + 1.0;
            const double am = 0.5 * s * x1f * x1f;
            row[x0i] += float(d * a0);
            if (x1i == x0i + 2) {
                row[x0i + 1] += float(d * (1.0 - a0 - am));
            } else {
                const double a1 = s * (1.5 - x0f);
                row[x0i + 1] += float(d * (a1 - a0));
                for (int xi = x0i + 2; xi < x1i - 1; ++xi)
                    row[xi] += float(d * s);
                const double a2 = a1 + double(x1i - x0i - 3) * s;
                row[x1i - 1] += float(d * (1.0 - a2 - am));
            }
            row[x1i] += float(d * am);
        }
        x = xNext;
    }
}

bool QVSunburstSliverRasterizer::fill(const QPolygonF &polygon, const QColor &color)
{
    // Fewer than three points enclose nothing; this counts as done, so the caller does not draw it
    // again.
    if (polygon.size() < 3)
        return true;
    double minX = polygon[0].x(), maxX = minX, minY = polygon[0].y(), maxY = minY;
    for (const QPointF &point : polygon) {
        minX = std::min(minX, point.x());
        maxX = std::max(maxX, point.x());
        minY = std::min(minY, point.y());
        maxY = std::max(maxY, point.y());
    }
    const int left = int(std::floor(minX * ratio_));
    const int top = int(std::floor(minY * ratio_));
    const int right = int(std::ceil(maxX * ratio_));
    const int bottom = int(std::ceil(maxY * ratio_));
    // The box, plus one column for carried cover, must lie inside the image in device pixels;
    // otherwise the caller falls back.
    if (left < 0 || top < 0 || right + 2 > width_ || bottom > height_)
        return false;
    const int width = right - left + 2; // room for the cover carried past the last cell
    const int height = bottom - top;
    if (width > maximumSide + 2 || height > maximumSide || height <= 0)
        return false;
    // Rows start with an empty span (first past last), so rows no edge reaches are skipped.
    std::fill(rowFirst_.begin(), rowFirst_.begin() + height, width);
    std::fill(rowLast_.begin(), rowLast_.begin() + height, -1);
    const QPointF origin(left, top);
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF from = polygon[i] * ratio_ - origin;
        // The last point joins back to the first to close the polygon.
        const QPointF to = polygon[(i + 1) % polygon.size()] * ratio_ - origin;
        accumulateLine(from, to, width, height);
    }
    // The colour's alpha is ignored; only opaque colours are supported.
    const QRgb rgb = color.rgb();
    const int red = qRed(rgb), green = qGreen(rgb), blue = qBlue(rgb);
    const int columns = std::min(width, width_ - left);
    for (int y = 0; y < height; ++y) {
        float *row = coverage_.data() + size_t(y) * size_t(width);
        auto *pixels = reinterpret_cast<QRgb *>(bits_ + (top + y) * bytesPerLine_) + left;
        const int first = rowFirst_[size_t(y)];
        const int last = std::min(rowLast_[size_t(y)], columns - 1);
        float sum = 0;
        for (int x = first; x <= last; ++x) {
            // Reading and zeroing in one step restores the all-zero grid for the next fill.
            sum += std::exchange(row[x], 0.0f);
            const int alpha = int(std::min(1.0f, std::abs(sum)) * 255.0f + 0.5f);
            if (alpha == 0)
                continue;
            if (alpha == 255) {
                pixels[x] = qRgba(red, green, blue, 255);
                continue;
            }
            const QRgb under = pixels[x];
            const int keep = 255 - alpha;
            // Premultiplied source-over with an opaque source, rounding each channel to nearest.
            pixels[x] = qRgba((red * alpha + qRed(under) * keep + 127) / 255,
                              (green * alpha + qGreen(under) * keep + 127) / 255,
                              (blue * alpha + qBlue(under) * keep + 127) / 255,
                              (255 * alpha + qAlpha(under) * keep + 127) / 255);
        }
    }
    return true;
}
