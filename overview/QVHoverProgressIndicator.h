#pragma once
// The capacity gauge of a disk row: a thin rounded bar drawn entirely by
// itself (the system's progress bar is never drawn), filled by the value's
// fraction of the range, with slanted stripes that move while its disk is
// being scanned. It reports the pointer entering and leaving (only while
// its window is active) and hands clicks to its owner.

#include <QColor>
#include <QWidget>

#include <functional>

class QTimer;

class QVHoverProgressIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr double barHeight = 5.0;
    static constexpr double stripeStep = 0.85;
    // The stripes repeat every 8 points, but the phase wraps at 12: every
    // 14th tick or so the stripes jump by half their spacing. Kept so the
    // gauge moves exactly as it always has.
    static constexpr double stripePhaseWrap = 12.0;
    static constexpr int stripeIntervalMilliseconds = 33;

    explicit QVHoverProgressIndicator(QWidget *parent = nullptr);
    ~QVHoverProgressIndicator() override;

    // Range and value; every change redraws.
    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool on);
    double minValue() const { return minValue_; }
    void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    double doubleValue() const { return value_; }
    void setDoubleValue(double value);
    // The filled share of the bar: (value - min) / (max - min), clamped to
    // [0, 1]; 0 for an empty range.
    double fraction() const;

    // Colour of the filled part; an invalid colour means the system blue.
    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor &color);

    bool showsAnimatedStripes() const { return showsAnimatedStripes_; }
    double stripePhase() const { return stripePhase_; }
    bool isStripeTimerRunning() const;
    void startStripeAnimation();
    void stopStripeAnimation();
    // One tick of the stripe timer.
    void advanceStripePhase();

    std::function<void(bool inside)> hoverChanged;
    std::function<void()> clickHandler;

    // The 5-point bar centred vertically in `bounds` (the full height when lower).
    static QRectF barRect(const QRectF &bounds);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool indeterminate_ = false;
    double minValue_ = 0;
    double maxValue_ = 100;
    double value_ = 0;
    QColor fillColor_;
    bool showsAnimatedStripes_ = false;
    double stripePhase_ = 0;
    QTimer *stripeTimer_ = nullptr;
};
