#pragma once
// The text of a scrolling name label: a fixed prefix (a marker and two
// spaces) followed by a file name. When the name is cut off it scrolls
// left to show its end and back, resting at either end, with soft fades
// at the edges where text is hidden; while it does not scroll, it is
// shortened in the middle with an ellipsis.
//
// Timing, splitting and drawing live here so the standalone label and the
// list's name cells scroll and draw alike.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

class QVMarqueeText {
public:
    // The name moves at this many pixels per second and rests this long at
    // each end.
    static constexpr double speed = 34.0;
    static constexpr double restSeconds = 0.55;
    // The scrolling redraws at 60 Hz.
    static constexpr int frameIntervalMs = 16;

    // The index just past the first two consecutive spaces; 0 when there
    // are none (the whole text is the name).
    static qsizetype filenameStartIndex(const QString &text);
    static QString prefix(const QString &text);
    static QString filename(const QString &text);

    // One cycle: rest, scroll to `maximumOffset`, rest, scroll back, rest.
    static double cycleDuration(double maximumOffset);
    // How far the name is shifted left `elapsedSeconds` after scrolling
    // began.
    static double offsetAt(double maximumOffset, double elapsedSeconds);

    // Widths in `font`, rounded up to whole pixels: the prefix (0 without
    // one) and the name laid out on one unbounded line.
    static double prefixWidth(const QString &text, const QFont &font);
    static double unclippedTextWidth(const QString &text, const QFont &font);
    // How far the name must shift to show its end in `textRect`; 0 when it
    // fits.
    static double maximumOffset(const QString &text, const QFont &font, const QRectF &textRect);

    // The fades: at most 10 pixels, or 0.18 of the name area. The left one
    // shows once the name has moved half a pixel, the right one until it
    // is within half a pixel of its end.
    static double fadeWidth(double nameAreaWidth);
    static bool showsLeftFade(double offset, double fadeWidth);
    static bool showsRightFade(double offset, double maximumOffset, double fadeWidth);
    // The colour the fades blend into: the background, or the selection
    // blended into it on a selected row.
    static QColor fadeColor(bool inSelectedRow);

    struct Style {
        QFont font;
        QColor prefixColor;
        QColor nameColor;
        QColor fadeColor;
    };
    // Draws `text` in `textRect`, clipped to `bounds`, the name clipped to
    // its own area and shifted by `offset` when `scrolling`, else shortened
    // with an ellipsis when it does not fit.
    static void draw(QPainter &painter, const QRectF &bounds, const QRectF &textRect, const QString &text,
                     const Style &style, bool scrolling, double offset, double maximumOffset);
};
