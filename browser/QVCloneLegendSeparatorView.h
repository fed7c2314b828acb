#pragma once
// A one-pixel rule across its bounds at their middle: the line between a
// list's items and the rows that explain it (free space, the clone legend).

#include <QColor>
#include <QRectF>
#include <QWidget>

class QVCloneLegendSeparatorView : public QWidget {
    Q_OBJECT
public:
    explicit QVCloneLegendSeparatorView(QWidget *parent = nullptr);

    double lineAlpha() const { return lineAlpha_; }
    void setLineAlpha(double alpha);

    // The rule for `bounds`, and its colour: the separator colour at
    // `lineAlpha`, or at 0.55 when that is 0 or less.
    static QRectF ruleRect(const QRectF &bounds);
    static QColor ruleColor(double lineAlpha);
    // Draws the rule, for views and for list rows alike.
    static void draw(QPainter &painter, const QRectF &bounds, double lineAlpha);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double lineAlpha_ = 0;
};
