#pragma once
// A donut chart of byte-weighted segments: one wedge per segment around a
// hole, the first starting at six o'clock and the rest following
// counter-clockwise. The segment under the pointer, or else the selected
// one, is drawn larger, brighter and glowing, and the hole names it with
// its size; with neither, the hole reads "File types" and the total.
//
// The chart reports hovering and clicks through two handlers and never
// changes the selection itself: its owner does. New segments drop a hover
// or selection that no longer names a segment.

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QVPieChartGeometry;

struct QVPieChartSegment {
    QString name;
    uint64_t bytes = 0;
    QColor color;
};

class QVPieChartView : public QWidget {
    Q_OBJECT
public:
    explicit QVPieChartView(QWidget *parent = nullptr);
    ~QVPieChartView() override;

    const std::vector<QVPieChartSegment> &segments() const { return segments_; }
    // Replaces the wedges and redraws. A hovered index is taken anew from
    // where the pointer is; a selected index past the new end becomes -1.
    void setSegments(std::vector<QVPieChartSegment> segments);

    // -1 for none.
    int64_t hoveredIndex() const { return hoveredIndex_; }
    void setHoveredIndex(int64_t index) { hoveredIndex_ = index; }
    // Set by the owner, who redraws (update()) after changing it.
    int64_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int64_t index) { selectedIndex_ = index; }
    // The segment drawn as highlighted and named in the hole: the hovered
    // one, else the selected one; -1 for none, and for an index that names
    // no segment.
    int64_t displayedIndex() const;

    // The segment under `point`, or -1 (see QVPieChartGeometry).
    int64_t indexAtPoint(const QPointF &point) const;
    // The texts in the hole: the displayed segment's name and size, or
    // "File types" and the total.
    QString captionText() const;
    QString sizeText() const;

    // Told the hovered index each time it changes (-1 off the segments),
    // and the selected index when the pointer leaves the chart.
    const std::function<void(int64_t)> &hoverHandler() const { return hoverHandler_; }
    void setHoverHandler(std::function<void(int64_t)> handler) { hoverHandler_ = std::move(handler); }
    // Told of a press on a segment (never on the hole or outside the ring).
    const std::function<void(int64_t)> &clickHandler() const { return clickHandler_; }
    void setClickHandler(std::function<void(int64_t)> handler) { clickHandler_ = std::move(handler); }

    static constexpr double highlightGrowth = 7;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QVPieChartGeometry chartGeometry() const;
    void hoverAt(const QPointF &point);
    void drawWedges(QPainter &painter, const QVPieChartGeometry &geometry) const;
    void drawCaption(QPainter &painter, const QVPieChartGeometry &geometry) const;

    std::vector<QVPieChartSegment> segments_;
    int64_t hoveredIndex_ = -1;
    int64_t selectedIndex_ = -1;
    std::optional<QPointF> pointer_;
    std::function<void(int64_t)> hoverHandler_;
    std::function<void(int64_t)> clickHandler_;
};
