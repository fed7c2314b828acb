#pragma once
// A raised card of the report sheets: a rounded rectangle in the panel
// colour (or another fill, such as the lighter boxes of a row of figures)
// that holds a summary or a line of details.

#include <QColor>
#include <QWidget>

class QVReportCard : public QWidget {
    Q_OBJECT
public:
    explicit QVReportCard(qreal cornerRadius, QWidget *parent = nullptr);

    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal cornerRadius_;
    QColor fill_;
};

// The fill of the smaller boxes below or beside a card (a row of figures,
// a line of details): the panel colour, partly transparent.
QColor QVReportBoxFillColor();
