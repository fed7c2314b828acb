#pragma once
// A raised card of the reports: a rounded rectangle filled with one colour
// (the panel colour unless told otherwise), holding labels laid out by its
// owner.

#include <QColor>
#include <QWidget>

class QVCardView : public QWidget {
    Q_OBJECT
public:
    explicit QVCardView(QWidget *parent = nullptr, qreal cornerRadius = 8);
    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor &color);
    qreal cornerRadius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_;
    qreal radius_;
};

// The fill of the smaller boxes below or beside a card (a row of figures,
// a line of details): the panel colour, partly transparent.
QColor QVCardBoxFillColor();
