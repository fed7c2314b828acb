#pragma once
// A raised card of the report sheets: a rounded rectangle in the panel
// colour that holds a summary or a line of details.

#include <QWidget>

class QVReportCard : public QWidget {
    Q_OBJECT
public:
    explicit QVReportCard(qreal cornerRadius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal cornerRadius_;
};
